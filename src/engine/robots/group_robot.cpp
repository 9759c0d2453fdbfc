#include "engine/robots/group_robot.h"

#include <string>

#include "engine/json/json_document.h"
#include "engine/request_signing.h"
#include "engine/web/web_request.h"
#include "text/gbk_text.h"

namespace quillo::engine {
namespace {

using text::Gbk;

std::string_view KeyName(RobotKind kind) {
    return kind == RobotKind::WeCom ? "key" : "access_token";
}

bool IsTokenCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           c == '-' || c == '_';
}

bool IsToken(std::string_view text) {
    if (text.empty()) return false;
    for (const char c : text) {
        if (!IsTokenCharacter(c)) return false;
    }
    return true;
}

bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// The value of query parameter `name` in `url`; empty when it is not there.
std::string_view QueryValue(std::string_view url, std::string_view name) {
    const std::size_t query = url.find('?');
    if (query == std::string_view::npos) return {};
    std::size_t at = query + 1;
    while (at < url.size()) {
        std::size_t end = url.find('&', at);
        if (end == std::string_view::npos) end = url.size();
        const std::string_view item = url.substr(at, end - at);
        if (StartsWith(item, name) && item.size() > name.size() && item[name.size()] == '=') {
            return item.substr(name.size() + 1);
        }
        at = end + 1;
    }
    return {};
}

bool IsLoopbackHost(const std::string& host) {
    return host == "localhost" || StartsWith(host, "127.");
}

bool HasSpaceOrControl(std::string_view text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return true;
    }
    return false;
}

}  // namespace

std::string RobotAddressProblem(const GroupRobot& robot) {
    const std::string_view address = robot.address;
    if (address.empty()) return Gbk("没有填写机器人地址");
    if (HasSpaceOrControl(address)) return Gbk("地址里有空格");
    const bool isUrl = StartsWith(address, "https://") || StartsWith(address, "http://");
    if (!isUrl) {
        if (IsToken(address)) return {};
        return robot.kind == RobotKind::WeCom ? Gbk("不是企业微信机器人的webhook地址或key")
                                              : Gbk("不是钉钉机器人的webhook地址或access_token");
    }
    if (!UrlUsable(std::string(address))) return Gbk("地址无法使用");
    // The key travels in the address: never in clear over the network.
    if (StartsWith(address, "http://") && !IsLoopbackHost(UrlHost(address))) {
        return Gbk("地址须以https://开头");
    }
    if (!IsToken(QueryValue(address, KeyName(robot.kind)))) {
        return robot.kind == RobotKind::WeCom ? Gbk("地址里没有key=")
                                              : Gbk("地址里没有access_token=");
    }
    if (address.find('#') != std::string_view::npos) return Gbk("地址无法使用");
    return {};
}

std::string RobotWebhook(const GroupRobot& robot) {
    if (!RobotAddressProblem(robot).empty()) return {};
    if (StartsWith(robot.address, "http")) return robot.address;
    std::string url(robot.kind == RobotKind::WeCom ? kWeComWebhook : kDingTalkWebhook);
    url += '?';
    url += KeyName(robot.kind);
    url += '=';
    url += robot.address;
    return url;
}

std::string MaskedRobotAddress(std::string_view address) {
    std::string masked(address);
    for (const std::string_view name : {std::string_view("key"), std::string_view("access_token"),
                                        std::string_view("sign")}) {
        const std::string_view value = QueryValue(masked, name);
        if (value.empty()) continue;
        const std::size_t at = static_cast<std::size_t>(value.data() - masked.data());
        masked.replace(at, value.size(), "****");
    }
    if (!StartsWith(masked, "http") && IsToken(masked)) return "****";
    return masked;
}

std::string DingTalkSign(std::int64_t timestampMs, std::string_view secret) {
    std::string signed_text = std::to_string(timestampMs);
    signed_text += '\n';
    signed_text += secret;
    return FormEncode(Base64(HmacSha256(secret, signed_text)));
}

RobotRequest BuildRobotRequest(const GroupRobot& robot, std::string_view title,
                               std::string_view markdown, std::int64_t nowMs) {
    RobotRequest request;
    request.url = RobotWebhook(robot);
    if (request.url.empty()) return request;

    // Whole lines only, so a character is never cut in half.
    std::string content = text::GbkToUtf8(markdown);
    if (content.size() > kRobotMessageBytes) {
        const std::size_t lineEnd = content.rfind('\n', kRobotMessageBytes - 1);
        content.resize(lineEnd == std::string::npos ? 0 : lineEnd);
    }
    const std::string titleUtf8 = text::GbkToUtf8(title);
    if (robot.kind == RobotKind::WeCom) {
        request.body = R"({"msgtype":"markdown","markdown":{"content":")" + JsonEscape(content) +
                       R"("}})";
    } else {
        request.body = R"({"msgtype":"markdown","markdown":{"title":")" + JsonEscape(titleUtf8) +
                       R"(","text":")" + JsonEscape(content) + R"("}})";
        if (!robot.secret.empty()) {
            request.url += "&timestamp=" + std::to_string(nowMs) +
                           "&sign=" + DingTalkSign(nowMs, robot.secret);
        }
    }
    return request;
}

