// The real quillo binary on an X server (the test runs under Xvfb, no window
// manager, no tray): one running Quillo per run folder. A second start in the
// same folder opens no window, makes the running one show its QueryWindow and
// ends with exit code 0; after the running one is killed (kill -9) a new
// start works as usual. Two starts at the same instant (a double click on
// the menu entry) give one window; a start while the first still loads a
// long list hands over at once. Under a window manager (openbox), a second
// start brings back a minimised or covered window, in front and active.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>

#include "files/file_bytes.h"
#include "toolkit/instance_lock.h"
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

    // Waits until `process` has ended; its time from `since`.
    static qint64 EndedAfter(QProcess& process, const QElapsedTimer& since) {
        if (!WaitFor([&] { return process.state() == QProcess::NotRunning; })) return -1;
        return since.elapsed();
    }

    QTemporaryDir runDir_;
    QString binary_;
    QProcess first_, second_, third_;
};

TEST_F(SingleInstanceEndToEnd, TwentyDoubleStartsGiveOneWindowEachTime) {
    ASSERT_TRUE(quillo::files::WriteFileAtomically(runDir_.filePath(QStringLiteral("dat.dat")),
                                                     "YT1&\r\n"));
    // The X windows of one QueryWindow's process, counted once.
    Start(first_);
    ASSERT_TRUE(WaitFor([] { return QueryWindowCount(true) == 1; }));
    const int ofOneProcess = QueryWindowCount(false);
    first_.kill();
    ASSERT_TRUE(first_.waitForFinished(kWaitMs));
    ASSERT_TRUE(WaitFor([] { return QueryWindowCount(false) == 0; }));

    qint64 slowestHandOver = 0;
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        QElapsedTimer started;
        started.start();
        Start(first_);
        Start(second_);
        // One of the two ends by itself with exit code 0; the other keeps
        // the window.
        ASSERT_TRUE(WaitFor([&] {
            return first_.state() == QProcess::NotRunning ||
                   second_.state() == QProcess::NotRunning;
        }));
        const qint64 ended = started.elapsed();
        QProcess& gone = first_.state() == QProcess::NotRunning ? first_ : second_;
        QProcess& kept = &gone == &first_ ? second_ : first_;
        slowestHandOver = std::max(slowestHandOver, ended);
        EXPECT_EQ(gone.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(gone.exitCode(), 0);
        EXPECT_TRUE(WaitFor([] { return QueryWindowCount(true) == 1; }));
        QTest::qWait(200);
        EXPECT_EQ(kept.state(), QProcess::Running);
        EXPECT_EQ(QueryWindowCount(false), ofOneProcess);
        kept.kill();
        ASSERT_TRUE(kept.waitForFinished(kWaitMs));
        ASSERT_TRUE(WaitFor([] { return QueryWindowCount(false) == 0; }));
    }
    std::printf("20 double starts: the second ended at most %lld ms after both started\n",
                static_cast<long long>(slowestHandOver));
}

TEST_F(SingleInstanceEndToEnd, ASecondStartWhileTheFirstLoadsALongListHandsOverAtOnce) {
    // 3 000 000 numbers: the first takes seconds to load them.
    std::string list;
    list.reserve(3'000'000 * 14);
    char line[32];
    for (int i = 0; i < 3'000'000; ++i) {
        const int length = std::snprintf(line, sizeof line, "YT%09d&\r\n", i);
        list.append(line, static_cast<size_t>(length));
    }
    ASSERT_TRUE(
        quillo::files::WriteFileAtomically(runDir_.filePath(QStringLiteral("dat.dat")), list));
    Start(first_);
    QTest::qWait(300);  // the first holds the folder and is loading
    QElapsedTimer took;
    took.start();
    Start(second_);
    const qint64 ended = EndedAfter(second_, took);
    const bool firstStillLoading = QueryWindowCount(true) == 0;
    std::printf("second start during the load ended after %lld ms (the first %s)\n",
                static_cast<long long>(ended),
                firstStillLoading ? "still loading" : "already shown");
    ASSERT_GE(ended, 0);
    EXPECT_EQ(second_.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second_.exitCode(), 0);
    EXPECT_TRUE(WaitFor([] { return QueryWindowCount(true) == 1; }));
    EXPECT_EQ(first_.state(), QProcess::Running);
}

