#include "files/atomic_file_writer.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>

namespace quillo::files {

namespace {

// The part of a target's name its temporary files start with.
constexpr int kNameHeadBytes = 64;
constexpr char kTempMark[] = ".tmp-";
constexpr int kRandomLetters = 6;

QByteArray NameHead(const QByteArray& name) {
    if (name.size() <= kNameHeadBytes) return name;
    int end = kNameHeadBytes;
    // Never cut a UTF-8 sequence: back off over continuation bytes.
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
    return name.left(end);
}

QByteArray FolderOf(const QByteArray& path) {
    const int slash = path.lastIndexOf('/');
    if (slash < 0) return QByteArrayLiteral(".");
    if (slash == 0) return QByteArrayLiteral("/");
    return path.left(slash);
}

QByteArray NameOf(const QByteArray& path) { return path.mid(path.lastIndexOf('/') + 1); }

QByteArray RandomLetters() {
    static constexpr char kLetters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[kRandomLetters];
    if (::getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
        // No entropy yet (early boot): a counter and the clock still differ per try.
        static std::atomic<unsigned> counter{0};
        unsigned long long seed = static_cast<unsigned long long>(
                                      std::chrono::steady_clock::now().time_since_epoch().count()) ^
                                  (static_cast<unsigned long long>(::getpid()) << 20) ^
                                  (counter++ * 0x9E3779B97F4A7C15ull);
        for (unsigned char& b : bytes) {
            seed = seed * 6364136223846793005ull + 1442695040888963407ull;
            b = static_cast<unsigned char>(seed >> 56);
        }
    }
    QByteArray out(kRandomLetters, '\0');
    for (int i = 0; i < kRandomLetters; ++i) out[i] = kLetters[bytes[i] % (sizeof kLetters - 1)];
    return out;
}

bool WriteAll(int fd, std::string_view bytes, int& error) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            error = errno;
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

}  // namespace

AtomicFileWriter::AtomicFileWriter(const QString& target, FileKind kind)
    : target_(QFile::encodeName(target)), kind_(kind) {
    if (target_.isEmpty()) {
        Fail(ENOENT);
        return;
    }
    struct stat info {};
    if (::lstat(target_.constData(), &info) == 0 && S_ISLNK(info.st_mode)) {
        // A link stays a link: its file is the one replaced.
        char resolved[PATH_MAX];
        if (::realpath(target_.constData(), resolved) != nullptr) target_ = QByteArray(resolved);
    }
    if (::stat(target_.constData(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) {
            Fail(EISDIR);
            return;
        }
        if (!S_ISREG(info.st_mode)) {
            Fail(EINVAL);
            return;
        }
        // Asked as `cp` asks: by opening the file for writing (nothing is
        // truncated or written), so modes, ACLs, owners and read-only
        // mounts all count.
        const int probe = ::open(target_.constData(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (probe < 0) {
            Fail(errno);
            return;
        }
        ::close(probe);
        replacing_ = true;
        targetMode_ = info.st_mode & 07777;
        targetOwner_ = info.st_uid;
        targetGroup_ = info.st_gid;
    } else if (errno != ENOENT) {
        Fail(errno);
        return;
    }

    const QByteArray folder = FolderOf(target_);
    const QByteArray prefix =
        (folder == "/" ? folder : folder + '/') + '.' + NameHead(NameOf(target_)) + kTempMark;
    const mode_t mode = kind_ == FileKind::Private ? 0600 : 0666;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray name = prefix + RandomLetters();
        fd_ = ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd_ >= 0) {
            temporary_ = name;
            // Held while the file is written, so a cleanup knows it is in use.
            ::flock(fd_, LOCK_EX | LOCK_NB);
            return;
        }
        if (errno != EEXIST) break;
    }
    Fail(errno);
}

AtomicFileWriter::~AtomicFileWriter() {
    if (fd_ >= 0) ::close(fd_);
    if (!committed_ && !temporary_.isEmpty()) ::unlink(temporary_.constData());
}

void AtomicFileWriter::Fail(int error) {
    if (status_.Ok()) status_.error = error != 0 ? error : EIO;
}

bool AtomicFileWriter::Write(std::string_view bytes) {
    if (!status_.Ok()) return false;
    int error = 0;
    if (!WriteAll(fd_, bytes, error)) Fail(error);
    return status_.Ok();
}

bool AtomicFileWriter::Commit() {
    if (!status_.Ok() || fd_ < 0) return false;
    if (replacing_) {
        // The replacement keeps the owner and group (a root start in the
        // user's folder must not take the user's files). A file of another
        // account we could write but not give back is refused.
        if (targetOwner_ != ::geteuid() && ::fchown(fd_, targetOwner_, targetGroup_) != 0) {
            Fail(errno);
        } else if (targetOwner_ == ::geteuid() && targetGroup_ != ::getegid()) {
            // Only a member of that group may keep it; else the folder's rule applies.
            (void)::fchown(fd_, static_cast<uid_t>(-1), targetGroup_);
        }
        if (status_.Ok() && kind_ == FileKind::Shared && ::fchmod(fd_, targetMode_) != 0) {
            Fail(errno);
        }
    }
    // The umask took bits off 0600 (0277 leaves 0400, a file we could not
    // write next time): our data files are always exactly owner read-write.
    if (status_.Ok() && kind_ == FileKind::Private && ::fchmod(fd_, 0600) != 0) Fail(errno);
    if (status_.Ok() && ::fsync(fd_) != 0) Fail(errno);
    // close() reports what a network file system could not write earlier.
    const int closed = ::close(fd_);
    const int closeError = errno;
    fd_ = -1;
    if (closed != 0 && closeError != EINTR) Fail(closeError);
    if (!status_.Ok()) return false;
    if (::rename(temporary_.constData(), target_.constData()) != 0) {
        Fail(errno);
        return false;
    }
    committed_ = true;
    // Makes the rename itself durable. Some file systems cannot sync a
    // folder (EINVAL); the file is in place then all the same.
    const int dirFd = ::open(FolderOf(target_).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) {
        Fail(errno);
        return false;
    }
    if (::fsync(dirFd) != 0 && errno != EINVAL) Fail(errno);
    ::close(dirFd);
    return status_.Ok();
}

bool IsDiskFull(int error) { return error == ENOSPC || error == EDQUOT; }

FileStatus WriteFileAtomically(const QString& path, std::string_view bytes, FileKind kind) {
    AtomicFileWriter writer(path, kind);
    if (writer.Write(bytes)) writer.Commit();
    return writer.Status();
}

int RemoveStaleWriteTemps(const QString& path) {
    const QFileInfo target(path);
    const QByteArray name = QFile::encodeName(target.fileName());
    const QString ending = QStringLiteral("\\.tmp-[A-Za-z0-9]{%1}").arg(kRandomLetters);
    // Ours now, and the name mkstemp gave in earlier versions.
    const QRegularExpression ours(QRegularExpression::anchoredPattern(
        QStringLiteral("(?:\\.%1|%2)%3")
            .arg(QRegularExpression::escape(QFile::decodeName(NameHead(name))),
                 QRegularExpression::escape(target.fileName()), ending)));
    const QDir folder = target.absoluteDir();
    // Every name is matched here: a wildcard filter would misread names holding "[" or "*".
    const QStringList candidates = folder.entryList(QDir::Files | QDir::Hidden | QDir::System);
    int removed = 0;
    for (const QString& candidate : candidates) {
        if (!ours.match(candidate).hasMatch()) continue;
        const QByteArray full = QFile::encodeName(folder.filePath(candidate));
        const int fd = ::open(full.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat info {};
        // Only our own plain files, and none a writer still holds.
        const bool stale = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
                           info.st_uid == ::geteuid() && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        if (stale && ::unlink(full.constData()) == 0) ++removed;
        ::close(fd);
    }
    return removed;
}

}  // namespace quillo::files
