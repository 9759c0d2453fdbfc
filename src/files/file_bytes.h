// Whole-file reads; the writes are AtomicFileWriter's.
#pragma once

#include <QString>
#include <string>
#include <string_view>

#include "files/atomic_file_writer.h"

namespace quillo::files {

// All bytes of the file; a missing or unreadable file reads as no bytes.
std::string ReadFileBytes(const QString& path);

// A read that tells a missing file from one that exists but cannot be read.
struct FileRead {
    enum class State { Read, Missing, Unreadable };
    State state = State::Missing;
    std::string bytes;
    QString reason;  // why an existing file could not be read (the system's words)
    bool Unreadable() const { return state == State::Unreadable; }
};
FileRead ReadFileChecked(const QString& path);

// Takes every right of the group and of others off an existing file. True
// when it had any to take and they are gone now.
bool RestrictToOwner(const QString& path);

}  // namespace quillo::files
