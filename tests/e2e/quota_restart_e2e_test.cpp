// A day of 300 numbers on 快递100 and on 快递鸟 with the real quillo binary
// on Xvfb, restarted twice, against the loopback service's wires of both
// (which count every query they answer): the per-number rules hold across
// the restarts, so the day costs one query per number, plus one for each
// number added between the starts. The ledger's own count of the day
// (ledger.dat) matches what the service counted.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <xcb/xcb.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <ctime>
#include <functional>
#include <string>

#include "courier_wires.h"
#include "demo_service.h"
#include "files/file_bytes.h"
#include "files/ini_file.h"
#include "x11_test_support.h"

namespace {

constexpr int kToolMs = 30000;
constexpr int kRunMs = 240000;

using quillo::x11_test::Xdotool;

bool WaitFor(const std::function<bool()>& ready, int milliseconds) {
    return QTest::qWaitFor(ready, milliseconds);
}

QByteArray FindQueryWindow() {
    const QList<QByteArray> ids = Xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                           QStringLiteral("--name"), QStringLiteral("v1\\.1$")})
                                      .split('\n');
    return ids.isEmpty() ? QByteArray() : ids.first().trimmed();
}

// What a window manager's close box sends: WM_DELETE_WINDOW.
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
    free(xcb_request_check(connection, sent));
    xcb_disconnect(connection);
}

std::string Today() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char day[16];
    std::strftime(day, sizeof day, "%Y-%m-%d", &local);
    return day;
}

struct Service {
    const char* kind;   // [service_kind]
    const char* state;  // the four digits the demo service answers the numbers with
};

class QuotaRestartE2eTest : public ::testing::TestWithParam<Service> {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        ASSERT_TRUE(service_.start(0));
        const auto write = [this](const char* key, const std::string& value) {
            ASSERT_TRUE(quillo::files::IniFile::WriteKey(
                dir_.filePath(QStringLiteral("softset.ini")), key, key, value));
        };
        write("service_kind", GetParam().kind);
        write("k100_customer", quillo::demo::kK100Customer);
        write("k100_key", quillo::demo::kK100Key);
        write("k100_url", service_.k100QueryUrl());
        write("k100_auto_url", service_.k100AutoUrl());
        write("kdn_id", quillo::demo::kKdnId);
        write("kdn_key", quillo::demo::kKdnKey);
        write("kdn_url", service_.kdnUrl());
        // Auto-query on: it resumes at every start (its round is an hour).
        write("zdcx", "1");
        write("zdcxsj", "60");
        for (int i = 0; i < 300; ++i) AddNumber(i);
        binary_ = dir_.filePath(QStringLiteral("quillo"));
        // QUILLO_E2E_BINARY measures another build of the program the same way.
        const QString program = qEnvironmentVariableIsSet("QUILLO_E2E_BINARY")
                                    ? qEnvironmentVariable("QUILLO_E2E_BINARY")
                                    : QStringLiteral(QUILLO_BINARY);
        ASSERT_TRUE(QFile::copy(program, binary_));
        QFile::setPermissions(binary_, QFile::permissions(binary_) | QFileDevice::ExeOwner);
    }
    void TearDown() override {
        if (quillo_.state() != QProcess::NotRunning) {
            quillo_.kill();
            quillo_.waitForFinished(kToolMs);
        }
        service_.stop();
    }

    // Appends one number to dat.dat (the program is not running).
    void AddNumber(int i) {
        char number[32];
        std::snprintf(number, sizeof number, "QL%s%06d", GetParam().state, i);
        QFile dat(dir_.filePath(QStringLiteral("dat.dat")));
        ASSERT_TRUE(dat.open(QIODevice::Append));
        dat.write(QByteArray(number) + "&\r\n");
    }

    // Starts the program, presses F5 (查一下) and waits until the service
    // has answered `queries` queries in all and the run has had time to
    // end; then closes the program as the close box does.
    void StartRunAndClose(int queries) {
        quillo_.setWorkingDirectory(QDir::tempPath());
        quillo_.setProcessChannelMode(QProcess::ForwardedChannels);
        quillo_.start(binary_, {});
        ASSERT_TRUE(quillo_.waitForStarted(kToolMs));
        QByteArray window;
        ASSERT_TRUE(WaitFor([&] { return !(window = FindQueryWindow()).isEmpty(); }, kToolMs));
        // The list is in place when the window shows; the key starts the run.
        QTest::qWait(1500);
        // Pressed again should the first press land before the window takes keys
        // (a second run asks nothing the first one asked).
        const int before = service_.courierQueries();
        for (int press = 0; press < 3; ++press) {
            Xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"),
                     QString::fromLatin1(window)});
            Xdotool({QStringLiteral("key"), QStringLiteral("F5")});
            if (WaitFor([&] { return service_.courierQueries() > before; }, 15000)) break;
        }
        ASSERT_TRUE(WaitFor([&] { return service_.courierQueries() >= queries; }, kRunMs))
            << service_.courierQueries() << " of " << queries;
        // Then until no query has come for three seconds: a number more than
        // the rules allow would show here.
        for (int last = -1; last != service_.courierQueries();) {
            last = service_.courierQueries();
            QTest::qWait(3000);
        }
        RequestClose(window);
        ASSERT_TRUE(WaitFor([this] { return quillo_.state() == QProcess::NotRunning; }, kRunMs));
        EXPECT_EQ(quillo_.exitCode(), 0);
    }

    // The ledger's count of today's calls, as ledger.dat holds it.
    int LedgerToday() const {
        const std::string ledger =
            quillo::files::ReadFileBytes(dir_.filePath(QStringLiteral("ledger.dat")));
        const std::string line =
            std::string("day\t") + GetParam().kind + "\t" + Today() + "\t";
        const std::size_t at = ledger.find(line);
        return at == std::string::npos ? -1 : std::atoi(ledger.c_str() + at + line.size());
    }

    QTemporaryDir dir_;
    quillo::demo::DemoService service_;
    QString binary_;
    QProcess quillo_;
};

TEST_P(QuotaRestartE2eTest, ADayWithTwoRestartsCostsWhatTheRulesAllow) {
    StartRunAndClose(300);
    EXPECT_EQ(service_.courierQueries(), 300);
    EXPECT_EQ(LedgerToday(), 300);
    struct stat info {};
    EXPECT_EQ(::stat(dir_.filePath(QStringLiteral("ledger.dat")).toLocal8Bit().constData(), &info),
              0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // Restarted: the 300 were asked minutes ago and are not asked again;
    // the one number added meanwhile is.
    AddNumber(300);
    StartRunAndClose(301);
    EXPECT_EQ(service_.courierQueries(), 301);
    AddNumber(301);
    StartRunAndClose(302);
    EXPECT_EQ(service_.courierQueries(), 302);
    EXPECT_EQ(service_.courierRapidRepeats(), 0);
    EXPECT_EQ(LedgerToday(), service_.courierQueries());
    std::printf("%s: 300 numbers (+2 added), two restarts: %d queries; ledger counted %d\n",
                GetParam().kind, service_.courierQueries(), LedgerToday());
}

INSTANTIATE_TEST_SUITE_P(Services, QuotaRestartE2eTest,
                         ::testing::Values(Service{"kuaidi100", "1002"}, Service{"kdniao", "0002"}),
                         [](const auto& info) { return std::string(info.param.kind); });

}  // namespace
