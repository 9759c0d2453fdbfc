#include "engine/services/kuaidi100/kuaidi100_service.h"

#include "engine/answer_shape.h"
#include "engine/services/default/default_service.h"
#include "engine/json/json_document.h"
#include "engine/request_signing.h"
#include "engine/service_checks.h"
#include "engine/service_checks.h"
#include "text/gbk_text.h"

namespace quillo::engine {
namespace {

std::string Fail(ServiceAnswer& answer, FailureOwner owner, const char* utf8Reason,
                 NumberProblem problem = NumberProblem::None) {
    answer.failure = owner;
    answer.problem = problem;
    answer.reason = text::Gbk(utf8Reason);
    return answer.reason;
}

// The error shape {"result":false,"returnCode":"503","message":"…"}: what it
// means for the run. False when `doc` is no error answer.
bool ReadError(const JsonDocument& doc, ServiceAnswer& answer) {
    const std::string code = doc.getText("returnCode");
    const bool failed = doc.getText("result") == "false";
    if (code.empty() && !failed) return false;
    if (code == "400") {
        Fail(answer, FailureOwner::Account,
             "快递100：找不到对应公司（授权码不对、单量已用完或请求不完整）");
        answer.account = AccountProblem::BadRequest;
    } else if (code == "408") {
        Fail(answer, FailureOwner::Number, "需要收件人手机后四位", NumberProblem::PhoneNeeded);
    } else if (code == "500") {
        Fail(answer, FailureOwner::Number, "查询无结果，请隔段时间再查", NumberProblem::NoTraces);
    } else if (code == "501" || code == "502") {
        Fail(answer, FailureOwner::Passing, "快递100服务器繁忙，稍后再查");
        answer.backOff = true;
    } else if (code == "503") {
        Fail(answer, FailureOwner::Account, "快递100：签名错误（授权码或授权key不对）");
        answer.account = AccountProblem::BadSignature;
    } else if (code == "601") {
        Fail(answer, FailureOwner::Account, "快递100：key已过期或余额不足");
        answer.account = AccountProblem::KeyExpired;
    } else {
        answer.failure = FailureOwner::Passing;
        std::string message = doc.getText("message");
        if (message.size() > 120) message.resize(120);
        answer.reason = text::Gbk("快递100返回错误") + (code.empty() ? "" : " " + code) +
                        (message.empty() ? "" : text::Gbk("：") + message);
    }
    return true;
}

}  // namespace

std::string Kuaidi100Service::Param(const std::string& number, const std::string& carrierCode,
                                    const std::string& phoneTail) {
    std::string param = "{\"com\":\"";
    param += JsonEscape(text::GbkToUtf8(carrierCode));
    param += "\",\"num\":\"";
    param += JsonEscape(text::GbkToUtf8(number));
    param += '"';
    if (!phoneTail.empty()) {
        param += ",\"phone\":\"";
        param += JsonEscape(text::GbkToUtf8(phoneTail));
        param += '"';
    }
    param += ",\"resultv2\":\"4\",\"show\":\"0\",\"order\":\"desc\"}";
    return param;
}

std::string Kuaidi100Service::Sign(const std::string& param, const std::string& key,
                                   const std::string& customer) {
    return Md5Hex(param + key + customer, true);
}

ServiceRequest Kuaidi100Service::MakeRequest(const std::string& number,
                                             const std::string& carrierCode,
                                             const std::string& phoneTail) const {
    const std::string param = Param(number, carrierCode, phoneTail);
    const std::string customer = text::GbkToUtf8(settings_.k100Customer);
    const std::string key = text::GbkToUtf8(settings_.k100Key);
    ServiceRequest request;
    request.url = ServiceUrlOr(settings_.k100Url, kKuaidi100QueryUrl);
    request.method = 1;
    request.headers = "Content-Type: application/x-www-form-urlencoded";
    request.body = "customer=" + FormEncode(customer) + "&sign=" + Sign(param, key, customer) +
                   "&param=" + FormEncode(param);
    return request;
}

ServiceAnswer Kuaidi100Service::ReadAnswer(const WebRequestOutcome& outcome,
                                           const std::string& body) const {
    ServiceAnswer answer;
    answer.reached = ReachedService(outcome);
    JsonDocument doc;
    const bool parsed = doc.parse(Utf8ToGbk(body));
    if (!parsed || doc.count() == 0) {
        answer.failure = FailureOwner::Passing;
        answer.reason = TransportFailureReason(outcome, body);
        answer.backOff = answer.reached;
        return answer;
    }
    if (ReadError(doc, answer)) return answer;
    if (!TraceListShapeUsable(doc, "data", {"ftime", "time"}, "context", "statusCode") ||
        !StateShapeUsable(doc, "state")) {
        FailUnreadable(answer, "快递100");
        return answer;
    }

    const int count = doc.count("data");
    for (int i = 0; i < count; ++i) {
        const std::string at = "data[" + std::to_string(i) + "]";
        std::string time = doc.getText(at + ".ftime");
        if (time.empty()) time = doc.getText(at + ".time");
        answer.traces.push_back(Trace{std::move(time), doc.getText(at + ".context")});
    }
    if (answer.traces.empty()) {
        Fail(answer, FailureOwner::Number, "查询无结果，请隔段时间再查", NumberProblem::NoTraces);
        return answer;
    }
    NormaliseTraceOrder(answer.traces);
    answer.carrierCode = doc.getText("com");
    // The newest trace's advanced code says most; the answer's own state
    // stands in where the traces carry none.
    const std::string newestOrder = doc.getText("data[0].ftime") >= doc.getText(
                                        "data[" + std::to_string(count - 1) + "].ftime")
                                        ? "data[0]"
                                        : "data[" + std::to_string(count - 1) + "]";
    answer.state = doc.getText(newestOrder + ".statusCode");
    if (answer.state.empty()) answer.state = doc.getText("state");
    answer.fallbackState = doc.getText("state");
    return answer;
}

ServiceRequest Kuaidi100Service::MakeRecognitionRequest(const std::string& number) const {
    ServiceRequest request;
    request.url = ServiceUrlOr(settings_.k100AutoUrl, kKuaidi100AutoUrl);
    request.method = 1;
    request.headers = "Content-Type: application/x-www-form-urlencoded";
    request.body = "num=" + FormEncode(text::GbkToUtf8(number)) +
                   "&key=" + FormEncode(text::GbkToUtf8(settings_.k100Key));
    return request;
}

std::vector<std::string> Kuaidi100Service::ReadRecognition(const std::string& body,
                                                           ServiceAnswer& failure) const {
    JsonDocument doc;
    std::vector<std::string> codes;
    if (!doc.parse(Utf8ToGbk(body))) return codes;
    const int count = doc.count();
    if (doc.getText("returnCode").empty()) {
        for (int i = 0; i < count; ++i) {
            JsonDocument candidate;
            candidate.parse(doc.getMemberText(i, {}, true));
            const std::string code = candidate.getText("comCode");
            if (!code.empty()) codes.push_back(code);
        }
        return codes;
    }
    const std::string code = doc.getText("returnCode");
    if (code == "601" || code == "701") {
        // Recognition is open only to paying accounts; the number stays the
        // user's to name.
        failure.failure = FailureOwner::Number;
        failure.problem = NumberProblem::CarrierUnknown;
        failure.reason = text::Gbk("无法识别快递公司（快递100智能识别未开通）");
    }
    return codes;
}

}  // namespace quillo::engine
