// The digest to the team's group chat: a whole run against the loopback
// tracking service sends exactly one message to each robot (loopback fakes of
// both robot APIs, the 钉钉 signature checked with Python's own HMAC), the
// next run with nothing new sends none, and 测试发送 says what a robot said.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "demo_service.h"
#include "demo_trace.h"
#include "fake_robots.h"
#include "files/ini_file.h"
#include "query_window/overview/status_line.h"
#include "query_window/problems/problem_digest.h"
#include "query_window_fixture.h"

namespace quillo::ui {
namespace {

// Works out the expected sign apart from the C++ code: HMAC-SHA256 with the secret as key over
// timestamp, newline and secret, then base64, then URL quoting. Returns an empty string if the
// pipe can't be opened.
std::string PythonDingTalkSign(const std::string& timestamp, const std::string& secret) {
    // The script sits in single quotes so that the shell leaves its double quotes and its \n to
    // Python, which turns the \n into a real newline. The two values arrive as sys.argv[1] and
    // sys.argv[2].
    const std::string command =
        std::string(QUILLO_PYTHON) +
        " -c 'import hmac,hashlib,base64,urllib.parse,sys;t,s=sys.argv[1],sys.argv[2];"
        "print(urllib.parse.quote_plus(base64.b64encode(hmac.new(s.encode(),(t+\"\\n\"+s).encode(),"
        "hashlib.sha256).digest())))' " +
        timestamp + " " + secret;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return {};
    char buffer[256] = {};
    std::string out;
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    // Python's print ends its line, and that line end has to go before the result can equal a bare
    // sign.
    pclose(pipe);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

class ProblemDigestTest : public QueryWindowFixture {
protected:
    // Both services start first because their addresses go into softset.ini, and the settings are
    // written before Open() builds the window. The fake robots are not told wecomKey, which
    // travels only in the address, so a test picks a refused key just by passing another one.
    void StartServices(const std::string& wecomKey) {
        ASSERT_TRUE(service_.start(0));
        FakeRobotsOptions options;
        // This secret must match the robot_dingtalk_secret setting below and the one the test
        // gives to PythonDingTalkSign.
        options.dingtalkSecret = "SECdigest0123";
        options.dingtalkKeyword = "问题件";
        robots_ = std::make_unique<FakeRobots>(options);
        ASSERT_TRUE(robots_->start());
        const QString ini = dir_.filePath(QStringLiteral("softset.ini"));
        ASSERT_TRUE(files::IniFile::WriteKey(ini, "service_host", "service_host", service_.host()));
        ASSERT_TRUE(files::IniFile::WriteKey(ini, "service_sign", "service_sign",
                                             "0123456789ABCDEF0123456789ABCDEF"));
        ASSERT_TRUE(files::IniFile::WriteKey(ini, "service_login", "service_login", "13800138000"));
        ASSERT_TRUE(files::IniFile::WriteKey(ini, "robot_wecom", "robot_wecom",
                                             robots_->WeComUrl(wecomKey)));
        ASSERT_TRUE(files::IniFile::WriteKey(ini, "robot_dingtalk", "robot_dingtalk",
                                             robots_->DingTalkUrl("dingtalk-test-token")));
        ASSERT_TRUE(files::IniFile::WriteKey(ini, "robot_dingtalk_secret", "robot_dingtalk_secret",
                                             "SECdigest0123"));
        Open();
        // Has to follow Open(), since window_ is null until then.
        window_->Batch().SetStartSpacingForTesting(std::chrono::milliseconds(5));
    }

    void RunOnce() {
        // The spy is attached before the click, so the end of even a very short run is counted.
        QSignalSpy ended(window_.get(), &QueryWindow::runEnded);
        Click(window_->StartButton());
        ASSERT_TRUE(QTest::qWaitFor([&] { return ended.count() > 0; }, 120000));
        // Handles events still queued when the run ended before asking whether the digest is idle.
        QCoreApplication::processEvents();
        ASSERT_TRUE(window_->Digest()->WaitIdleForTesting(20000));
        QCoreApplication::processEvents();
    }

    // The fixture's TearDown waits for the workers and destroys the window before these members
    // go, so both services outlive their users.
    demo::DemoService service_;
    std::unique_ptr<FakeRobots> robots_;
};

TEST_F(ProblemDigestTest, ARunSendsOneDigestToEachRobotAndTheNextNothingNew) {
    StartServices("wecom-test-key");
    QStringList numbers;
    for (const std::string& number : demo::DemoNumbers()) numbers << QString::fromStdString(number);
    Paste(numbers.join(QStringLiteral("\n")));
    RunOnce();

    const auto exceptions = window_->Digest()->CurrentExceptions();
    // With no exceptions the loop over their numbers below would check nothing.
    ASSERT_FALSE(exceptions.empty());
    auto requests = robots_->requests();
    ASSERT_EQ(requests.size(), 2u);
    // The two messages may arrive in either order, so the path tells them apart: if requests[0]
    // went to /robot/send, it is the 钉钉 one and requests[1] the other.
    const FakeRobotRequest& wecom = requests[0].path == "/robot/send" ? requests[1] : requests[0];
    const FakeRobotRequest& dingtalk = requests[0].path == "/robot/send" ? requests[0] : requests[1];
    EXPECT_EQ(wecom.errcode, 0);
    EXPECT_EQ(dingtalk.errcode, 0);
    // Signs the timestamp that was received, so the check doesn't depend on the clock.
    EXPECT_EQ(dingtalk.sign, PythonDingTalkSign(dingtalk.timestamp, "SECdigest0123"));
    const std::string content = nlohmann::json::parse(wecom.body)["markdown"]["content"];
    // size() counts UTF-8 bytes, not characters: a Chinese character takes three.
    EXPECT_LE(content.size(), 4096u);
    EXPECT_NE(content.find("Quillo问题件：新增" + std::to_string(exceptions.size()) + "单"),
              std::string::npos)
        << content;
    for (const auto& entry : exceptions) {
        EXPECT_NE(content.find(entry.number), std::string::npos) << entry.number;
    }
    EXPECT_EQ(nlohmann::json::parse(dingtalk.body)["markdown"]["text"], content);

    // The status line says when the list was last queried.
    EXPECT_TRUE(window_->Status()->LastQueried()->isVisibleTo(window_.get()));
    EXPECT_TRUE(window_->Status()->LastQueried()->text().startsWith(QStringLiteral("上次查询 ")));

    // Nothing new: no message at all.
    RunOnce();
    // The fake keeps counting across runs, so a total still at 2 means the second run sent
    // nothing.
    EXPECT_EQ(robots_->requests().size(), 2u);
}

TEST_F(ProblemDigestTest, AWrongKeyIsSaidOnceAndTheTestButtonSaysWhatEachRobotAnswered) {
    StartServices("not-the-key");
    QStringList numbers;
    for (const std::string& number : demo::DemoNumbers()) numbers << QString::fromStdString(number);
    Paste(numbers.join(QStringLiteral("\n")));
    const std::size_t before = notices_.size();
    window_->Digest()->RunEnded();  // a digest with whatever the list holds: nothing yet
    ASSERT_TRUE(window_->Digest()->WaitIdleForTesting(20000));
    EXPECT_TRUE(robots_->requests().empty());

    RunOnce();
    int said = 0;
    for (std::size_t i = before; i < notices_.size(); ++i) {
        // Notice texts are GBK, so the words searched for must be converted too.
        if (notices_[i].text.find(Gbk("key不对")) != std::string::npos) ++said;
        // Neither the key nor the address is ever in a notice.
        EXPECT_EQ(notices_[i].text.find("not-the-key"), std::string::npos);
        EXPECT_EQ(notices_[i].text.find("127.0.0.1"), std::string::npos);
    }
    // Shows there was something to report, so the single notice comes from a digest that was
    // really due.
    ASSERT_FALSE(window_->Digest()->CurrentExceptions().empty());
    EXPECT_EQ(said, 1);

    QStringList answers;
    QObject::connect(window_->Digest(), &ProblemDigest::robotAnswered,
            [&answers](const QString& text) { answers << text; });
    Click(window_->Digest()->TestButton());
    // One answer is expected from each robot, in no fixed order, hence the searches below instead
    // of indexes.
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers.size() == 2; }, 20000));
    EXPECT_TRUE(answers.contains(QStringLiteral("钉钉机器人：已发送"))) << answers.join(u'|').toStdString();
    EXPECT_TRUE(std::any_of(answers.begin(), answers.end(), [](const QString& a) {
        return a.startsWith(QStringLiteral("企业微信机器人：key不对"));
    }));
    // The fields show dots, not the key.
    EXPECT_EQ(window_->Digest()->WeComField()->echoMode(), QLineEdit::Password);
}

}  // namespace
}  // namespace quillo::ui
