// Whole-file reads and atomic whole-file writes. A write goes to a temporary
// file in the same folder, is flushed to disk and then renamed over the
// target, so a crash or a full disk never leaves half a file behind.
#pragma once

#include <QString>
#include <functional>
#include <string>
#include <string_view>

namespace quillo::toolkit {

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
// The same, calling `between` after every few megabytes read, so that a
// caller can serve its events while a long file comes in.
FileRead ReadFileChecked(const QString& path, const std::function<void()>& between);

// Removes the temporary files that interrupted writes of `path` left behind
// (the names WriteFileAtomically makes for it). Returns how many went.
int RemoveStaleWriteTemps(const QString& path);

// Replaces the file with `bytes`. False when anything failed; the old file is
// then left as it was and no temporary file remains.
bool WriteFileAtomically(const QString& path, std::string_view bytes);

}  // namespace quillo::toolkit