RobotAnswer ReadRobotAnswer(RobotKind kind, std::string_view body) {
    RobotAnswer answer;
    JsonDocument doc;
    if (body.empty() || !doc.parse(Utf8ToGbk(body))) return answer;
    const std::string code = doc.getText("errcode");
    if (code.empty()) return answer;
    char* end = nullptr;
    answer.errcode = std::strtol(code.c_str(), &end, 10);
    if (end == code.c_str() || *end != '\0') return answer;
    answer.errmsg = doc.getText("errmsg");
    // Said to the user as it is, but not at any length.
    constexpr std::size_t kShownBytes = 200;
    if (answer.errmsg.size() > kShownBytes) {
        std::size_t cut = 0;
        while (cut < answer.errmsg.size()) {
            const std::size_t next = cut + text::CharLength(answer.errmsg, cut);
            if (next > kShownBytes) break;
            cut = next;
        }
        answer.errmsg.resize(cut);
        answer.errmsg += "...";
    }
    if (answer.errcode == 0) {
        answer.outcome = RobotOutcome::Sent;
        return answer;
    }
    const std::string& message = answer.errmsg;
    answer.outcome = RobotOutcome::OtherError;
    if (kind == RobotKind::WeCom) {
        // 93000: invalid webhook url (a wrong key, or the robot was removed).
        if (answer.errcode == 93000 || answer.errcode == 40001 || answer.errcode == 40014) {
            answer.outcome = RobotOutcome::WrongKey;
        } else if (answer.errcode == 45009 || answer.errcode == 45033) {
            answer.outcome = RobotOutcome::TooFrequent;
        }
        return answer;
    }
    // 钉钉 puts its security checks under one code and tells them apart in errmsg.
    if (answer.errcode == 310000) {
        if (message.find("keyword") != std::string::npos) {
            answer.outcome = RobotOutcome::KeywordMissing;
        } else if (message.find("sign") != std::string::npos) {
            answer.outcome = RobotOutcome::SignMismatch;
        } else if (message.find("ip") != std::string::npos) {
            answer.outcome = RobotOutcome::IpRefused;
        }
    } else if (answer.errcode == 300001 || answer.errcode == 300005 || answer.errcode == 400101 ||
               answer.errcode == 400102) {
        answer.outcome = RobotOutcome::WrongKey;
    } else if (answer.errcode == 130101 || answer.errcode == 410100) {
        answer.outcome = RobotOutcome::TooFrequent;
    }
    return answer;
}

const std::string& RobotName(RobotKind kind) {
    static const std::string wecom = Gbk("企业微信机器人");
    static const std::string dingtalk = Gbk("钉钉机器人");
    return kind == RobotKind::WeCom ? wecom : dingtalk;
}

std::string RobotAnswerText(RobotKind kind, const RobotAnswer& answer) {
    std::string said;
    switch (answer.outcome) {
        case RobotOutcome::Sent:
            said = Gbk("已发送");
            break;
        case RobotOutcome::WrongKey:
            said = kind == RobotKind::WeCom ? Gbk("key不对，或机器人已被移出群")
                                            : Gbk("access_token不对，或机器人已被移出群");
            break;
        case RobotOutcome::TooFrequent:
            said = Gbk("发送太频繁，机器人每分钟最多收20条");
            break;
        case RobotOutcome::KeywordMissing:
            said = Gbk("消息里没有机器人安全设置的自定义关键词（可把关键词设为“问题件”）");
            break;
        case RobotOutcome::SignMismatch:
            said = Gbk("加签密钥不对（签名不匹配），或电脑时间不准");
            break;
        case RobotOutcome::IpRefused:
            said = Gbk("本机的IP不在机器人安全设置的IP地址段里");
            break;
        case RobotOutcome::OtherError:
            said = Gbk("发送失败");
            break;
        case RobotOutcome::NoAnswer:
            said = Gbk("连接失败，没有收到回答");
            break;
        case RobotOutcome::NotSent:
            said = answer.errmsg.empty() ? Gbk("未发送") : answer.errmsg;
            break;
    }
    std::string out = RobotName(kind) + Gbk("：") + said;
    if (answer.outcome != RobotOutcome::Sent && answer.outcome != RobotOutcome::NoAnswer &&
        answer.outcome != RobotOutcome::NotSent) {
        out += Gbk("（errcode ") + std::to_string(answer.errcode);
        if (!answer.errmsg.empty()) out += Gbk("：") + answer.errmsg;
        out += Gbk("）");
    }
    return out;
}

}  // namespace quillo::engine
