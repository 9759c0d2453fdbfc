#include "engine/services/kdniao/kdniao_service.h"

#include "engine/answer_shape.h"
#include "engine/services/default/default_service.h"
#include "engine/json/json_document.h"
#include "engine/request_signing.h"
#include "engine/service_checks.h"
#include "text/gbk_text.h"

namespace quillo::engine {
namespace {

void Fail(ServiceAnswer& answer, FailureOwner owner, const char* utf8Reason,
          NumberProblem problem = NumberProblem::None) {
    answer.failure = owner;
    answer.problem = problem;
    answer.reason = text::Gbk(utf8Reason);
}

bool Mentions(const std::string& gbkText, const char* utf8Word) {
    return text::Contains(gbkText, text::Gbk(utf8Word));
}

// Success:false with a Reason (and sometimes a Code): whose failure it is.
// The wordings are not documented by the vendor; what is not recognised is
// taken as passing, so one odd answer never stops a run nor burns a loop.
void ReadFailure(const JsonDocument& doc, ServiceAnswer& answer) {
    const std::string reason = doc.getText("Reason");
    const std::string code = doc.getText("Code");
    if (Mentions(reason, "非法参数") || Mentions(reason, "签名") || Mentions(reason, "DataSign") ||
        Mentions(reason, "EBusinessID")) {
        Fail(answer, FailureOwner::Account, "快递鸟：签名错误（用户ID或API key不对）");
        answer.account = AccountProblem::BadSignature;
    } else if (Mentions(reason, "套餐") || Mentions(reason, "未开通")) {
        Fail(answer, FailureOwner::Account, "快递鸟：没有可用套餐");
        answer.account = AccountProblem::NoPlan;
    } else if (code == "405" || Mentions(reason, "超出查询次数") || Mentions(reason, "次数限制") ||
               Mentions(reason, "上限")) {
        Fail(answer, FailureOwner::Account, "快递鸟：今日查询次数已用完");
        answer.account = AccountProblem::DailyCap;
    } else if (Mentions(reason, "余额") || Mentions(reason, "过期") || Mentions(reason, "欠费")) {
        Fail(answer, FailureOwner::Account, "快递鸟：key已过期或余额不足");
        answer.account = AccountProblem::KeyExpired;
    } else if (Mentions(reason, "CustomerName") || Mentions(reason, "手机") ||
               Mentions(reason, "电话") || Mentions(reason, "后四位")) {
        Fail(answer, FailureOwner::Number, "需要收件人手机后四位", NumberProblem::PhoneNeeded);
    } else if (Mentions(reason, "ShipperCode") || Mentions(reason, "快递公司") ||
               Mentions(reason, "编码")) {
        Fail(answer, FailureOwner::Number, "无法识别快递公司", NumberProblem::CarrierUnknown);
    } else if (Mentions(reason, "繁忙") || Mentions(reason, "频繁")) {
        Fail(answer, FailureOwner::Passing, "快递鸟服务器繁忙，稍后再查");
        answer.backOff = true;
    } else if (Mentions(reason, "暂无轨迹") || Mentions(reason, "没有物流轨迹")) {
        Fail(answer, FailureOwner::Number, "暂无轨迹信息", NumberProblem::NoTraces);
    } else {
        answer.failure = FailureOwner::Passing;
        std::string shown = reason;
        if (shown.size() > 120) shown.resize(120);
        answer.reason = text::Gbk("快递鸟返回错误") + (shown.empty() ? "" : text::Gbk("：") + shown);
    }
}

}  // namespace

std::string KdniaoService::QueryData(const std::string& number, const std::string& carrierCode,
                                     const std::string& phoneTail) {
    std::string data = "{\"OrderCode\":\"\",\"ShipperCode\":\"";
    data += JsonEscape(text::GbkToUtf8(carrierCode));
    data += "\",\"LogisticCode\":\"";
    data += JsonEscape(text::GbkToUtf8(number));
    data += '"';
    if (!phoneTail.empty()) {
        data += ",\"CustomerName\":\"";
        data += JsonEscape(text::GbkToUtf8(phoneTail));
        data += '"';
    }
    data += '}';
    return data;
}

std::string KdniaoService::DataSign(const std::string& requestData, const std::string& key) {
    return Base64(Md5Hex(requestData + key, false));
}

std::string KdniaoService::FormBody(const std::string& requestData, const std::string& businessId,
                                    const std::string& key, const std::string& requestType) {
    return "RequestData=" + FormEncode(requestData) + "&EBusinessID=" + FormEncode(businessId) +
           "&RequestType=" + FormEncode(requestType) +
           "&DataSign=" + FormEncode(DataSign(requestData, key)) + "&DataType=2";
}

std::string KdniaoService::Url() const {
    return ServiceUrlOr(settings_.kdnUrl, kKdniaoUrl);
}

ServiceRequest KdniaoService::MakeRequest(const std::string& number,
                                          const std::string& carrierCode,
                                          const std::string& phoneTail) const {
    ServiceRequest request;
    request.url = Url();
    request.method = 1;
    request.headers = "Content-Type: application/x-www-form-urlencoded;charset=utf-8";
    const std::string type = settings_.kdnType == "8001" ? "8001" : "1002";
    request.body = FormBody(QueryData(number, carrierCode, phoneTail),
                            text::GbkToUtf8(settings_.kdnId), text::GbkToUtf8(settings_.kdnKey),
                            type);
    return request;
}

ServiceAnswer KdniaoService::ReadAnswer(const WebRequestOutcome& outcome,
                                        const std::string& body) const {
    ServiceAnswer answer;
    answer.reached = ReachedService(outcome);
    JsonDocument doc;
    if (!doc.parse(Utf8ToGbk(body)) || doc.count() == 0) {
        answer.failure = FailureOwner::Passing;
        answer.reason = TransportFailureReason(outcome, body);
        answer.backOff = answer.reached;
        return answer;
    }
    if (doc.getText("Success") != "true") {
        ReadFailure(doc, answer);
        return answer;
    }
    if (!TraceListShapeUsable(doc, "Traces", {"AcceptTime"}, "AcceptStation") ||
        !StateShapeUsable(doc, "State") || !StateShapeUsable(doc, "StateEx")) {
        FailUnreadable(answer, "快递鸟");
        return answer;
    }
    const int count = doc.count("Traces");
    for (int i = 0; i < count; ++i) {
        const std::string at = "Traces[" + std::to_string(i) + "]";
        answer.traces.push_back(Trace{doc.getText(at + ".AcceptTime"),
                                      doc.getText(at + ".AcceptStation")});
    }
    if (answer.traces.empty()) {
        Fail(answer, FailureOwner::Number, "暂无轨迹信息", NumberProblem::NoTraces);
        return answer;
    }
    // Oldest first on the wire (or newest first with Sort=1): newest first here.
    NormaliseTraceOrder(answer.traces);
    answer.carrierCode = doc.getText("ShipperCode");
    answer.state = doc.getText("StateEx");
    answer.fallbackState = doc.getText("State");
    if (answer.state.empty()) answer.state = answer.fallbackState;
    return answer;
}

ServiceRequest KdniaoService::MakeRecognitionRequest(const std::string& number) const {
    ServiceRequest request;
    request.url = Url();
    request.method = 1;
    request.headers = "Content-Type: application/x-www-form-urlencoded;charset=utf-8";
    const std::string data = "{\"LogisticCode\":\"" + JsonEscape(text::GbkToUtf8(number)) + "\"}";
    request.body = FormBody(data, text::GbkToUtf8(settings_.kdnId),
                            text::GbkToUtf8(settings_.kdnKey), "2002");
    return request;
}

std::vector<std::string> KdniaoService::ReadRecognition(const std::string& body,
                                                        ServiceAnswer& failure) const {
    JsonDocument doc;
    std::vector<std::string> codes;
    if (!doc.parse(Utf8ToGbk(body))) return codes;
    if (doc.getText("Success") != "true") {
        ReadFailure(doc, failure);
        // A recognition that found nothing is the number's, not the account's
        // trouble unless the reason says so.
        if (failure.failure != FailureOwner::Account) {
            failure.failure = FailureOwner::Number;
            failure.problem = NumberProblem::CarrierUnknown;
            failure.reason = text::Gbk("无法识别快递公司");
        }
        return codes;
    }
    const int count = doc.count("Shippers");
    for (int i = 0; i < count; ++i) {
        const std::string code = doc.getText("Shippers[" + std::to_string(i) + "].ShipperCode");
        if (!code.empty()) codes.push_back(code);
    }
    return codes;
}

}  // namespace quillo::engine
