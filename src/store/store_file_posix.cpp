/*
 * Wraps one descriptor, held from construction to destruction, for reads at explicit offsets, and
 * creates new files exclusively; IsRegular and ReadAt need IsOpen to be true.
 */
#include "store/store_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace quillo::store {

ReadOnlyFile::ReadOnlyFile(const std::string& path)
    : handle_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    missing_ = handle_ < 0 && errno == ENOENT;
}

ReadOnlyFile::~ReadOnlyFile() {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

bool ReadOnlyFile::IsOpen() const { return handle_ >= 0; }

bool ReadOnlyFile::IsRegular(std::uint64_t& size) const {
    struct stat st {};
    if (::fstat(static_cast<int>(handle_), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    size = static_cast<std::uint64_t>(st.st_size);
    return true;
}

bool ReadOnlyFile::ReadAt(std::uint64_t offset, unsigned char* into, std::size_t size) const {
    std::size_t done = 0;
    while (done < size) {
        // pread may return less than asked: if 60 of 100 bytes arrive, the next call asks for 40
        // at offset + 60.
        const ssize_t got = ::pread(static_cast<int>(handle_), into + done, size - done,
                                    static_cast<off_t>(offset + done));
        // Zero means end of file.
        if (got <= 0) return false;
        done += static_cast<std::size_t>(got);
    }
    return true;
}

bool CreateOwnerOnlyFile(const std::string& path) {
    // O_EXCL makes the existence check and the creation one atomic step.
    const int created = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (created < 0) return false;
    ::close(created);
    return true;
}

}  // namespace quillo::store
