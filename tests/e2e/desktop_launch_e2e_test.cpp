// The installed program started the way a desktop starts it: cmake --install
// into a temporary prefix (with a space in its path), then dex runs the
// desktop entry on Xvfb. The query window appears with the WM_CLASS that the
// entry's StartupWMClass names, the process is the installed binary, and a
// close request ends it with exit code 0 after saving into the user's data
// folder (an installed copy keeps no data beside itself).
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <xcb/xcb.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <cstring>

#include "x11_test_support.h"

namespace {

using quillo::x11_test::RunTool;
using quillo::x11_test::Xdotool;

constexpr int kWaitMs = 60000;

QString EntryValue(const QString& entryPath, const QByteArray& key) {
    QFile file(entryPath);
    if (!file.open(QIODevice::ReadOnly)) return {};
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith(key + '=')) return QString::fromUtf8(line.mid(key.size() + 1));
    }
    return {};
}

// The class part of WM_CLASS, as xprop shows it: WM_CLASS(STRING) = "a", "B".
QString WindowClass(const QByteArray& window) {
    const QByteArray shown =
        RunTool(QStringLiteral("xprop"),
                {QStringLiteral("-id"), QString::fromLatin1(window), QStringLiteral("WM_CLASS")});
    const QList<QByteArray> parts = shown.split('"');
    return parts.size() >= 4 ? QString::fromUtf8(parts[3]) : QString();
}

// What the close box of a window manager sends: WM_DELETE_WINDOW.
void RequestClose(const QByteArray& window) {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const auto intern = [connection](const char* name) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(strlen(name)), name),
            nullptr);
        const xcb_atom_t atom = reply != nullptr ? reply->atom : XCB_NONE;
        free(reply);
        return atom;
    };
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window.toUInt();
    event.type = intern("WM_PROTOCOLS");
    event.data.data32[0] = intern("WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    const xcb_void_cookie_t sent =
        xcb_send_event_checked(connection, 0, event.window, XCB_EVENT_MASK_NO_EVENT,
                               reinterpret_cast<const char*>(&event));
    free(xcb_request_check(connection, sent));
    xcb_disconnect(connection);
}

TEST(DesktopLaunchE2eTest, DesktopEntryStartsTheInstalledProgramWhichSavesInTheUserDataFolder) {
    // dex starts the program and ends; the program, orphaned, becomes our
    // child, so its exit code can be read.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString prefix = dir.filePath(QStringLiteral("pre fix"));
    const QString home = dir.filePath(QStringLiteral("home"));

    QProcess install;
    install.start(QStringLiteral(QUILLO_CMAKE),
                  {QStringLiteral("--install"), QStringLiteral(QUILLO_BUILD_DIR),
                   QStringLiteral("--prefix"), prefix});
    ASSERT_TRUE(install.waitForFinished(kWaitMs));
    ASSERT_EQ(install.exitCode(), 0) << install.readAllStandardError().toStdString();
    const QString entry =
        QDir(prefix).filePath(QStringLiteral("share/applications/") +
                              QStringLiteral(QUILLO_APP_ID) + QStringLiteral(".desktop"));

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home);
    environment.remove(QStringLiteral("XDG_DATA_HOME"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    QProcess dex;
    dex.setProcessEnvironment(environment);
    // The program inherits dex's output: a file, not a pipe that closes
    // when dex ends (a write to it would kill the program).
    const QString output = dir.filePath(QStringLiteral("launch.log"));
    dex.setStandardOutputFile(output);
    dex.setStandardErrorFile(output, QIODevice::Append);
    dex.start(QStringLiteral(QUILLO_DEX), {entry});
    ASSERT_TRUE(dex.waitForFinished(kWaitMs));
    ASSERT_EQ(dex.exitCode(), 0);

    QByteArray window;
    ASSERT_TRUE(QTest::qWaitFor(
        [&window] {
            window = Xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                              QStringLiteral("--name"), QStringLiteral("v1\\.1$")})
                         .split('\n')
                         .first();
            return !window.isEmpty();
        },
        kWaitMs))
        << "no query window";
    EXPECT_EQ(WindowClass(window), EntryValue(entry, "StartupWMClass"));

    const pid_t pid = static_cast<pid_t>(
        Xdotool({QStringLiteral("getwindowpid"), QString::fromLatin1(window)}).toInt());
    ASSERT_GT(pid, 0);
    EXPECT_EQ(QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).canonicalFilePath(),
              QFileInfo(prefix + QStringLiteral("/bin/quillo")).canonicalFilePath());

    RequestClose(window);
    int status = -1;
    ASSERT_TRUE(QTest::qWaitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, kWaitMs))
        << "the program did not end";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    const QString data = home + QStringLiteral("/.local/share/Quillo");
    EXPECT_TRUE(QFileInfo::exists(data + QStringLiteral("/dat.dat")));
    EXPECT_FALSE(QFileInfo::exists(prefix + QStringLiteral("/bin/dat.dat")));
}

}  // namespace
