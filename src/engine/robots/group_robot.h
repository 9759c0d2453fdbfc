// The two group-chat robots a team can have Quillo write to: a 企业微信 group
// robot (a webhook address holding its key) and a 钉钉 custom robot (a
// webhook address holding its access token, and the 加签 secret). Building
// one message's request and reading the robot's answer, with no state and no
// network: robot_sender.h sends.
//
// Texts handed in and out are GBK like every engine text; what goes on the
// wire is UTF-8 JSON. A robot's key, token and secret are never part of a text
// this file returns for showing: MaskedRobotAddress is the address as it may
// be shown.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quillo::engine {

enum class RobotKind {
    WeCom,     // 企业微信 group robot
    DingTalk,  // 钉钉 custom robot
};

// A robot as the settings panel keeps it. `address` is the webhook address as
// the chat shows it, or only its key (企业微信) or access token (钉钉);
// `secret` is the 钉钉 加签 secret ("SEC…"), empty when the robot is not
// signed. A robot with an empty address is not set.
struct GroupRobot {
    RobotKind kind = RobotKind::WeCom;
    std::string address;
    std::string secret;
    bool IsSet() const { return !address.empty(); }
};

// The robots' own documented addresses, used when only a key or token is given.
inline constexpr std::string_view kWeComWebhook = "https://qyapi.weixin.qq.com/cgi-bin/webhook/send";
inline constexpr std::string_view kDingTalkWebhook = "https://oapi.dingtalk.com/robot/send";

// At most this many bytes of UTF-8 markdown a message (企业微信's limit; 钉钉
// takes more, the same cap keeps one digest the same on both).
inline constexpr std::size_t kRobotMessageBytes = 4096;
// Both robots take at most 20 messages a minute.
inline constexpr int kRobotMessagesPerMinute = 20;

// Why an address cannot be used; empty when it can. GBK.
std::string RobotAddressProblem(const GroupRobot& robot);

// The address a message goes to, without the 钉钉 signature: the full webhook
// address, built from a bare key or token when only that was given. Empty
// when RobotAddressProblem is not empty.
std::string RobotWebhook(const GroupRobot& robot);

// The address with the key, token, timestamp and signature shown as "****",
// for any text a person or a file may see.
std::string MaskedRobotAddress(std::string_view address);

// The 钉钉 加签 signature of `timestampMs`: base64 of HMAC-SHA256 over
// "timestamp\nsecret" keyed by the secret, URL-encoded.
std::string DingTalkSign(std::int64_t timestampMs, std::string_view secret);

struct RobotRequest {
    std::string url;   // carries the key or token: never shown, never logged
    std::string body;  // UTF-8 JSON
};

// The request for one markdown message. `title` (GBK) is the 钉钉 message's
// title (the chat list's preview); `markdown` (GBK) is cut to
// kRobotMessageBytes of UTF-8 at a line end. `nowMs` is the signing time (ms
// since 1970). An unusable address gives an empty url.
RobotRequest BuildRobotRequest(const GroupRobot& robot, std::string_view title,
                               std::string_view markdown, std::int64_t nowMs);

// What a robot said to one message.
enum class RobotOutcome {
    Sent,
    WrongKey,        // key or access token unknown, the robot removed from its group
    TooFrequent,     // the robot's own limit (20 a minute)
    KeywordMissing,  // 钉钉: the message lacks the robot's security keyword
    SignMismatch,    // 钉钉: 加签 secret wrong (or the clock far off)
    IpRefused,       // 钉钉: the computer's address is not on the robot's list
    OtherError,      // any other errcode
    NoAnswer,        // no connection, time-out, not JSON
    NotSent,         // refused here: unusable address, or 20 already this minute
};

struct RobotAnswer {
    RobotOutcome outcome = RobotOutcome::NoAnswer;
    long errcode = 0;
    std::string errmsg;  // GBK, the robot's own words
};

// Reads a robot's answer body (UTF-8 JSON {"errcode":…,"errmsg":…}).
RobotAnswer ReadRobotAnswer(RobotKind kind, std::string_view body);

// "企业微信机器人" or "钉钉机器人" (GBK).
const std::string& RobotName(RobotKind kind);

// What to tell the user about an answer, e.g. "钉钉机器人：加签密钥不对（签名不匹配）"
// (GBK); it names the errcode and the robot's message, never the address.
std::string RobotAnswerText(RobotKind kind, const RobotAnswer& answer);

}  // namespace quillo::engine
