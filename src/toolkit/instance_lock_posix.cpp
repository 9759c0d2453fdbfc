#include "toolkit/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <utility>

namespace quillo::toolkit {
namespace {

constexpr char kLockFileName[] = ".quillo.lock";
constexpr char kShowRequest[] = "show\n";
// Between two tries of a later start while the holder is not listening yet.
constexpr auto kRetryPause = std::chrono::milliseconds(20);

QString SystemReason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

int RetryOnSignal(const std::function<int()>& call) {
    int result;
    do {
        result = call();
    } while (result < 0 && errno == EINTR);
    return result;
}

// A folder only this user may enter: $XDG_RUNTIME_DIR as the desktop sets it
// up. Anything else (missing, another owner, open to others) is not used.
QByteArray PrivateRuntimeFolder() {
    const QByteArray folder = qgetenv("XDG_RUNTIME_DIR");
    if (folder.isEmpty() || !folder.startsWith('/')) return {};
    struct stat info {};
    if (::stat(folder.constData(), &info) != 0 || !S_ISDIR(info.st_mode)) return {};
    if (info.st_uid != ::getuid() || (info.st_mode & 077) != 0) return {};
    return folder;
}

// Where the socket of a folder lives.
struct SocketAddress {
    sockaddr_un address{};
    socklen_t length = 0;
    bool abstract = false;
    QByteArray path;  // the file of a socket in the runtime folder
};

QByteArray FolderKey(const QString& runDirectory) {
    QString canonical = QFileInfo(runDirectory).canonicalFilePath();
    if (canonical.isEmpty()) canonical = QDir(runDirectory).absolutePath();
    return QCryptographicHash::hash(QFile::encodeName(canonical), QCryptographicHash::Sha256)
        .toHex()
        .left(24);
}

SocketAddress AddressOf(const QString& runDirectory) {
    SocketAddress result;
    result.address.sun_family = AF_UNIX;
    const QByteArray key = FolderKey(runDirectory);
    const QByteArray folder = PrivateRuntimeFolder();
    const QByteArray path = folder + "/quillo-" + key + ".sock";
    if (!folder.isEmpty() && static_cast<size_t>(path.size()) < sizeof result.address.sun_path) {
        result.path = path;
        std::memcpy(result.address.sun_path, path.constData(), static_cast<size_t>(path.size()));
        result.length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
        return result;
    }
    // Abstract: sun_path starts with a zero byte; the user id keeps users apart.
    const QByteArray name = "quillo-" + QByteArray::number(::getuid()) + "-" + key;
    result.abstract = true;
    std::memcpy(result.address.sun_path + 1, name.constData(), static_cast<size_t>(name.size()));
    result.length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    return result;
}

// True when the other end of a connected local socket runs as this user.
bool PeerIsThisUser(int fd) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return false;
    return credentials.uid == ::getuid();
}

// One try: connects to the holder's socket and sends the request.
bool SendShowRequest(const SocketAddress& target) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    bool sent = false;
    if (RetryOnSignal([&] {
            return ::connect(fd, reinterpret_cast<const sockaddr*>(&target.address), target.length);
        }) == 0 &&
        PeerIsThisUser(fd)) {
        const ssize_t length = sizeof kShowRequest - 1;
        sent = RetryOnSignal([&] {
                   return static_cast<int>(::send(fd, kShowRequest, length, MSG_NOSIGNAL));
               }) == length;
    }
    ::close(fd);
    return sent;
}

}  // namespace

InstanceLock::InstanceLock(int fd, QString runDirectory, QString problem)
    : fd_(fd), runDirectory_(std::move(runDirectory)), problem_(std::move(problem)) {}

InstanceLock::~InstanceLock() {
    if (server_ != nullptr) server_->close();
    if (listenFd_ >= 0) ::close(listenFd_);
    if (!socketPath_.isEmpty()) ::unlink(socketPath_.constData());
    if (fd_ >= 0) ::close(fd_);  // releases the lock
}

