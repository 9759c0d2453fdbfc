// The real quillo binary on an X server with a system tray (trayer), against
// the loopback tracking service: numbers typed into the paste box, "查一下"
// pressed, the table fills with coloured rows, and the close request saves
// dat.dat and ends the program with exit code 0; a second start loads the
// numbers, the tray restarts and gets the icon back, and "退出软件" in the
// tray menu ends the program the same way. A screenshot
// of the filled window is kept in the build folder.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "demo_service.h"
#include "demo_trace.h"
#include "files/file_bytes.h"
#include "files/ini_file.h"
#include "x11_test_support.h"

namespace {

constexpr int kToolMs = 30000;
constexpr int kWaitMs = 120000;

using quillo::x11_test::RunTool;
using quillo::x11_test::Xdotool;

// Polls `ready` while serving events, without a fixed sleep.
bool WaitFor(const std::function<bool()>& ready, int milliseconds = kWaitMs) {
    return QTest::qWaitFor(ready, milliseconds);
}

struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
};

Geometry WindowGeometry(const QByteArray& window) {
    const QByteArray shell = Xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"),
                                      QString::fromLatin1(window)});
    Geometry geometry;
    for (const QByteArray& line : shell.split('\n')) {
        const QList<QByteArray> pair = line.split('=');
        if (pair.size() != 2) continue;
        const int value = pair[1].toInt();
        if (pair[0] == "X") geometry.x = value;
        if (pair[0] == "Y") geometry.y = value;
        if (pair[0] == "WIDTH") geometry.width = value;
        if (pair[0] == "HEIGHT") geometry.height = value;
    }
    return geometry;
}

// The QueryWindow: the visible window whose caption ends in the version.
QByteArray FindQueryWindow() {
    const QList<QByteArray> ids = Xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                           QStringLiteral("--name"), QStringLiteral("v1\\.1$")})
                                      .split('\n');
    return ids.isEmpty() ? QByteArray() : ids.first();
}

bool TrayPresent() {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const QByteArray name = "_NET_SYSTEM_TRAY_S0";
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(name.size()), name.data()),
        nullptr);
    bool owned = false;
    if (atom != nullptr) {
        xcb_get_selection_owner_reply_t* owner = xcb_get_selection_owner_reply(
            connection, xcb_get_selection_owner(connection, atom->atom), nullptr);
        owned = owner != nullptr && owner->owner != XCB_NONE;
        free(owner);
        free(atom);
    }
    xcb_disconnect(connection);
    return owned;
}

bool ParentIsRoot(const QByteArray& window) {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    xcb_query_tree_reply_t* tree =
        xcb_query_tree_reply(connection, xcb_query_tree(connection, window.toUInt()), nullptr);
    const bool atRoot = tree == nullptr || tree->parent == tree->root;
    free(tree);
    xcb_disconnect(connection);
    return atRoot;
}

// What the close box of a window manager sends: WM_DELETE_WINDOW.
void RequestClose(const QByteArray& window) {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const auto intern = [connection](const char* name) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            connection,
            xcb_intern_atom(connection, 0, static_cast<uint16_t>(strlen(name)), name), nullptr);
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
    const xcb_void_cookie_t sent = xcb_send_event_checked(
        connection, 0, event.window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
    // Checked, so the request has reached the server before we disconnect.
    free(xcb_request_check(connection, sent));
    xcb_disconnect(connection);
}

// Pixels of a pure text colour (within the glyphs' antialiasing) in a rectangle.
int CountColour(const QImage& image, const QRect& area, QRgb colour) {
    int count = 0;
    const QRect clipped = area.intersected(image.rect());
    for (int y = clipped.top(); y <= clipped.bottom(); ++y) {
        for (int x = clipped.left(); x <= clipped.right(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (std::abs(qRed(pixel) - qRed(colour)) < 40 &&
                std::abs(qGreen(pixel) - qGreen(colour)) < 40 &&
                std::abs(qBlue(pixel) - qBlue(colour)) < 40) {
                ++count;
            }
        }
    }
    return count;
}

class QueryE2eTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        ASSERT_TRUE(service_.start(0));
        const QString ini = dir_.filePath(QStringLiteral("softset.ini"));
        ASSERT_TRUE(
            quillo::files::IniFile::WriteKey(ini, "service_host", "service_host", service_.host()));
        ASSERT_TRUE(quillo::files::IniFile::WriteKey(ini, "service_sign", "service_sign",
                                                     "0123456789ABCDEF0123456789ABCDEF"));
        ASSERT_TRUE(
            quillo::files::IniFile::WriteKey(ini, "service_login", "service_login", "13800138000"));
        // The run directory is the executable's own folder.
        binary_ = dir_.filePath(QStringLiteral("quillo"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(QUILLO_BINARY), binary_));
        QFile::setPermissions(binary_, QFile::permissions(binary_) | QFileDevice::ExeOwner);

        StartTray();
    }

    void StartTray() {
        tray_.start(QStringLiteral("trayer"),
                    {QStringLiteral("--edge"), QStringLiteral("bottom"), QStringLiteral("--align"),
                     QStringLiteral("right"), QStringLiteral("--widthtype"),
                     QStringLiteral("request"), QStringLiteral("--height"), QStringLiteral("32"),
                     QStringLiteral("--SetDockType"), QStringLiteral("true")});
        ASSERT_TRUE(tray_.waitForStarted(kToolMs));
        ASSERT_TRUE(WaitFor(TrayPresent));
    }

    // The icon's window, once it sits in the tray (not on the root window).
    QByteArray WaitForTrayIcon() {
        QByteArray icon;
        WaitFor([&] {
            for (const QByteArray& id :
                 Xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                          QStringLiteral("--class"), QStringLiteral("quillo")})
                     .split('\n')) {
                const Geometry g = WindowGeometry(id);
                if (!id.isEmpty() && g.width > 0 && g.width <= 64 && g.height <= 64 &&
                    !ParentIsRoot(id)) {
                    icon = id;
                }
            }
            return !icon.isEmpty();
        });
        return icon;
    }

    void TearDown() override {
        for (QProcess* process : {&quillo_, &tray_}) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(kToolMs);
            }
        }
        service_.stop();
    }

    QByteArray Launch() {
        quillo_.setWorkingDirectory(QDir::tempPath());
        quillo_.setProcessChannelMode(QProcess::ForwardedChannels);
        quillo_.start(binary_, {});
        EXPECT_TRUE(quillo_.waitForStarted(kToolMs));
        QByteArray window;
        EXPECT_TRUE(WaitFor([&] { return !(window = FindQueryWindow()).isEmpty(); }));
        return window;
    }

    bool Ended() {
        return WaitFor([this] { return quillo_.state() == QProcess::NotRunning; }, 60000);
    }

    std::string Dat() const {
        return quillo::files::ReadFileBytes(dir_.filePath(QStringLiteral("dat.dat")));
    }

    QTemporaryDir dir_;
    quillo::demo::DemoService service_;
    QString binary_;
    QProcess tray_;
    QProcess quillo_;
};

