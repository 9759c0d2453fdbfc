#include "interop/replacing_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdlib>

namespace quillo::interop {

ReplacingFile::ReplacingFile(const QString& target)
    : target_(QFile::encodeName(target)), temporary_(target_ + ".tmp-XXXXXX") {
    fd_ = ::mkstemp(temporary_.data());
    if (fd_ < 0) temporary_.clear();
}

ReplacingFile::~ReplacingFile() {
    CloseDescriptor();
    if (!committed_ && !temporary_.isEmpty()) ::unlink(temporary_.constData());
}

bool ReplacingFile::WriteAll(const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd_, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

void ReplacingFile::CloseDescriptor() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool ReplacingFile::Commit() {
    if (temporary_.isEmpty()) return false;
    mode_t mode = 0;
    struct stat existing {};
    if (::stat(target_.constData(), &existing) == 0) {
        mode = existing.st_mode & 07777;
    } else {
        mode = ::umask(0);
        ::umask(mode);
        mode = 0666 & ~mode;
    }
    const int fd = fd_ >= 0 ? fd_ : ::open(temporary_.constData(), O_RDONLY);
    bool ok = fd >= 0 && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
    if (fd >= 0 && fd != fd_) ::close(fd);
    CloseDescriptor();
    ok = ok && ::rename(temporary_.constData(), target_.constData()) == 0;
    if (!ok) return false;
    committed_ = true;
    const QByteArray folder =
        QFile::encodeName(QFileInfo(QFile::decodeName(target_)).absolutePath());
    const int dirFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

}  // namespace quillo::interop