QString InstanceLock::ServerName(const QString& runDirectory) {
    const SocketAddress address = AddressOf(runDirectory);
    if (!address.abstract) return QFile::decodeName(address.path);
    return QLatin1Char('@') +
           QString::fromLatin1(
               address.address.sun_path + 1,
               static_cast<qsizetype>(address.length - offsetof(sockaddr_un, sun_path) - 1));
}

std::unique_ptr<InstanceLock> InstanceLock::Acquire(const QString& runDirectory) {
    const QByteArray path =
        QFile::encodeName(QDir(runDirectory).filePath(QLatin1String(kLockFileName)));
    int fd =
        RetryOnSignal([&] { return ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600); });
    if (fd < 0) {
        // Not ours to write (another account's, root's from a sudo start, or
        // read-only): a read-only open locks as well.
        const int writeError = errno;
        fd = RetryOnSignal([&] { return ::open(path.constData(), O_RDONLY | O_CLOEXEC); });
        if (fd < 0) {
            return std::unique_ptr<InstanceLock>(
                new InstanceLock(-1, runDirectory, SystemReason(writeError)));
        }
    }
    if (RetryOnSignal([&] { return ::flock(fd, LOCK_EX | LOCK_NB); }) != 0) {
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK) return nullptr;
        // ENOLCK and the like: the file system keeps no locks.
        return std::unique_ptr<InstanceLock>(
            new InstanceLock(-1, runDirectory, SystemReason(error)));
    }
    return std::unique_ptr<InstanceLock>(new InstanceLock(fd, runDirectory, QString()));
}

std::unique_ptr<InstanceLock> InstanceLock::AcquireOrHandOver(const QString& runDirectory,
                                                              int waitMilliseconds,
                                                              bool* handedOver) {
    if (handedOver != nullptr) *handedOver = false;
    const SocketAddress address = AddressOf(runDirectory);
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        if (auto lock = Acquire(runDirectory)) return lock;
        if (SendShowRequest(address)) {
            if (handedOver != nullptr) *handedOver = true;
            return nullptr;
        }
        if (waited.elapsed() >= waitMilliseconds) return nullptr;
        std::this_thread::sleep_for(kRetryPause);
    }
}

bool InstanceLock::AskRunningToShow(const QString& runDirectory, int waitMilliseconds) {
    const SocketAddress address = AddressOf(runDirectory);
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        if (SendShowRequest(address)) return true;
        if (waited.elapsed() >= waitMilliseconds) return false;
        std::this_thread::sleep_for(kRetryPause);
    }
}

bool InstanceLock::Listen() {
    if (listenFd_ >= 0 || server_ != nullptr) return true;
    const SocketAddress address = AddressOf(runDirectory_);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        listenProblem_ = SystemReason(errno);
        return false;
    }
    // With the folder's lock held, a socket file of that name is left over
    // from a process that died; the runtime folder is this user's alone.
    if (!address.abstract) ::unlink(address.path.constData());
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address.address), address.length) != 0 ||
        ::listen(fd, 64) != 0) {
        listenProblem_ = SystemReason(errno);
        ::close(fd);
        return false;
    }
    if (!address.abstract) {
        ::chmod(address.path.constData(), 0600);
        socketPath_ = address.path;
    }
    listenFd_ = fd;
    listenProblem_.clear();
    return true;
}

void InstanceLock::ListenForShowRequests(std::function<void()> show) {
    show_ = std::move(show);
    if (server_ != nullptr || !Listen()) return;
    server_ = new QLocalServer(this);
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_->nextPendingConnection()) {
            if (!PeerIsThisUser(static_cast<int>(socket->socketDescriptor()))) {
                socket->abort();
                socket->deleteLater();
                continue;
            }
            // The request may have come (and the sender gone) before the
            // connection was taken: read what is there, then what follows.
            const auto take = [this, socket] {
                if (socket->readAll().contains("show") && show_) show_();
            };
            connect(socket, &QLocalSocket::readyRead, this, take);
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            if (socket->bytesAvailable() > 0) take();
        }
    });
    if (server_->listen(static_cast<qintptr>(listenFd_))) {
        listenFd_ = -1;
    } else {
        listenProblem_ = server_->errorString();
    }
}

}  // namespace quillo::toolkit
