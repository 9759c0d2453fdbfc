#include "engine/query_worker.h"

#include <cstdio>
#include <utility>

#include "engine/carrier_table.h"
#include "engine/extended_status_rules.h"
#include "engine/json/json_document.h"
#include "engine/result_observer.h"
#include "engine/service_checks.h"
#include "engine/status_rules.h"
#include "engine/waybill_columns.h"
#include "engine/web/web_request.h"
#include "engine/web/web_text.h"
#include "text/gbk_text.h"

namespace quillo::engine {
namespace {

// Gives the permit back exactly once: at Release(), or when the worker
// leaves by any other way.
class PermitGuard {
public:
    explicit PermitGuard(PermitRelease release) : release_(std::move(release)) {}
    ~PermitGuard() { Release(); }
    PermitGuard(const PermitGuard&) = delete;
    PermitGuard& operator=(const PermitGuard&) = delete;

    void Release() {
        PermitRelease release = std::exchange(release_, nullptr);
        if (release) release();
    }

private:
    PermitRelease release_;
};

// The number as the inside of a JSON string: quote, backslash and control
// characters escaped. Two-byte GBK characters are passed whole, so a trail
// byte 0x5C is not taken for a backslash.
std::string JsonStringContent(std::string_view number) {
    std::string out;
    out.reserve(number.size());
    for (std::size_t i = 0; i < number.size();) {
        const std::size_t length = text::CharLength(number, i);
        if (length > 1) {
            out.append(number.substr(i, length));
            i += length;
            continue;
        }
        const unsigned char c = static_cast<unsigned char>(number[i++]);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    char escape[8];
                    std::snprintf(escape, sizeof escape, "\\u%04X", c);
                    out += escape;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out;
}

// Every byte outside A-Z a-z 0-9 - . _ ~ as %XX.
std::string PercentEncode(std::string_view bytes) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size());
    for (const char ch : bytes) {
        const unsigned char c = static_cast<unsigned char>(ch);
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                                (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' ||
                                c == '~';
        if (unreserved) {
            out += ch;
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        }
    }
    return out;
}

// How long a service's own message may be in a cell.
constexpr std::size_t kMaxMessageCharacters = 60;

std::string Shortened(const std::string& text) {
    std::size_t end = 0;
    for (std::size_t shown = 0; shown < kMaxMessageCharacters && end < text.size(); ++shown) {
        end += text::CharLength(text, end);
    }
    return text.substr(0, end);
}

// What went wrong, for columns 3 to 6 of a failed row. `answer` holds the
// parsed answer when there was one.
std::string FailureReason(const WebRequestOutcome& outcome, const std::string& body,
                          const JsonDocument& answer) {
    using Kind = WebRequestOutcome::Kind;
    switch (outcome.kind) {
        case Kind::NoRequest: return text::Gbk("服务地址无效");
        case Kind::ConnectFailed: return text::Gbk("网络连接失败");
        case Kind::TimedOut: return text::Gbk("服务无响应（超时）");
        case Kind::RedirectRefused: return text::Gbk("服务跳转到其他网站（已拒绝）");
        case Kind::Interrupted:
            if (body.empty()) return text::Gbk("连接中断");
            break;  // a body that ended early may still say what failed
        case Kind::Answered: break;
    }
    const std::string code = answer.getText("result_code");
    if (code.empty()) {
        if (outcome.httpStatus != 0 && (outcome.httpStatus < 200 || outcome.httpStatus > 299)) {
            return text::Gbk("服务返回HTTP ") + std::to_string(outcome.httpStatus);
        }
        return text::Gbk(body.empty() ? "服务返回空内容" : "返回内容无法识别");
    }
    // The service's answer for a number it has no record of.
    if (code == "1") return text::Gbk("运单号已过期");
    const std::string message = Shortened(answer.getText("message"));
    return text::Gbk("接口错误：") + (message.empty() ? text::Gbk("代码") + code : message);
}

// Whether any answer came back from the service: a status line is an answer,
// whatever followed it. A request never made is not the service's doing.
bool ReachedService(const WebRequestOutcome& outcome) {
    using Kind = WebRequestOutcome::Kind;
    switch (outcome.kind) {
        case Kind::ConnectFailed:
        case Kind::TimedOut:
        case Kind::Interrupted:
            return outcome.httpStatus != 0;
        case Kind::Answered:
        case Kind::NoRequest:
        case Kind::RedirectRefused:
            return true;
    }
    return true;
}

}  // namespace

bool ServiceHostUsable(const ServiceSettings& service) {
    return ServiceHostProblem(service.host).empty() && UrlUsable(BuildTrackingUrl(service, "1"));
}

std::string BuildTrackingUrl(const ServiceSettings& service, std::string_view number) {
    // The host is read as the settings panel reads it: one that is not a
    // plain host (user@host, host/path) gives no URL, so no request.
    ServiceHost host;
    if (!ParseServiceHost(service.host, host).empty()) return {};
    std::string url = host.scheme;
    url += host.authority;
    url += "/gt_open/query/order/query.action?gtex_type=json&gtex_sign=";
    url += service.sign;
    url += "&gtex_user_login=";
    url += service.login;
    url += "&gtex_method=getOrderByBillCode&timestamp=2015-02-01%2015:00:30";
    url += "&gtex_params=%7B\"gtex_bill_code\":\"";
    url += PercentEncode(JsonStringContent(number));
    url += "\"%7D";
    return url;
}

RowOutcome QueryWorker(QueryHost& rows, const ServiceSettings& service, int rowIndex,
                       PermitRelease releasePermit) {
    PermitGuard permit(std::move(releasePermit));
    ObservedRow host(rows, rowIndex);
    JsonDocument a;
    JsonDocument b;

    const std::string number = host.GetCell(rowIndex, kColumnWaybill);
    const std::string body = WebRequest(BuildTrackingUrl(service, number), 1);
    const WebRequestOutcome outcome = LastWebRequestOutcome();
    a.parse(Utf8ToGbk(body));

    if (a.getText("result_code") != "0") {
        // Columns 2 and 7 say the query failed; 3 to 6 say why.
        const std::string& failed = TrackStatus().queryFailed;
        const std::string reason = FailureReason(outcome, body, a);
        // With the results memory on, a row that had a good answer keeps it
        // whole, colour included; the memory marks it as not current.
        const bool kept = host.KeepsGoodResult();
        if (!kept) {
            host.SetCell(rowIndex, kColumnCarrier, failed);
            host.SetCell(rowIndex, kColumnFirstTime, reason);
            host.SetCell(rowIndex, kColumnFirstContent, reason);
            host.SetCell(rowIndex, kColumnLastTime, reason);
            host.SetCell(rowIndex, kColumnLastContent, reason);
            host.SetCell(rowIndex, kColumnStatus, failed);
            host.SetRowColour(rowIndex, kColourBlack, kColourDefault);
        }
        // Column 9 keeps the route of the row's last successful query.
        host.Finish(false, reason, kept);
        permit.Release();
        return RowOutcome{
            ReachedService(outcome) ? RowOutcome::Kind::Failed : RowOutcome::Kind::Unreachable,
            reason};
    }

    const std::string tracesJson = a.getText("gtex_traces", true);
    const std::string orderJson = a.getText("order", true);

    a.clear();
    a.parse(orderJson);
    const std::string carrierName = CarrierTable::DisplayName(a.getText("carrier_code"));

    a.clear();
    a.parse(tracesJson);
    const int traceCount = a.count();

    std::string latestTime, latestContent, earliestTime, earliestContent, routeText;
    const std::string& marker = RouteLineMarker();
    for (int i = 1; i <= traceCount; ++i) {
        b.parse(a.getMemberText(i - 1, {}, true));
        const std::string time = b.getText("time");
        const std::string content = b.getText("content");
        if (i == 1) {
            latestContent = content;
            latestTime = time;
        }
        if (i == traceCount) {
            earliestContent = content;
            earliestTime = time;
        }
        routeText += time;
        routeText += ' ';
        routeText += content;
        routeText += marker;
    }

    const StatusInput statusInput{rowIndex, latestContent, latestTime, number, carrierName};
    const std::string status = service.extendedStatus
                                   ? ExtendedStatusRules::ApplyWithStatusRules(host, statusInput)
                                   : StatusRules::Apply(host, statusInput);

    host.SetCell(rowIndex, kColumnFirstTime, earliestTime);
    host.SetCell(rowIndex, kColumnFirstContent, earliestContent);
    host.SetCell(rowIndex, kColumnLastTime, latestTime);
    host.SetCell(rowIndex, kColumnCarrier, carrierName);
    host.SetCell(rowIndex, kColumnLastContent, latestContent);
    host.SetCell(rowIndex, kColumnStatus, status);
    host.SetCell(rowIndex, kColumnRoute, routeText);
    host.Finish(true);
    permit.Release();
    return RowOutcome{};
}

}  // namespace quillo::engine
