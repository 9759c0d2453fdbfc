#include "toolkit/instance_lock.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace quillo::toolkit {
namespace {

TEST(InstanceLockTest, OneHolderPerFolderAndTheLockEndsWithItsHolder) {
    QTemporaryDir dir, otherDir;
    ASSERT_TRUE(dir.isValid() && otherDir.isValid());

    auto first = InstanceLock::Acquire(dir.path());
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->Locked());
    EXPECT_TRUE(first->Problem().isEmpty());
    // Another open of the lock file, even in the same process, is refused
    // (the lock belongs to the first open), whatever the folder's spelling.
    EXPECT_EQ(InstanceLock::Acquire(dir.path()), nullptr);
    EXPECT_EQ(InstanceLock::Acquire(dir.path() + QStringLiteral("/./")), nullptr);
    // Another folder has a lock of its own.
    EXPECT_NE(InstanceLock::Acquire(otherDir.path()), nullptr);
    first.reset();
    EXPECT_NE(InstanceLock::Acquire(dir.path()), nullptr);

    // A holder that is killed leaves no lock behind. The holder is one
    // process that takes the lock and then sleeps (no child shares its lock).
    QProcess holder;
    holder.start(
        QStringLiteral("/bin/sh"),
        {QStringLiteral("-c"), QStringLiteral("exec 9>>\"$1\" && flock 9 && exec sleep 60"),
         QStringLiteral("sh"), dir.filePath(QStringLiteral(".quillo.lock"))});
    ASSERT_TRUE(holder.waitForStarted());
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return InstanceLock::Acquire(dir.path()) == nullptr; }, 30000));
    holder.kill();  // SIGKILL
    ASSERT_TRUE(holder.waitForFinished());
    // The kernel drops the lock with the holder's last open of the file; on
    // a loaded machine that can come a moment after the holder is reaped.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return InstanceLock::Acquire(dir.path()) != nullptr; }, 10000));
}

// What Acquire gives a user who may not write the lock file or the folder:
// run in a child process, as the account "nobody" when the test runs as root
// (root may write anything). 0 locked, 1 held elsewhere, 2 no lock possible.
int AcquireAsAnotherUser(const QString& folder) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (::getuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(9);
        auto lock = InstanceLock::Acquire(folder);
        if (!lock) ::_exit(1);
        ::_exit(lock->Locked() ? 0 : (lock->Problem().isEmpty() ? 8 : 2));
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(InstanceLockTest, ALockFileWeMayNotWriteStillLocksAndNoLockAtAllIsSaid) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray folder = QFile::encodeName(dir.path());
    ASSERT_EQ(::chmod(folder.constData(), 0777), 0);
    const QString lockFile = dir.filePath(QStringLiteral(".quillo.lock"));
    // Left by a start under another account (or root's, from sudo), 0400 for
    // its owner's own: the other user opens it read-only and locks it.
    {
        QFile file(lockFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    ASSERT_EQ(::chmod(QFile::encodeName(lockFile).constData(), ::getuid() == 0 ? 0644 : 0400), 0);
    EXPECT_EQ(AcquireAsAnotherUser(dir.path()), 0);
    // The lock of such an open keeps a holder out as any other does.
    auto held = InstanceLock::Acquire(dir.path());
    ASSERT_NE(held, nullptr);
    ASSERT_TRUE(held->Locked());
    EXPECT_EQ(AcquireAsAnotherUser(dir.path()), 1);
    held.reset();

    // A folder where no lock file can be made: no lock, and the reason.
    QTemporaryDir bare;
    ASSERT_TRUE(bare.isValid());
    ASSERT_EQ(::chmod(QFile::encodeName(bare.path()).constData(), 0555), 0);
    EXPECT_EQ(AcquireAsAnotherUser(bare.path()), 2);
    ::chmod(QFile::encodeName(bare.path()).constData(), 0700);
}

TEST(InstanceLockTest, ALaterStartAsksTheHolderToShowItself) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Nobody listens: the ask gives up after its wait.
    EXPECT_FALSE(InstanceLock::AskRunningToShow(dir.path(), 200));

    auto lock = InstanceLock::Acquire(dir.path());
    ASSERT_NE(lock, nullptr);
    // Listening starts before any event loop (the holder's list may still be
    // loading): a later start is answered at once and served later.
    ASSERT_TRUE(lock->Listen());
    EXPECT_TRUE(InstanceLock::AskRunningToShow(dir.path(), 0));
    bool handedOver = false;
    EXPECT_EQ(InstanceLock::AcquireOrHandOver(dir.path(), 0, &handedOver), nullptr);
    EXPECT_TRUE(handedOver);
    int shown = 0;
    lock->ListenForShowRequests([&shown] { ++shown; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown == 2; }, 30000));
    // The name is the folder's, however it is spelled.
    EXPECT_EQ(InstanceLock::ServerName(dir.path()),
              InstanceLock::ServerName(dir.path() + QStringLiteral("/sub/..")));
    EXPECT_TRUE(InstanceLock::AskRunningToShow(dir.path() + QStringLiteral("/."), 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown == 3; }, 30000));

    // Another folder's holder is not asked.
    QTemporaryDir otherDir;
    ASSERT_TRUE(otherDir.isValid());
    EXPECT_FALSE(InstanceLock::AskRunningToShow(otherDir.path(), 200));
    QTest::qWait(50);
    EXPECT_EQ(shown, 3);

    // The holder gone, a later start becomes the holder.
    lock.reset();
    auto next = InstanceLock::AcquireOrHandOver(dir.path(), 1000, &handedOver);
    ASSERT_NE(next, nullptr);
    EXPECT_TRUE(next->Locked());
    EXPECT_FALSE(handedOver);
}