TEST_F(QueryE2eTest, PasteQueryCloseThenQuitFromTheTray) {
    const std::vector<std::string> numbers = quillo::demo::DemoNumbers();
    std::string expectedDat;
    QStringList typed;
    for (const std::string& number : numbers) {
        expectedDat += number + "&\r\n";
        typed << QString::fromStdString(number);
    }

    const QByteArray window = Launch();
    ASSERT_FALSE(window.isEmpty());
    const Geometry at = WindowGeometry(window);
    EXPECT_EQ(at.width, 1358);
    EXPECT_EQ(at.height, 671);
    Xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::fromLatin1(window)});

    // Into the paste box, then "查一下".
    const auto click = [&](int x, int y) {
        Xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"),
                 QString::number(at.x + x), QString::number(at.y + y), QStringLiteral("click"),
                 QStringLiteral("1")});
    };
    click(110, 250);
    // One number a line; xdotool types a line break only as the Return key.
    for (const QString& number : typed) {
        Xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("15"), number});
        Xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    }
    click(8 + 104, 589 + 16);

    const QString shot = QStringLiteral(QUILLO_E2E_ARTEFACTS) + QStringLiteral("/query_e2e.png");
    const bool answered = WaitFor([&] { return service_.requests().size() >= numbers.size(); });
    if (!answered) {
        RunTool(QStringLiteral("/usr/bin/import"),
                {QStringLiteral("-window"), QStringLiteral("root"), shot});
    }
    ASSERT_TRUE(answered) << service_.requests().size() << " requests; see " << shot.toStdString();
    ASSERT_TRUE(service_.waitForFinished(numbers.size(), std::chrono::milliseconds(kWaitMs)));
    // The list shows blue (signed for) and red (arrival) rows once the
    // answers are in; the screenshot is kept.
    const QRect list(at.x + 226, at.y + 39, 1125, 581);
    int blue = 0;
    int red = 0;
    const bool coloured = WaitFor([&] {
        RunTool(QStringLiteral("/usr/bin/import"),
                {QStringLiteral("-window"), QStringLiteral("root"), shot});
        const QImage image(shot);
        blue = CountColour(image, list, qRgb(0, 0, 255));
        red = CountColour(image, list, qRgb(255, 0, 0));
        return blue > 20 && red > 20;
    });
    EXPECT_TRUE(coloured) << "blue " << blue << ", red " << red << "; see " << shot.toStdString();
    EXPECT_EQ(Dat(), expectedDat);

    // The close box: saved, exit code 0.
    ASSERT_TRUE(QFile::remove(dir_.filePath(QStringLiteral("dat.dat"))));
    RequestClose(window);
    ASSERT_TRUE(Ended());
    EXPECT_EQ(quillo_.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(quillo_.exitCode(), 0);
    EXPECT_EQ(Dat(), expectedDat);

    // Again, with the numbers loaded. The panel restarts: the icon comes
    // back into the new tray; quit through its menu.
    Launch();
    QByteArray icon = WaitForTrayIcon();
    ASSERT_FALSE(icon.isEmpty());
    tray_.kill();
    tray_.waitForFinished(kToolMs);
    ASSERT_TRUE(WaitFor([] { return !TrayPresent(); }));
    StartTray();
    icon = WaitForTrayIcon();
    ASSERT_FALSE(icon.isEmpty()) << "the icon did not come back into the new tray";
    const auto visibleWindows = [] {
        return Xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                        QStringLiteral("--class"), QStringLiteral("quillo")})
            .split('\n')
            .size();
    };
    const qsizetype before = visibleWindows();
    Xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), QString::fromLatin1(icon),
             QStringLiteral("6"), QStringLiteral("6"), QStringLiteral("click"), QStringLiteral("3")});
    // The menu opens and takes the keyboard: Up selects its last item, "退出软件".
    ASSERT_TRUE(WaitFor([&] { return visibleWindows() > before; }, 30000));
    Xdotool({QStringLiteral("key"), QStringLiteral("Up"), QStringLiteral("Return")});
    ASSERT_TRUE(Ended());
    EXPECT_EQ(quillo_.exitCode(), 0);
    EXPECT_EQ(Dat(), expectedDat);
}

}  // namespace
