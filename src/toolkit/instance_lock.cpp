/*
 * Lets one process at a time hold a run directory, through an flock on a file in it, and lets a
 * later start ask the holder to show itself over a local socket. Acquire returns null only when
 * another holder has the lock; AskRunningToShow is for that case, ListenForShowRequests for the
 * holder. Both sides derive the socket name from the directory, so they meet without sharing
 * anything else.
 */
#include "toolkit/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <cerrno>
#include <utility>

namespace quillo::toolkit {
namespace {

constexpr char kLockFileName[] = ".quillo.lock";
constexpr char kShowRequest[] = "show\n";

}  // namespace

InstanceLock::InstanceLock(int fd, QString runDirectory)
    : fd_(fd), runDirectory_(std::move(runDirectory)) {}

InstanceLock::~InstanceLock() {
    // Closed while the lock is still held: closing removes the socket file, which by then could
    // belong to a successor using the same name.
    if (server_ != nullptr) server_->close();
    if (fd_ >= 0) ::close(fd_);  // releases the lock
}

QString InstanceLock::ServerName(const QString& runDirectory) {
    // Resolves symbolic links, so different spellings of one directory give one name. The result
    // is empty for a path that does not exist, hence the fallback.
    QString canonical = QFileInfo(runDirectory).canonicalFilePath();
    if (canonical.isEmpty()) canonical = QDir(runDirectory).absolutePath();
    const QByteArray digest =
        QCryptographicHash::hash(QFile::encodeName(canonical), QCryptographicHash::Sha256);
    // 24 hex digits keep the name at 31 characters however long the path is, as local socket paths
    // are limited in length.
    return QStringLiteral("quillo-") + QString::fromLatin1(digest.toHex().left(24));
}

std::unique_ptr<InstanceLock> InstanceLock::Acquire(const QString& runDirectory) {
    const QByteArray path = QFile::encodeName(QDir(runDirectory).filePath(QLatin1String(kLockFileName)));
    // O_CLOEXEC keeps a started child program from inheriting the descriptor, which would hold the
    // lock after this process ends.
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // A descriptor of -1 marks an object without a lock.
    if (fd < 0) return std::unique_ptr<InstanceLock>(new InstanceLock(-1, runDirectory));
    int result;
    do {
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        // Read before close, which may change errno.
        const bool heldElsewhere = errno == EWOULDBLOCK;
        ::close(fd);
        if (heldElsewhere) return nullptr;
        return std::unique_ptr<InstanceLock>(new InstanceLock(-1, runDirectory));
    }
    return std::unique_ptr<InstanceLock>(new InstanceLock(fd, runDirectory));
}

bool InstanceLock::AskRunningToShow(const QString& runDirectory, int waitMilliseconds) {
    const QString name = ServerName(runDirectory);
    QElapsedTimer waited;
    waited.start();
    // The running one may still be starting and not listen yet.
    for (;;) {
        QLocalSocket socket;
        socket.connectToServer(name);
        if (socket.waitForConnected(1000)) {
            socket.write(kShowRequest);
            // True means the request was written, not that a window was shown.
            const bool sent = socket.waitForBytesWritten(2000);
            socket.disconnectFromServer();
            return sent;
        }
        // Checked after the attempt, so even a wait of 0 tries once. With 250 and immediate
        // refusals, the tries come at about 0, 100, 200 and 300 ms.
        if (waited.elapsed() >= waitMilliseconds) return false;
        QThread::msleep(100);
    }
}

void InstanceLock::ListenForShowRequests(std::function<void()> show) {
    show_ = std::move(show);
    if (server_ == nullptr) {
        server_ = new QLocalServer(this);
        // Only this user may connect.
        server_->setSocketOptions(QLocalServer::UserAccessOption);
        connect(server_, &QLocalServer::newConnection, this, [this] {
            while (QLocalSocket* socket = server_->nextPendingConnection()) {
                connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
                connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                    if (socket->readAll().contains("show") && show_) show_();
                });
            }
        });
    }
    const QString name = ServerName(runDirectory_);
    // We hold the folder's lock, so a socket of that name is left over from a
    // process that died.
    QLocalServer::removeServer(name);
    server_->listen(name);
}

}  // namespace quillo::toolkit
