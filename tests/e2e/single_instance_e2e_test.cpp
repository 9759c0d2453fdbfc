// The real quillo binary on an X server (the test runs under Xvfb, no window
// manager, no tray): one running Quillo per run folder. A second start in the
// same folder opens no window, makes the running one show its QueryWindow and
// ends with exit code 0; after the running one is killed (kill -9) a new
// start works as usual.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <functional>

#include "files/file_bytes.h"
#include "x11_test_support.h"

namespace {

constexpr int kWaitMs = 30000;

using quillo::x11_test::Type;
using quillo::x11_test::Xdotool;

int Count(const QByteArray& ids) {
    return ids.isEmpty() ? 0 : static_cast<int>(ids.split('\n').size());
}

// The X windows whose caption starts with "Quillo" (the QueryWindow's),
// shown or not.
int QueryWindowCount(bool onlyVisible) {
    QStringList arguments = {QStringLiteral("search")};
    if (onlyVisible) arguments << QStringLiteral("--onlyvisible");
    arguments << QStringLiteral("--name") << QStringLiteral("^Quillo");
    return Count(Xdotool(arguments));
}

// Every X window of a process, shown or not.
int WindowsOf(const QProcess& process) {
    return Count(Xdotool(
        {QStringLiteral("search"), QStringLiteral("--pid"), QString::number(process.processId())}));
}

bool WaitFor(const std::function<bool()>& condition) { return QTest::qWaitFor(condition, kWaitMs); }

class SingleInstanceEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
        ASSERT_TRUE(runDir_.isValid());
        // The run directory is the executable's folder: run a copy there.
        binary_ = runDir_.filePath(QStringLiteral("quillo"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(QUILLO_BINARY), binary_));
        QFile::setPermissions(binary_, QFile::permissions(binary_) | QFile::ExeUser);
    }

    void TearDown() override {
        for (QProcess* process : {&first_, &second_, &third_}) {
            process->kill();
            process->waitForFinished(kWaitMs);
        }
    }

    void Start(QProcess& process) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.setWorkingDirectory(runDir_.path());
        process.start(binary_, {});
        ASSERT_TRUE(process.waitForStarted(kWaitMs));
    }

    QTemporaryDir runDir_;
    QString binary_;
    QProcess first_, second_, third_;
};

TEST_F(SingleInstanceEndToEnd, ASecondStartShowsTheRunningOneAndEnds) {
    ASSERT_TRUE(quillo::files::WriteFileAtomically(runDir_.filePath(QStringLiteral("dat.dat")),
                                                   "YT1&\r\n"));
    Start(first_);
    ASSERT_TRUE(WaitFor([] { return QueryWindowCount(true) == 1; }));
    // The X windows named like the QueryWindow that one process has.
    const int ofOneProcess = QueryWindowCount(false);
    ASSERT_GE(ofOneProcess, 1);
    // Hidden (Shift+Z), so that the second start has something to show.
    Type(QStringLiteral("shift+z"));
    ASSERT_TRUE(WaitFor([] { return QueryWindowCount(true) == 0; }));

    QElapsedTimer took;
    took.start();
    Start(second_);
    int mostWindows = 0, ofSecond = 0;
    ASSERT_TRUE(WaitFor([&] {
        mostWindows = std::max(mostWindows, QueryWindowCount(false));
        if (second_.state() == QProcess::Running) ofSecond = std::max(ofSecond, WindowsOf(second_));
        return second_.state() == QProcess::NotRunning;
    }));
    std::printf("second start ended after %lld ms\n", static_cast<long long>(took.elapsed()));
    EXPECT_EQ(second_.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second_.exitCode(), 0);
    EXPECT_EQ(ofSecond, 0);
    EXPECT_EQ(mostWindows, ofOneProcess);
    // The running one was asked to show its window.
    EXPECT_TRUE(WaitFor([] { return QueryWindowCount(true) == 1; }));
    EXPECT_EQ(QueryWindowCount(false), ofOneProcess);
    EXPECT_EQ(first_.state(), QProcess::Running);

    // Killed: its lock goes with it, and the next start gets a window.
    first_.kill();
    ASSERT_TRUE(first_.waitForFinished(kWaitMs));
    ASSERT_TRUE(WaitFor([] { return QueryWindowCount(false) == 0; }));
    Start(third_);
    EXPECT_TRUE(WaitFor([] { return QueryWindowCount(true) == 1; }));
    QTest::qWait(500);
    EXPECT_EQ(third_.state(), QProcess::Running);
    EXPECT_EQ(QueryWindowCount(false), ofOneProcess);
    EXPECT_EQ(quillo::files::ReadFileBytes(runDir_.filePath(QStringLiteral("dat.dat"))),
              "YT1&\r\n");
}

}  // namespace