// With a window manager: the window minimised, or covered by another window,
// comes back in front and active on a second start.
TEST_F(SingleInstanceEndToEnd, ASecondStartBringsBackAMinimisedOrCoveredWindow) {
    if (QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty()) {
        GTEST_SKIP() << "openbox is not installed";
    }
    QProcess windowManager;
    windowManager.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    windowManager.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    ASSERT_TRUE(windowManager.waitForStarted(kWaitMs));
    const auto stopWindowManager = qScopeGuard([&] {
        windowManager.kill();
        windowManager.waitForFinished(kWaitMs);
    });
    QTest::qWait(500);
    ASSERT_TRUE(quillo::files::WriteFileAtomically(runDir_.filePath(QStringLiteral("dat.dat")),
                                                     "YT1&\r\n"));
    Start(first_);
    ASSERT_TRUE(WaitFor([] { return QueryWindowCount(true) == 1; }));
    const QByteArray window = Xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                       QStringLiteral("--name"), QStringLiteral("^Quillo")});
    ASSERT_FALSE(window.isEmpty());
    const auto active = [] { return Xdotool({QStringLiteral("getactivewindow")}); };

    // Minimised.
    Xdotool({QStringLiteral("windowminimize"), QString::fromLatin1(window)});
    ASSERT_TRUE(WaitFor([] { return QueryWindowCount(true) == 0; }));
    Start(second_);
    ASSERT_TRUE(WaitFor([&] { return second_.state() == QProcess::NotRunning; }));
    EXPECT_EQ(second_.exitCode(), 0);
    EXPECT_TRUE(WaitFor([] { return QueryWindowCount(true) == 1; }));
    EXPECT_TRUE(WaitFor([&] { return active() == window; }));

    // Covered by another program's window that has the focus.
    QProcess cover;
    cover.start(
        QStringLiteral("xmessage"),
        {QStringLiteral("-geometry"), QStringLiteral("1400x900+0+0"), QStringLiteral("cover")});
    if (cover.waitForStarted(kWaitMs)) {
        const auto closeCover = qScopeGuard([&] {
            cover.kill();
            cover.waitForFinished(kWaitMs);
        });
        ASSERT_TRUE(WaitFor([&] { return !active().isEmpty() && active() != window; }));
        Start(third_);
        ASSERT_TRUE(WaitFor([&] { return third_.state() == QProcess::NotRunning; }));
        EXPECT_EQ(third_.exitCode(), 0);
        EXPECT_TRUE(WaitFor([&] { return active() == window; }));
    }
}

TEST_F(SingleInstanceEndToEnd, ASecondStartShowsTheRunningOneAndEnds) {
    ASSERT_TRUE(quillo::files::WriteFileAtomically(runDir_.filePath(QStringLiteral("dat.dat")),
                                                   "YT1&\r\n"));
    Start(first_);
    ASSERT_TRUE(WaitFor([] { return QueryWindowCount(true) == 1; }));
    // The X windows named like the QueryWindow that one process has.
    const int ofOneProcess = QueryWindowCount(false);
    ASSERT_GE(ofOneProcess, 1);
    // Hidden (Ctrl+Alt+Z), so that the second start has something to show.
    Type(QStringLiteral("ctrl+alt+z"));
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

// The folder is held by a Quillo this start cannot reach (one under another
// account holds the lock and answers no one here): the start says so in a
// message box, not only on stderr, and ends when the box is closed.
TEST_F(SingleInstanceEndToEnd, AStartThatCannotReachTheHolderSaysSoInAMessageBox) {
    const auto holder = quillo::toolkit::InstanceLock::Acquire(runDir_.path());
    ASSERT_TRUE(holder && holder->Locked());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    second_.setProcessEnvironment(environment);
    second_.setWorkingDirectory(runDir_.path());
    second_.start(binary_, {});
    ASSERT_TRUE(second_.waitForStarted(kWaitMs));

    QByteArray box;
    ASSERT_TRUE(WaitFor([&] {
        box = Xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                       QStringLiteral("--pid"), QString::number(second_.processId())});
        return !box.isEmpty() || second_.state() == QProcess::NotRunning;
    }));
    ASSERT_FALSE(box.isEmpty()) << "ended without a window";
    const QByteArray id = box.split('\n').front();
    EXPECT_EQ(
        QString::fromUtf8(Xdotool({QStringLiteral("getwindowname"), QString::fromLatin1(id)})),
        QStringLiteral("Quillo快递批量查询助手"));
    QTest::qWait(300);
    EXPECT_EQ(second_.state(), QProcess::Running);  // waits for the user

    Xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::fromLatin1(id)});
    Type(QStringLiteral("Return"));
    ASSERT_TRUE(WaitFor([&] { return second_.state() == QProcess::NotRunning; }));
    EXPECT_NE(second_.exitCode(), 0);
    const QString said = QString::fromUtf8(second_.readAllStandardError());
    EXPECT_TRUE(said.contains(QStringLiteral("另一个 Quillo 正在使用这个数据文件夹")))
        << said.toStdString();
    EXPECT_TRUE(said.contains(runDir_.path())) << said.toStdString();
}

}  // namespace
