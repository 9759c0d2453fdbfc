#include "toolkit/file_bytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace quillo::toolkit {

namespace {

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

// The mode a new file gets: that of the file it replaces, or 0666 less the
// umask, as an ordinary create would give.
mode_t ModeFor(const QByteArray& target) {
    struct stat existing {};
    if (::stat(target.constData(), &existing) == 0) return existing.st_mode & 07777;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

}  // namespace

std::string ReadFileBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = file.readAll();
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

FileRead ReadFileChecked(const QString& path) { return ReadFileChecked(path, {}); }

FileRead ReadFileChecked(const QString& path, const std::function<void()>& between) {
    constexpr size_t kBytesBetweenCalls = size_t{2} << 20;
    size_t sinceCall = 0;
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
        sinceCall += static_cast<size_t>(got);
        if (between && sinceCall >= kBytesBetweenCalls) {
            sinceCall = 0;
            between();
        }
    }
    ::close(fd);
    result.state = FileRead::State::Read;
    return result;
}

int RemoveStaleWriteTemps(const QString& path) {
    const QFileInfo target(path);
    // mkstemp's six characters after the writer's ".tmp-".
    const QRegularExpression ours(QRegularExpression::anchoredPattern(
        QRegularExpression::escape(target.fileName()) + QStringLiteral("\\.tmp-[A-Za-z0-9]{6}")));
    QDir folder = target.absoluteDir();
    int removed = 0;
    const QStringList candidates =
        folder.entryList({target.fileName() + QStringLiteral(".tmp-*")}, QDir::Files | QDir::Hidden);
    for (const QString& name : candidates) {
        if (ours.match(name).hasMatch() && folder.remove(name)) ++removed;
    }
    return removed;
}

bool WriteFileAtomically(const QString& path, std::string_view bytes) {
    const QByteArray target = QFile::encodeName(path);
    QByteArray pattern = target + ".tmp-XXXXXX";
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) return false;
    bool ok = WriteAll(fd, bytes) && ::fchmod(fd, ModeFor(target)) == 0 && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (ok) ok = ::rename(pattern.constData(), target.constData()) == 0;
    if (!ok) {
        ::unlink(pattern.constData());
        return false;
    }
    // Make the rename itself durable.
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    const int dirFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

}  // namespace quillo::toolkit
