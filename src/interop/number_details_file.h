// The per-number details file (details.dat) beside dat.dat: read whole, and
// written whole through the atomic writer, owner-only. Its text is
// numbers::FormatNumberDetails / ParseNumberDetails.
#pragma once

#include <QString>
#include <cstdint>

#include "files/atomic_file_writer.h"
#include "numbers/number_details.h"

namespace quillo::interop {

// The file's name inside the run directory.
inline constexpr const char* kNumberDetailsFileName = "details.dat";

// `runDirectory`/details.dat.
QString NumberDetailsPath(const QString& runDirectory);

struct NumberDetailsLoad {
    enum class State {
        Read,        // read (a missing file reads as no details)
        Unreadable,  // the file exists but could not be read: never write over it
        Foreign,     // the file is not a details file: never write over it
        Newer,       // written by a later version: read for showing, never written over
    };
    State state = State::Read;
    numbers::NumberDetailsMap details;
    // Why the file cannot be used (the system's words for a read that
    // failed, ours otherwise); empty when it was read.
    QString reason;
    bool MayWrite() const { return state == State::Read; }
};

// Read as dat.dat is: only a regular file (a FIFO, a device or a folder is
// refused without waiting on it) of at most kMaxNumberDetailsBytes.
inline constexpr std::uint64_t kMaxNumberDetailsBytes = std::uint64_t{256} << 20;
NumberDetailsLoad LoadNumberDetails(const QString& path);

// Writes the whole file: owner-only (0600), replaced atomically. With no
// details to keep and no file there, nothing is created.
files::FileStatus SaveNumberDetails(const QString& path, const numbers::NumberDetailsMap& details);

}  // namespace quillo::interop
