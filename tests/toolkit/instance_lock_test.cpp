#include "toolkit/instance_lock.h"

#include <gtest/gtest.h>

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

TEST(InstanceLockTest, ALaterStartAsksTheHolderToShowItself) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Nobody listens: the ask gives up after its wait.
    EXPECT_FALSE(InstanceLock::AskRunningToShow(dir.path(), 200));

    auto lock = InstanceLock::Acquire(dir.path());
    ASSERT_NE(lock, nullptr);
    int shown = 0;
    lock->ListenForShowRequests([&shown] { ++shown; });
    // The name is the folder's, however it is spelled.
    EXPECT_EQ(InstanceLock::ServerName(dir.path()),
              InstanceLock::ServerName(dir.path() + QStringLiteral("/sub/..")));
    EXPECT_TRUE(InstanceLock::AskRunningToShow(dir.path() + QStringLiteral("/."), 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown == 1; }, 30000));
    EXPECT_TRUE(InstanceLock::AskRunningToShow(dir.path(), 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown == 2; }, 30000));

    // Another folder's holder is not asked.
    QTemporaryDir otherDir;
    ASSERT_TRUE(otherDir.isValid());
    EXPECT_FALSE(InstanceLock::AskRunningToShow(otherDir.path(), 200));
    QTest::qWait(50);
    EXPECT_EQ(shown, 2);
}

}  // namespace
}  // namespace quillo::toolkit
