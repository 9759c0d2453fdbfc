// One running Quillo per run folder. The first start holds an exclusive lock
// on a file in the folder (flock: the kernel drops it when the process ends,
// however it ends) and listens on a local socket named after the folder. A
// second start in the same folder gets no lock, asks the running one to show
// its window, and ends.
//
// The lock file may be one this user cannot write (left by a start under
// another account, or made read-only): flock works on a read-only open as
// well. When no lock can be taken at all (the folder forbids making the file,
// or the file system refuses locks), the lock says so and its holder must not
// write the folder's files, or two Quillos would overwrite each other's.
//
// The socket lives in $XDG_RUNTIME_DIR (a folder only this user may enter);
// without one, in the abstract namespace under a name that holds the user id.
// Both ends check that the other belongs to the same user.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QLocalServer;

namespace quillo::toolkit {

class InstanceLock : public QObject {
    Q_OBJECT
public:
    ~InstanceLock() override;

    // The lock for `runDirectory`, or nullptr when another process holds it.
    // A lock that could not be taken is returned all the same, with
    // Locked() false and the reason in Problem(). Needs no application object.
    static std::unique_ptr<InstanceLock> Acquire(const QString& runDirectory);

    // For a start of the program: the lock, or nullptr when another process
    // holds it and was asked to show its window. A holder that does not
    // answer yet (it is starting) is asked again until `waitMilliseconds`
    // have passed; a holder that ends meanwhile leaves the lock to this start.
    // `handedOver` tells whether the holder was reached.
    static std::unique_ptr<InstanceLock> AcquireOrHandOver(const QString& runDirectory,
                                                           int waitMilliseconds,
                                                           bool* handedOver = nullptr);

    // Asks the process holding the lock of `runDirectory` to show its window;
    // tries for up to `waitMilliseconds` while it does not listen yet. True
    // when it was told.
    static bool AskRunningToShow(const QString& runDirectory, int waitMilliseconds = 1500);

    // False when no lock could be taken: the folder's files must not be written.
    bool Locked() const { return fd_ >= 0; }
    // Why no lock could be taken (the system's words); empty when locked.
    const QString& Problem() const { return problem_; }

    // Starts listening for later starts at once, without an event loop: a
    // later start's request waits in the kernel until ListenForShowRequests
    // serves it. False when the socket cannot be made; ListenProblem() says why.
    bool Listen();
    // Calls `show` on the GUI thread each time a later start asks (listens
    // first when Listen was not called). Needs the application object.
    void ListenForShowRequests(std::function<void()> show);
    // Why the socket could not be made; empty when it listens.
    const QString& ListenProblem() const { return listenProblem_; }

    // The socket's name for a folder (the same for every spelling of it): a
    // path in $XDG_RUNTIME_DIR, or "@" and the abstract name.
    static QString ServerName(const QString& runDirectory);

private:
    InstanceLock(int fd, QString runDirectory, QString problem);

    int fd_ = -1;
    int listenFd_ = -1;      // until the QLocalServer takes it over
    QByteArray socketPath_;  // the socket file made by Listen, if any
    QString runDirectory_;
    QString problem_;
    QString listenProblem_;
    QLocalServer* server_ = nullptr;
    std::function<void()> show_;
};

}  // namespace quillo::toolkit
