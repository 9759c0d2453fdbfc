#include "files/file_bytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>
#include <cstring>

namespace quillo::files {

std::string ReadFileBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = file.readAll();
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

FileRead ReadFileChecked(const QString& path) {
    FileRead result;
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        result.state = error == ENOENT ? FileRead::State::Missing : FileRead::State::Unreadable;
        result.reason = QString::fromLocal8Bit(std::strerror(error));
        return result;
    }
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        ::close(fd);
        result.state = FileRead::State::Unreadable;
        result.reason = QString::fromLocal8Bit(std::strerror(EISDIR));
        return result;
    }
    if (info.st_size > 0) result.bytes.reserve(static_cast<size_t>(info.st_size));
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            ::close(fd);
            result.bytes.clear();
            result.state = FileRead::State::Unreadable;
            result.reason = QString::fromLocal8Bit(std::strerror(error));
            return result;
        }
        if (got == 0) break;
        result.bytes.append(buffer, static_cast<size_t>(got));
    }
    ::close(fd);
    result.state = FileRead::State::Read;
    return result;
}

bool RestrictToOwner(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    if (::stat(name.constData(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    if ((info.st_mode & 077) == 0) return false;
    return ::chmod(name.constData(), info.st_mode & 07700) == 0;
}

}  // namespace quillo::files
