// The few file calls the store makes itself, besides SQLite's: reading a
// database's bytes by hand without opening it in SQLite, and creating a new
// database file for the user alone. Paths are UTF-8, as SQLite takes them.
// One file per system: store_file_posix.cpp, store_file_win.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace quillo::store {

class ReadOnlyFile {
public:
    explicit ReadOnlyFile(const std::string& path);
    ~ReadOnlyFile();
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    bool IsOpen() const;
    // The open failed because there is no such file.
    bool Missing() const { return missing_; }
    // A plain file (not a folder, device or pipe); its size in `size`.
    bool IsRegular(std::uint64_t& size) const;
    // Exactly `size` bytes from `offset`; false on a short read or an error.
    bool ReadAt(std::uint64_t offset, unsigned char* into, std::size_t size) const;

private:
    std::intptr_t handle_ = -1;
    bool missing_ = false;
};

// Creates `path` as a new empty file that only the user may read and write
// (mode 0600; on Windows the folder's inherited ACL). False when it exists.
bool CreateOwnerOnlyFile(const std::string& path);

}  // namespace quillo::store
