/*
 * Reads files whole and takes their stamps or narrows their rights through the path in the local
 * encoding. The checked read opens first and then judges the open descriptor, so the type and size
 * it approves belong to the very file it reads. Each failure it meets after opening goes through
 * one refusal, which hands out no bytes.
 */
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

FileRead ReadFileChecked(const QString& path) { return ReadFileChecked(path, {}); }

FileRead ReadFileChecked(const QString& path, const std::function<void()>& between,
                         std::uint64_t maxBytes) {
    constexpr size_t kBytesBetweenCalls = size_t{2} << 20;
    size_t sinceCall = 0;
    FileRead result;
    const auto refuse = [&result](const QString& reason) {
        result.bytes.clear();
        result.bytes.shrink_to_fit();
        result.state = FileRead::State::Unreadable;
        result.reason = reason;
        return result;
    };
    const QByteArray name = QFile::encodeName(path);
    // Not blocking: opening a FIFO would otherwise wait for a writer.
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        // Kept at once, because the calls that build the result may change errno.
        const int error = errno;
        // Only ENOENT means missing. A folder on the way that may not be entered (EACCES) makes
        // the file unreadable, so WriteKey refuses instead of starting a new file.
        result.state = error == ENOENT ? FileRead::State::Missing : FileRead::State::Unreadable;
        result.reason = QString::fromLocal8Bit(std::strerror(error));
        return result;
    }
    // Only a regular file of a sane size is read: a device (/dev/zero), a
    // FIFO or a socket would never end or never begin.
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const int error = errno;
        ::close(fd);
        return refuse(QString::fromLocal8Bit(std::strerror(error)));
    }
    // open() with O_RDONLY succeeds on a folder, so it has to be caught here.
    if (S_ISDIR(info.st_mode)) {
        ::close(fd);
        return refuse(QString::fromLocal8Bit(std::strerror(EISDIR)));
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        return refuse(QStringLiteral("不是普通文件"));
    }
    const auto tooLarge = [maxBytes] {
        return QStringLiteral("文件过大（超过 %1 MB）").arg(maxBytes >> 20);
    };
    if (static_cast<std::uint64_t>(info.st_size) > maxBytes) {
        ::close(fd);
        return refuse(tooLarge());
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // Only a hint: the loop reads to the end whatever st_size says, and files under /proc report 0
    // yet have content.
    if (info.st_size > 0) result.bytes.reserve(static_cast<size_t>(info.st_size));
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            ::close(fd);
            return refuse(QString::fromLocal8Bit(std::strerror(error)));
        }
        if (got == 0) break;
        result.bytes.append(buffer, static_cast<size_t>(got));
        if (result.bytes.size() > maxBytes) {  // grew while being read
            ::close(fd);
            return refuse(tooLarge());
        }
        sinceCall += static_cast<size_t>(got);
        // With full reads of 65,536 bytes the 32nd reaches 2 MB and calls; an empty function, as
        // the short overload passes, is skipped.
        if (between && sinceCall >= kBytesBetweenCalls) {
            sinceCall = 0;
            between();
        }
    }
    ::close(fd);
    result.state = FileRead::State::Read;
    return result;
}

FileStamp FileStampOf(const QString& path) {
    FileStamp stamp;
    struct stat info {};
    // stat follows symbolic links, so the stamp is the target's; a failure leaves `exists` false.
    if (::stat(QFile::encodeName(path).constData(), &info) == 0) {
        stamp.exists = true;
        stamp.size = info.st_size;
        stamp.mtimeSeconds = info.st_mtim.tv_sec;
        stamp.mtimeNanoseconds = info.st_mtim.tv_nsec;
        stamp.identity = info.st_ino;
    }
    return stamp;
}

bool RestrictToOwner(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    if (::stat(name.constData(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    if ((info.st_mode & 077) == 0) return false;
    // Keeps the owner's bits and setuid, setgid and sticky: 0644 becomes 0600, 0755 becomes 0700.
    return ::chmod(name.constData(), info.st_mode & 07700) == 0;
}

}  // namespace quillo::files
