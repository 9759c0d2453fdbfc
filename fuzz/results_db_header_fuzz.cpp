// libFuzzer harness for the results.db header reader, which tells whose
// database a file is from its bytes alone (header, schema pages, committed
// frames of the write-ahead log). The input is the file: its first four
// bytes (little-endian) say how many of the rest are results.db, what
// follows is results.db-wal. Any bytes read without a crash, a leak or an
// endless loop.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "store/sqlite_file_reader.h"

namespace {

const std::string& Folder() {
    static const std::string folder = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string name = std::string(tmp && *tmp ? tmp : "/tmp") + "/quillo-db-fuzz-XXXXXX";
        if (::mkdtemp(name.data()) == nullptr) std::abort();
        return name;
    }();
    return folder;
}

void Put(const std::string& path, const std::uint8_t* data, std::size_t size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) std::abort();
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written <= 0) std::abort();
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    ::close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    const std::size_t mainSize =
        std::min<std::size_t>(size - 4, data[0] | (data[1] << 8) | (data[2] << 16) |
                                            (std::size_t{data[3]} << 24));
    const std::string path = Folder() + "/results.db";
    Put(path, data + 4, mainSize);
    const std::string log = path + "-wal";
    if (size - 4 > mainSize) {
        Put(log, data + 4 + mainSize, size - 4 - mainSize);
    } else {
        ::unlink(log.c_str());
    }
    quillo::store::SqliteFileIdentity identity;
    (void)quillo::store::ReadSqliteFileIdentity(path, identity);
    return 0;
}
