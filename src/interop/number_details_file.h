// The per-number details file (details.dat) beside dat.dat: read whole, and
// written whole through the atomic writer, owner-only. Its text is
// numbers::FormatNumberDetails / ParseNumberDetails.
#pragma once

#include <QString>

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
    };
    State state = State::Read;
    numbers::NumberDetailsMap details;
    QString reason;  // why it could not be read (the system's words), when Unreadable
    bool MayWrite() const { return state == State::Read; }
};

NumberDetailsLoad LoadNumberDetails(const QString& path);

// Writes the whole file: owner-only (0600), replaced atomically. With no
// details to keep and no file there, nothing is created.
files::FileStatus SaveNumberDetails(const QString& path, const numbers::NumberDetailsMap& details);

}  // namespace quillo::interop
