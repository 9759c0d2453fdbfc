// One running Quillo per run folder. The first start holds an exclusive lock
// on a file in the folder (flock: the kernel drops it when the process ends,
// however it ends) and listens on a local socket named after the folder. A
// second start in the same folder gets no lock, asks the running one to show
// its window, and ends.
#pragma once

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
    // A folder where no lock file can be made is not locked (there is no
    // dat.dat to protect there either): the lock is returned all the same.
    static std::unique_ptr<InstanceLock> Acquire(const QString& runDirectory);

    // Asks the process holding the lock of `runDirectory` to show its window;
    // waits up to `waitMilliseconds` for it to listen. True when it was told.
    static bool AskRunningToShow(const QString& runDirectory, int waitMilliseconds = 5000);

    // Calls `show` on the GUI thread each time a later start asks.
    void ListenForShowRequests(std::function<void()> show);

    // The local socket name for a folder (the same for every spelling of it).
    static QString ServerName(const QString& runDirectory);

private:
    explicit InstanceLock(int fd, QString runDirectory);

    int fd_ = -1;
    QString runDirectory_;
    QLocalServer* server_ = nullptr;
    std::function<void()> show_;
};

}  // namespace quillo::toolkit
