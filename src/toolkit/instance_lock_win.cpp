/*
 * Guards a run folder on Windows with a byte lock on a hidden file and carries the show request of
 * a later start through a local server. Acquire tries the lock once; AcquireOrHandOver alternates
 * that with SendShowRequest until one succeeds or the time is up. Both sides work out the same
 * server name from user and folder, so nothing has to be exchanged beforehand. The holder answers
 * only after ListenForShowRequests; the lock lives as long as the handle kept in fd_.
 */
#include "toolkit/instance_lock.h"

#include <windows.h>

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <chrono>
#include <thread>
#include <utility>

namespace quillo::toolkit {
namespace {

constexpr char kLockFileName[] = ".quillo.lock";
constexpr char kShowRequest[] = "show\n";
constexpr auto kRetryPause = std::chrono::milliseconds(20);
constexpr int kConnectMilliseconds = 200;

QString SystemReason(DWORD error) {
    wchar_t* text = nullptr;
    // With ALLOCATE_BUFFER the call stores a pointer to its own buffer, hence the cast of &text
    // and the LocalFree below. IGNORE_INSERTS is needed because no arguments are passed for
    // placeholders in a message.
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                       FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    // The text stays null when the system knows no message for the code; trimmed() drops the line
    // break that system messages end with.
    QString reason = text != nullptr ? QString::fromWCharArray(text).trimmed()
                                     : QStringLiteral("Windows error %1").arg(error);
    LocalFree(text);
    return reason;
}

// Windows compares file names without case: every spelling of a folder
// gives the same key.
QByteArray FolderKey(const QString& runDirectory) {
    QString canonical = QFileInfo(runDirectory).canonicalFilePath();
    // canonicalFilePath() is empty for a folder that does not exist, and hashing that would give
    // all such folders one key.
    if (canonical.isEmpty()) canonical = QDir(runDirectory).absolutePath();
    return QCryptographicHash::hash(QDir::cleanPath(canonical).toLower().toUtf8(),
                                    QCryptographicHash::Sha256)
        .toHex()
        .left(24);
}

// The user's name keeps users apart: every pipe is in one namespace for the
// whole machine. The pipe's ACL (UserAccessOption) lets only this user in.
QString UserName() {
    wchar_t name[256 + 1];
    DWORD size = sizeof name / sizeof name[0];
    if (!GetUserNameW(name, &size)) return QStringLiteral("user");
    return QString::fromWCharArray(name);
}

// Works without an event loop through the blocking waitFor calls. False covers no server, no
// connection and an unfinished write alike; the callers simply try again.
bool SendShowRequest(const QString& serverName) {
    QLocalSocket socket;
    socket.connectToServer(serverName, QIODevice::WriteOnly);
    if (!socket.waitForConnected(kConnectMilliseconds)) return false;
    // Five bytes: the array's size of 6 less the terminating zero.
    const qint64 length = sizeof kShowRequest - 1;
    const bool sent = socket.write(kShowRequest, length) == length && socket.waitForBytesWritten(1000);
    socket.disconnectFromServer();
    return sent;
}

// Widens through intptr_t, reversing the narrowing in Acquire; Windows handles carry only 32
// significant bits.
HANDLE AsHandle(int fd) { return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(fd)); }

}  // namespace

InstanceLock::InstanceLock(int fd, QString runDirectory, QString problem)
    : fd_(fd), runDirectory_(std::move(runDirectory)), problem_(std::move(problem)) {}

// The server closes before the lock goes. A start arriving in between finds neither lock nor
// listener, and its next round can take the lock.
InstanceLock::~InstanceLock() {
    if (server_ != nullptr) server_->close();
    if (fd_ >= 0) CloseHandle(AsHandle(fd_));  // releases the lock
}

QString InstanceLock::ServerName(const QString& runDirectory) {
    // Hashing leaves only hex digits, so no character of an account name can upset the pipe name.
    // The result has 44 characters: 7 for "quillo-", 12, a dash and 24.
    const QByteArray user = QCryptographicHash::hash(UserName().toLower().toUtf8(),
                                                     QCryptographicHash::Sha256)
                                .toHex()
                                .left(12);
    return QStringLiteral("quillo-%1-%2")
        .arg(QString::fromLatin1(user), QString::fromLatin1(FolderKey(runDirectory)));
}