class RuntimeFolder {
public:
    explicit RuntimeFolder(const QByteArray& value) : old_(qgetenv("XDG_RUNTIME_DIR")) {
        had_ = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", value);
    }
    ~RuntimeFolder() {
        if (had_) {
            qputenv("XDG_RUNTIME_DIR", old_);
        } else {
            qunsetenv("XDG_RUNTIME_DIR");
        }
    }

private:
    QByteArray old_;
    bool had_ = false;
};

TEST(InstanceLockTest, TheSocketIsPrivateToTheUserAndAFailedListenIsSaid) {
    QTemporaryDir dir, runtime;
    ASSERT_TRUE(dir.isValid() && runtime.isValid());
    const QString abstractName =
        QStringLiteral("@quillo-") + QString::number(::getuid()) + QLatin1Char('-');
    {
        // The user's own runtime folder holds the socket file.
        ASSERT_EQ(::chmod(QFile::encodeName(runtime.path()).constData(), 0700), 0);
        RuntimeFolder use(QFile::encodeName(runtime.path()));
        const QString name = InstanceLock::ServerName(dir.path());
        EXPECT_TRUE(name.startsWith(runtime.path() + QStringLiteral("/quillo-")))
            << name.toStdString();
        auto lock = InstanceLock::Acquire(dir.path());
        ASSERT_NE(lock, nullptr);
        ASSERT_TRUE(lock->Listen());
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(name).constData(), &info), 0);
        EXPECT_TRUE(S_ISSOCK(info.st_mode));
        EXPECT_EQ(info.st_mode & 077, 0u);
        EXPECT_TRUE(InstanceLock::AskRunningToShow(dir.path(), 0));
    }
    {
        // A runtime folder others may enter, or none: the abstract namespace,
        // with the user id in the name; never a file in a shared folder.
        ASSERT_EQ(::chmod(QFile::encodeName(runtime.path()).constData(), 0777), 0);
        RuntimeFolder use(QFile::encodeName(runtime.path()));
        EXPECT_TRUE(InstanceLock::ServerName(dir.path()).startsWith(abstractName));
    }
    {
        RuntimeFolder use("");
        EXPECT_TRUE(InstanceLock::ServerName(dir.path()).startsWith(abstractName));
        auto lock = InstanceLock::Acquire(dir.path());
        ASSERT_NE(lock, nullptr);
        ASSERT_TRUE(lock->Listen());
        EXPECT_TRUE(InstanceLock::AskRunningToShow(dir.path(), 0));
    }
    {
        // The socket's place is taken by something that is no socket: the
        // listen fails and says why.
        ASSERT_EQ(::chmod(QFile::encodeName(runtime.path()).constData(), 0700), 0);
        RuntimeFolder use(QFile::encodeName(runtime.path()));
        ASSERT_TRUE(QDir().mkpath(InstanceLock::ServerName(dir.path()) + QStringLiteral("/x")));
        auto lock = InstanceLock::Acquire(dir.path());
        ASSERT_NE(lock, nullptr);
        EXPECT_FALSE(lock->Listen());
        EXPECT_FALSE(lock->ListenProblem().isEmpty());
        lock->ListenForShowRequests([] {});
        EXPECT_FALSE(lock->ListenProblem().isEmpty());
        EXPECT_FALSE(InstanceLock::AskRunningToShow(dir.path(), 0));
    }
}

}  // namespace
}  // namespace quillo::toolkit
