// The group robots: the signing pieces against published vectors, address
// checks and masking, answers, digests, and the sender against loopback fakes
// of both robot APIs.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/request_signing.h"
#include "engine/robots/group_robot.h"
#include "engine/robots/robot_digest.h"
#include "engine/robots/robot_sender.h"
#include "fake_robots.h"
#include "text/gbk_text.h"

namespace quillo::engine {
namespace {

using text::Gbk;
using namespace std::chrono_literals;

// Writes two lowercase digits per byte, high half first, so a raw digest can be compared with the
// hex text in which test vectors are printed.
std::string Hex(const std::string& bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (const char c : bytes) {
        // The cast keeps the index in 0 to 15. Byte 0xba is 186: 186 >> 4 is 11, 'b', and 186 & 15
        // is 10, 'a'. Where char is signed, the same byte unconverted is negative and its shift
        // would index before the table.
        out += kDigits[static_cast<unsigned char>(c) >> 4];
        out += kDigits[static_cast<unsigned char>(c) & 15];
    }
    return out;
}

// A message of 55 bytes is the longest that pads within one 64-byte block (55 + 1 marker byte + 8
// length bytes), which is why 56 is the length tried below.
TEST(RobotSigningTest, Sha256AndHmacMatchPublishedVectors) {
    EXPECT_EQ(Hex(Sha256("")),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(Hex(Sha256("abc")),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // 56 bytes: the length no longer fits the block, padding takes a second one.
    EXPECT_EQ(Hex(Sha256(std::string(56, 'a'))),
              "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a");
    // 1000000 bytes are exactly 15625 blocks of 64, so the padding forms a block of its own after
    // a long run of full ones.
    EXPECT_EQ(Hex(Sha256(std::string(1000000, 'a'))),
              "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
    // RFC 4231 cases 2 and 6 (a key longer than the block is hashed first).
    EXPECT_EQ(Hex(HmacSha256("Jefe", "what do ya want for nothing?")),
              "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
    EXPECT_EQ(Hex(HmacSha256(std::string(131, '\xaa'),
                             "Test Using Larger Than Block-Size Key - Hash Key First")),
              "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54");
}

// The secret is both the HMAC key and, after the timestamp and a newline, the end of the signed
// text. The 32-byte digest becomes 44 Base64 characters, and this vector holds both a '+' and the
// closing '=', so it also proves the escaping to %2B and %3D; a bare '+' in a query is commonly
// read as a space.
TEST(RobotSigningTest, DingTalkSignIsUrlEncodedBase64OfHmacOverTimestampAndSecret) {
    // Worked out with Python's hmac, base64 and urllib.parse.quote_plus.
    EXPECT_EQ(DingTalkSign(1577262236757, "SEC1234567890abcdef"),
              "f7qQ1A8KagEZ45y1gasTtKsEq5ERTeDXP9T%2BWkIqzDk%3D");
}

TEST(GroupRobotTest, AddressesUsableOrToldWhy) {
    struct Case {
        RobotKind kind;
        std::string address;
        // True when RobotAddressProblem has nothing to say, that is, returns an empty text.
        bool usable;
        // The full URL expected from RobotWebhook; empty for an address that is refused.
        std::string webhook;
    };
    // An address is either a whole URL, kept as it is, or a bare key or token, which is put behind
    // the service's own URL. Plain http passes for the loopback address only, which the fakes
    // need. A URL must carry the parameter of its own kind: key for WeCom, access_token for
    // DingTalk. A bare token with '&' is refused, since it would add parameters of its own to the
    // query.
    const std::vector<Case> cases = {
        {RobotKind::WeCom, "https://qyapi.weixin.qq.com/cgi-bin/webhook/send?key=693a91f6-7x", true,
         "https://qyapi.weixin.qq.com/cgi-bin/webhook/send?key=693a91f6-7x"},
        {RobotKind::WeCom, "693a91f6-7xxx", true,
         "https://qyapi.weixin.qq.com/cgi-bin/webhook/send?key=693a91f6-7xxx"},
        {RobotKind::DingTalk, "abc123", true, "https://oapi.dingtalk.com/robot/send?access_token=abc123"},
        {RobotKind::DingTalk, "https://oapi.dingtalk.com/robot/send?access_token=abc123", true,
         "https://oapi.dingtalk.com/robot/send?access_token=abc123"},
        {RobotKind::WeCom, "http://127.0.0.1:8080/cgi-bin/webhook/send?key=k", true,
         "http://127.0.0.1:8080/cgi-bin/webhook/send?key=k"},
        // A key in clear over the network.
        {RobotKind::WeCom, "http://qyapi.weixin.qq.com/cgi-bin/webhook/send?key=k", false, ""},
        {RobotKind::WeCom, "https://qyapi.weixin.qq.com/cgi-bin/webhook/send", false, ""},
        {RobotKind::DingTalk, "https://oapi.dingtalk.com/robot/send?key=abc", false, ""},
        {RobotKind::WeCom, "key with space", false, ""},
        {RobotKind::WeCom, "ftp://host/?key=1", false, ""},
        {RobotKind::WeCom, "", false, ""},
        {RobotKind::DingTalk, "abc&timestamp=1", false, ""},
    };
    for (const Case& c : cases) {
        const GroupRobot robot{c.kind, c.address, {}};
        // Both functions are asked about the same robot, so the check and the URL builder cannot
        // come to disagree about which addresses are usable.
        EXPECT_EQ(RobotAddressProblem(robot).empty(), c.usable) << c.address;
        EXPECT_EQ(RobotWebhook(robot), c.webhook) << c.address;
    }
}

// Only the values of key, access_token and sign are replaced; the timestamp stays readable. A bare
// key has no parameter name to go by, so the whole text is masked.
TEST(GroupRobotTest, MaskedAddressShowsNoKeyTokenOrSignature) {
    EXPECT_EQ(MaskedRobotAddress("https://qyapi.weixin.qq.com/cgi-bin/webhook/send?key=693a-91f6"),
              "https://qyapi.weixin.qq.com/cgi-bin/webhook/send?key=****");
    EXPECT_EQ(MaskedRobotAddress(
                  "https://oapi.dingtalk.com/robot/send?access_token=abc&timestamp=15&sign=x%2By"),
              "https://oapi.dingtalk.com/robot/send?access_token=****&timestamp=15&sign=****");
    EXPECT_EQ(MaskedRobotAddress("693a91f6"), "****");
}

TEST(GroupRobotTest, RequestsCarryMarkdownWithinTheLimitAndTheSignature) {
    const GroupRobot wecom{RobotKind::WeCom, "k1", {}};
    std::string markdown;
    // Each line takes 17 to 19 bytes in UTF-8, 7490 bytes for all 400, but only 5490 in GBK. The
    // limit is checked on the UTF-8 text, so a cut measured on the GBK input would come out too
    // long.
    for (int i = 0; i < 400; ++i) markdown += Gbk("第") + std::to_string(i) + Gbk("行问题件\n");
    const RobotRequest a = BuildRobotRequest(wecom, Gbk("问题件"), markdown, 1);
    const auto body = nlohmann::json::parse(a.body);
    EXPECT_EQ(body["msgtype"], "markdown");
    const std::string content = body["markdown"]["content"];
    EXPECT_LE(content.size(), kRobotMessageBytes);
    // The lower bound allows a loss of about two lines at the cut, and fails if far more than
    // necessary, or the whole text, is dropped.
    EXPECT_GT(content.size(), kRobotMessageBytes - 40);
    // The Chinese characters here take three bytes each, so a cut at an arbitrary byte could leave
    // part of one at the end.
    EXPECT_TRUE(text::IsValidUtf8(content));

    // Same secret and timestamp as in the signing test above, so the sign in the URL must be the
    // same string.
    const GroupRobot signedRobot{RobotKind::DingTalk, "tok", "SEC1234567890abcdef"};
    const RobotRequest d = BuildRobotRequest(signedRobot, Gbk("问题件"), Gbk("内容"), 1577262236757);
    EXPECT_EQ(d.url,
              "https://oapi.dingtalk.com/robot/send?access_token=tok&timestamp=1577262236757"
              "&sign=f7qQ1A8KagEZ45y1gasTtKsEq5ERTeDXP9T%2BWkIqzDk%3D");
    const auto dingBody = nlohmann::json::parse(d.body);
    // The title and text went in as GBK; the literals here are UTF-8, so equality shows that the
    // body was converted.
    EXPECT_EQ(dingBody["markdown"]["title"], "问题件");
    EXPECT_EQ(dingBody["markdown"]["text"], "内容");
    // Unsigned: no timestamp, no sign.
    EXPECT_EQ(BuildRobotRequest({RobotKind::DingTalk, "tok", {}}, "t", "x", 5).url,
              "https://oapi.dingtalk.com/robot/send?access_token=tok");
}

// The errcode decides the outcome, except for DingTalk's 310000, which covers three refusals told
// apart by errmsg. An empty body, a body that is not JSON and one without errcode all read as
// NoAnswer, even when errmsg says ok.
TEST(GroupRobotTest, AnswersReadByCode) {
    struct Case {
        RobotKind kind;
        std::string body;
        RobotOutcome outcome;
    };
    const std::vector<Case> cases = {
        {RobotKind::WeCom, R"({"errcode":0,"errmsg":"ok"})", RobotOutcome::Sent},
        {RobotKind::WeCom, R"({"errcode":93000,"errmsg":"invalid webhook url"})", RobotOutcome::WrongKey},
        {RobotKind::WeCom, R"({"errcode":45009,"errmsg":"api freq out of limit"})", RobotOutcome::TooFrequent},
        {RobotKind::WeCom, R"({"errcode":40058,"errmsg":"too long"})", RobotOutcome::OtherError},
        {RobotKind::DingTalk, R"({"errcode":0,"errmsg":"ok"})", RobotOutcome::Sent},
        {RobotKind::DingTalk, R"({"errcode":310000,"errmsg":"keywords not in content"})", RobotOutcome::KeywordMissing},
        {RobotKind::DingTalk, R"({"errcode":310000,"errmsg":"sign not match"})", RobotOutcome::SignMismatch},
        {RobotKind::DingTalk, R"({"errcode":310000,"errmsg":"ip X not in whitelist"})", RobotOutcome::IpRefused},
        {RobotKind::DingTalk, R"({"errcode":300001,"errmsg":"token is not exist"})", RobotOutcome::WrongKey},
        {RobotKind::DingTalk, R"({"errcode":130101,"errmsg":"send too fast"})", RobotOutcome::TooFrequent},
        {RobotKind::DingTalk, "", RobotOutcome::NoAnswer},
        {RobotKind::DingTalk, "<html>502</html>", RobotOutcome::NoAnswer},
        {RobotKind::WeCom, R"({"errmsg":"ok"})", RobotOutcome::NoAnswer},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReadRobotAnswer(c.kind, c.body).outcome, c.outcome) << c.body;
    }
    // Index 1 is the 93000 answer; a case added before it in the table would change what is
    // checked here.
    const RobotAnswer wrong = ReadRobotAnswer(RobotKind::WeCom, cases[1].body);
    EXPECT_EQ(RobotAnswerText(RobotKind::WeCom, wrong),
              Gbk("企业微信机器人：key不对，或机器人已被移出群（errcode 93000：invalid webhook url）"));
}

TEST(RobotDigestTest, SectionsFitOneMessageAndCountWhatWasLeftOut) {
    // A section without lines adds nothing, and a digest without any lines is an empty text rather
    // than a lone heading.
    EXPECT_EQ(DigestMarkdown(Gbk("问题件"), {{Gbk("揽收超时"), {}}}), "");

    DigestSection pickup{Gbk("揽收超时"), {}};
    DigestSection returned{Gbk("退回"), {}};
    for (int i = 0; i < 200; ++i) {
        // The scan text carries markdown, a tag and a newline on purpose: unfiltered, they would
        // format the message or break the line in two.
        pickup.lines.push_back({"SF" + std::to_string(1000000000 + i), Gbk("张三"), Gbk("顺丰速运"),
                                Gbk("2024-03-10 08:00:00 快件已下单**<b>\n"), Gbk("30小时")});
    }
    returned.lines.push_back({"YT1", "", Gbk("圆通"), Gbk("退回"), Gbk("2天")});
    // The output order is not the field order: the duration, led by 已, comes before the scan text.
    // The empty second field is left out together with its separator.
    const std::string small = DigestMarkdown(Gbk("问题件 新增"), {returned});
    EXPECT_EQ(text::GbkToUtf8(small), "### 问题件 新增\n**退回 1单**\n> YT1 · 圆通 · 已2天 · 退回\n");

    const std::string big = DigestMarkdown(Gbk("问题件"), {pickup, returned});
    const std::string utf8 = text::GbkToUtf8(big);
    EXPECT_LE(utf8.size(), kRobotMessageBytes);
    // Each line one line, no markdown of its own from the scan text.
    EXPECT_EQ(utf8.find("<b>"), std::string::npos);
    int shown = 0;
    // The heading comes first, so each listed line follows a newline and is counted once. The ++at
    // moves past the match just found; without it the search would find the same place for ever.
    for (std::size_t at = 0; (at = utf8.find("\n> ", at)) != std::string::npos; ++at) ++shown;
    // 200 pickup lines and 1 returned line make 201. With 30 shown, for example, the tail must say
    // 171.
    const std::string tail = "……另有" + std::to_string(201 - shown) + "单未列出";
    EXPECT_NE(utf8.find(tail), std::string::npos) << utf8;
    // Without this, a digest that lists nothing and reports all 201 as left out would pass.
    EXPECT_GT(shown, 20);
}

// Computes the 钉钉 signature with Python's standard library, the algorithm
// as the robot's documentation gives it, to check what went on the wire.
std::string PythonDingTalkSign(const std::string& timestamp, const std::string& secret) {
    // The timestamp and secret become sys.argv[1] and sys.argv[2]. They are not quoted for the
    // shell, so they must be plain letters and digits. The doubly escaped newline reaches Python
    // as \n and becomes the line break between the two in the signed text.
    const std::string command =
        "python3 -c 'import hmac,hashlib,base64,urllib.parse,sys;"
        "t,s=sys.argv[1],sys.argv[2];"
        "print(urllib.parse.quote_plus(base64.b64encode(hmac.new(s.encode(),(t+\"\\n\"+s).encode(),"
        "hashlib.sha256).digest())))' " +
        timestamp + " " + secret;
    // If the command cannot run, the result is empty and the caller's comparison with a real
    // signature fails.
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return {};
    char buffer[256] = {};
    std::string out;
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    pclose(pipe);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

// Gives each test its own running fakes and an empty report list. The tests create their
// RobotSender as a local, so it is destroyed before the fakes and the list that its reporter
// writes to.
class RobotSenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        FakeRobotsOptions options;
        options.dingtalkSecret = "SECfake0123456789";
        // Left in UTF-8, unlike the message texts passed to Send, because the fake compares it
        // with what arrives on the wire.
        options.dingtalkKeyword = "问题件";
        fakes_ = std::make_unique<FakeRobots>(options);
        // A fatal failure in SetUp keeps the test body from running against fakes that did not
        // start.
        ASSERT_TRUE(fakes_->start());
    }

    std::vector<RobotReport> Reports() {
        // The copy is made under the lock, so a test can go through it while the reporter may
        // still be adding to the original.
        std::lock_guard lock(mutex_);
        return reports_;
    }
    RobotSender::Reporter Reporter() {
        return [this](const RobotReport& report) {
            std::lock_guard lock(mutex_);
            reports_.push_back(report);
        };
    }

    std::unique_ptr<FakeRobots> fakes_;
    std::mutex mutex_;
    std::vector<RobotReport> reports_;
};

TEST_F(RobotSenderTest, BothRobotsGetTheMessageSignedAsDocumented) {
    RobotSender sender(Reporter());
    const GroupRobot wecom{RobotKind::WeCom, fakes_->WeComUrl("wecom-test-key"), {}};
    const GroupRobot dingtalk{RobotKind::DingTalk, fakes_->DingTalkUrl("dingtalk-test-token"),
                              "SECfake0123456789"};
    sender.Send(wecom, Gbk("Quillo问题件"), Gbk("### 问题件\n> SF1 顺丰"), true);
    sender.Send(dingtalk, Gbk("Quillo问题件"), Gbk("### 问题件\n> SF1 顺丰"), true);
    // Requests and reports are complete only once the sender is idle, so every check on them comes
    // after this wait.
    ASSERT_TRUE(sender.WaitIdle(20s));

    const auto requests = fakes_->requests();
    ASSERT_EQ(requests.size(), 2u);
    for (const FakeRobotRequest& r : requests) EXPECT_EQ(r.errcode, 0) << r.target;
    EXPECT_EQ(requests[0].path, "/cgi-bin/webhook/send");
    EXPECT_EQ(requests[0].contentType.rfind("application/json", 0), 0u);
    EXPECT_EQ(nlohmann::json::parse(requests[0].body)["markdown"]["content"],
              "### 问题件\n> SF1 顺丰");
    EXPECT_EQ(requests[1].path, "/robot/send");
    ASSERT_FALSE(requests[1].timestamp.empty());
    // The sender picks the timestamp itself, so the expected signature is worked out from the one
    // that arrived, by code independent of DingTalkSign.
    EXPECT_EQ(requests[1].sign, PythonDingTalkSign(requests[1].timestamp, "SECfake0123456789"));

    const auto reports = Reports();
    ASSERT_EQ(reports.size(), 2u);  // test sends are always answered
    for (const RobotReport& report : reports) {
        EXPECT_EQ(report.answer.outcome, RobotOutcome::Sent);
        // The report text must give away neither the key nor the webhook's host.
        EXPECT_EQ(report.text.find("test-key"), std::string::npos);
        EXPECT_EQ(report.text.find("127.0.0.1"), std::string::npos);
    }
}

TEST_F(RobotSenderTest, AWrongKeyOrSecretOrMissingKeywordIsSaidOnce) {
    RobotSender sender(Reporter());
    const GroupRobot wrongKey{RobotKind::WeCom, fakes_->WeComUrl("not-the-key"), {}};
    const GroupRobot wrongSecret{RobotKind::DingTalk, fakes_->DingTalkUrl("dingtalk-test-token"),
                                 "SECwrong"};
    const GroupRobot noKeyword{RobotKind::DingTalk, fakes_->DingTalkUrl("dingtalk-test-token"),
                               "SECfake0123456789"};
    // Three runs of two sends make six requests but two reports: a repeated failure is still sent
    // each time, yet told only the first time.
    for (int run = 0; run < 3; ++run) {
        sender.Send(wrongKey, Gbk("Quillo"), Gbk("问题件 1单"));
        sender.Send(wrongSecret, Gbk("Quillo"), Gbk("问题件 1单"));
    }
    ASSERT_TRUE(sender.WaitIdle(20s));
    auto reports = Reports();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].answer.outcome, RobotOutcome::WrongKey);
    EXPECT_EQ(reports[0].answer.errcode, 93000);
    EXPECT_EQ(reports[1].answer.outcome, RobotOutcome::SignMismatch);
    EXPECT_EQ(fakes_->requests().size(), 6u);

    // The secret is right here, so the fake's signature check passes and the missing 问题件 is what
    // it refuses. Two sends add one report, the third in all.
    sender.Send(noKeyword, "Quillo", "daily");
    sender.Send(noKeyword, "Quillo", "daily");
    ASSERT_TRUE(sender.WaitIdle(20s));
    reports = Reports();
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[2].answer.outcome, RobotOutcome::KeywordMissing);
}

TEST_F(RobotSenderTest, TheTwentyFirstMessageInAMinuteIsNeverSent) {
    std::atomic<int> minutes{0};
    const auto start = std::chrono::steady_clock::now();
    // The sender's minute stands still until the test moves it, so all 21 sends fall into the same
    // one however long they take. The counter is atomic because the clock may be read from another
    // thread.
    RobotSender sender(Reporter(), [&] { return start + std::chrono::minutes(minutes.load()); });
    const GroupRobot wecom{RobotKind::WeCom, fakes_->WeComUrl("wecom-test-key"), {}};
    for (int i = 0; i < 21; ++i) sender.Send(wecom, "Quillo", Gbk("问题件 ") + std::to_string(i));
    ASSERT_TRUE(sender.WaitIdle(30s));
    // The 21st message is held back by the sender itself: the fake sees 20 requests, and the one
    // report says NotSent.
    EXPECT_EQ(fakes_->requests().size(), 20u);
    auto reports = Reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].answer.outcome, RobotOutcome::NotSent);

    // A minute on, the robot takes messages again; the fake's own count of
    // the last minute would refuse it, so it says so.
    minutes = 1;
    sender.Send(wecom, "Quillo", Gbk("问题件 again"));
    ASSERT_TRUE(sender.WaitIdle(20s));
    const auto requests = fakes_->requests();
    ASSERT_EQ(requests.size(), 21u);
    // The refusal comes from the fake, which proves that the message did leave the sender: 20
    // requests before, 21 now.
    EXPECT_EQ(requests.back().errcode, 45009);
    reports = Reports();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[1].answer.outcome, RobotOutcome::TooFrequent);
}

// A robot that takes the connection and never answers holds nobody: Send
// returns, and the sender goes without waiting for the request.
TEST(RobotSenderHangTest, ARobotThatNeverAnswersBlocksNothing) {
    // Nothing ever calls accept. The system completes connections from the listen queue, so the
    // client connects and then waits for an answer that does not come.
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    socklen_t length = sizeof address;
    // The port was left at zero, so bind picked a free one; it has to be read back before the URL
    // can be built.
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) +
                            "/cgi-bin/webhook/send?key=k";
    std::atomic<int> reported{0};
    {
        RobotSender sender([&](const RobotReport&) { ++reported; });
        sender.Send({RobotKind::WeCom, url, {}}, "Quillo", "x");
        // Running out of time here shows that the request is still open when the sender is
        // destroyed at the end of the block.
        EXPECT_FALSE(sender.WaitIdle(300ms));
    }
    EXPECT_EQ(reported.load(), 0);
    // The listener is closed only after the sender is gone; closing it earlier could end the
    // pending connection and turn the silence into a failed request.
    close(listener);
}

}  // namespace
}  // namespace quillo::engine
