// Whole-file reads; the writes are AtomicFileWriter's.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>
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
// The same, calling `between` after every few megabytes read, so that a
// caller can serve its events while a long file comes in. Anything but a
// regular file (a device, a FIFO, a socket, a folder), and a file of more
// than `maxBytes`, is unreadable and left as it is.
inline constexpr std::uint64_t kMaxReadBytes = std::uint64_t{1} << 30;
FileRead ReadFileChecked(const QString& path, const std::function<void()>& between,
                         std::uint64_t maxBytes = kMaxReadBytes);

// What tells one version of a file from another without reading it: its
// size, its time of change to the nanosecond (to 100 ns on Windows) and its
// identity on the disk (inode, file index).
struct FileStamp {
    bool exists = false;
    std::int64_t size = 0;
    std::int64_t mtimeSeconds = 0;
    std::int64_t mtimeNanoseconds = 0;
    std::uint64_t identity = 0;
    bool operator==(const FileStamp&) const = default;
};
FileStamp FileStampOf(const QString& path);

// Takes every right of the group and of others off an existing file. True
// when it had any to take and they are gone now.
bool RestrictToOwner(const QString& path);

}  // namespace quillo::files
