#include "engine/services/default/default_service.h"

#include "engine/carrier_table.h"
#include "engine/json/json_document.h"
#include "engine/query_worker.h"
#include "text/gbk_text.h"

namespace quillo::engine {
namespace {

// How long a service's own message may be in a cell.
constexpr std::size_t kMaxMessageCharacters = 60;

std::string Shortened(const std::string& text) {
    std::size_t end = 0;
    for (std::size_t shown = 0; shown < kMaxMessageCharacters && end < text.size(); ++shown) {
        end += text::CharLength(text, end);
    }
    return text.substr(0, end);
}

}  // namespace

std::string TransportFailureReason(const WebRequestOutcome& outcome, const std::string& body) {
    using Kind = WebRequestOutcome::Kind;
    switch (outcome.kind) {
        case Kind::NoRequest: return text::Gbk("服务地址无效");
        case Kind::ConnectFailed: return text::Gbk("网络连接失败");
        case Kind::TimedOut: return text::Gbk("服务无响应（超时）");
        case Kind::RedirectRefused: return text::Gbk("服务跳转到其他网站（已拒绝）");
        case Kind::Interrupted:
            if (body.empty()) return text::Gbk("连接中断");
            break;
        case Kind::Answered: break;
    }
    if (outcome.httpStatus != 0 && (outcome.httpStatus < 200 || outcome.httpStatus > 299)) {
        return text::Gbk("服务返回HTTP ") + std::to_string(outcome.httpStatus);
    }
    return text::Gbk(body.empty() ? "服务返回空内容" : "返回内容无法识别");
}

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

ServiceRequest DefaultService::MakeRequest(const std::string& number, const std::string&,
                                           const std::string&) const {
    ServiceRequest request;
    request.url = BuildTrackingUrl(settings_, number);
    request.method = 1;
    return request;
}

ServiceAnswer DefaultService::ReadAnswer(const WebRequestOutcome& outcome,
                                         const std::string& body) const {
    ServiceAnswer answer;
    answer.reached = ReachedService(outcome);
    JsonDocument a;
    JsonDocument b;
    a.parse(Utf8ToGbk(body));

    if (a.getText("result_code") != "0") {
        answer.failure = FailureOwner::Passing;
        const std::string code = a.getText("result_code");
        using Kind = WebRequestOutcome::Kind;
        const bool transport = outcome.kind != Kind::Answered &&
                               !(outcome.kind == Kind::Interrupted && !body.empty());
        if (transport || code.empty()) {
            answer.reason = TransportFailureReason(outcome, body);
        } else if (code == "1") {
            // The service's answer for a number it has no record of.
            answer.failure = FailureOwner::Number;
            answer.problem = NumberProblem::NotFound;
            answer.reason = text::Gbk("运单号已过期");
        } else {
            const std::string message = Shortened(a.getText("message"));
            answer.reason =
                text::Gbk("接口错误：") + (message.empty() ? text::Gbk("代码") + code : message);
        }
        return answer;
    }

    const std::string tracesJson = a.getText("gtex_traces", true);
    const std::string orderJson = a.getText("order", true);

    a.clear();
    a.parse(orderJson);
    answer.carrierName = CarrierTable::DisplayName(a.getText("carrier_code"));

    a.clear();
    a.parse(tracesJson);
    const int traceCount = a.count();
    answer.traces.reserve(static_cast<std::size_t>(traceCount > 0 ? traceCount : 0));
    for (int i = 0; i < traceCount; ++i) {
        b.parse(a.getMemberText(i, {}, true));
        answer.traces.push_back(Trace{b.getText("time"), b.getText("content")});
    }
    return answer;
}

}  // namespace quillo::engine