std::unique_ptr<InstanceLock> InstanceLock::Acquire(const QString& runDirectory) {
    const std::wstring path =
        QDir::toNativeSeparators(QDir(runDirectory).filePath(QLatin1String(kLockFileName)))
            .toStdWString();
    // Sharing everything lets a second start open the file and fail at LockFileEx instead. A
    // refused open would come back as an unlocked object, not as the nullptr that means "held by
    // another".
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_HIDDEN, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        // A read-only file locks as well.
        const DWORD writeError = GetLastError();
        // On failure the first error is reported: in a folder that forbids new files, this second
        // open would only say that the file is missing.
        file = CreateFileW(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            return std::unique_ptr<InstanceLock>(
                new InstanceLock(-1, runDirectory, SystemReason(writeError)));
        }
    }
    // Windows drops the lock when the process ends, however it ends.
    OVERLAPPED whole{};
    // Locks one byte at offset 0, which works on an empty file too. FAIL_IMMEDIATELY keeps Acquire
    // from blocking.
    if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &whole)) {
        // Read before CloseHandle, which may overwrite the last error.
        const DWORD error = GetLastError();
        CloseHandle(file);
        if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) return nullptr;
        return std::unique_ptr<InstanceLock>(
            new InstanceLock(-1, runDirectory, SystemReason(error)));
    }
    return std::unique_ptr<InstanceLock>(new InstanceLock(
        static_cast<int>(reinterpret_cast<std::intptr_t>(file)), runDirectory, QString()));
}

std::unique_ptr<InstanceLock> InstanceLock::AcquireOrHandOver(const QString& runDirectory,
                                                              int waitMilliseconds,
                                                              bool* handedOver) {
    if (handedOver != nullptr) *handedOver = false;
    const QString name = ServerName(runDirectory);
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        // An object with Locked() false ends the loop as well, so callers must check it. Trying
        // the lock in each round picks it up when the holder ends meanwhile.
        if (auto lock = Acquire(runDirectory)) return lock;
        if (SendShowRequest(name)) {
            if (handedOver != nullptr) *handedOver = true;
            return nullptr;
        }
        // Checked after a full try, so a wait of 0 still makes one attempt and the total can
        // overrun by one try. Here handedOver stays false, which tells this nullptr from a
        // successful hand-over.
        if (waited.elapsed() >= waitMilliseconds) return nullptr;
        std::this_thread::sleep_for(kRetryPause);
    }
}

// Never touches the lock, so with no holder at all it keeps trying until the time is up.
bool InstanceLock::AskRunningToShow(const QString& runDirectory, int waitMilliseconds) {
    const QString name = ServerName(runDirectory);
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        if (SendShowRequest(name)) return true;
        if (waited.elapsed() >= waitMilliseconds) return false;
        std::this_thread::sleep_for(kRetryPause);
    }
}

// The pipe is made by ListenForShowRequests, once the application's event
// dispatcher exists: a later start until then retries for its hand-over time.
bool InstanceLock::Listen() { return true; }

void InstanceLock::ListenForShowRequests(std::function<void()> show) {
    // Replaced even when the server already exists: a second call changes only the callback.
    show_ = std::move(show);
    if (server_ != nullptr) return;
    server_ = new QLocalServer(this);
    // Has to be set before listen(), which creates the pipe with these access rights.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, [this] {
        // One signal may stand for several waiting connections, so the queue is emptied.
        while (QLocalSocket* socket = server_->nextPendingConnection()) {
            const auto take = [this, socket] {
                if (socket->readAll().contains("show") && show_) show_();
            };
            connect(socket, &QLocalSocket::readyRead, this, take);
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            // Bytes that arrived before readyRead was connected would raise no further signal.
            if (socket->bytesAvailable() > 0) take();
        }
    });
    if (!server_->listen(ServerName(runDirectory_))) listenProblem_ = server_->errorString();
}

}  // namespace quillo::toolkit
