#include "engine/query_worker.h"

#include <cstdio>
#include <utility>

#include "engine/carrier_codes.h"
#include "engine/carrier_table.h"
#include "engine/default_service.h"
#include "engine/extended_status_rules.h"
#include "engine/query_ledger.h"
#include "engine/request_signing.h"
#include "engine/result_observer.h"
#include "engine/service_checks.h"
#include "engine/service_probe.h"
#include "engine/service_state_rules.h"
#include "engine/status_rules.h"
#include "engine/tracking_service.h"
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
    url += FormEncode(JsonStringContent(number));
    url += "\"%7D";
    return url;
}

std::string ServiceSetupProblem(const ServiceSettings& service) {
    switch (service.kind) {
        case ServiceKind::Default:
            return ServiceHostUsable(service)
                       ? std::string()
                       : text::Gbk("还没有设置跟踪服务：请在“设置”的“服务账号”一节选择服务并填写账号");
        case ServiceKind::Kuaidi100:
            if (service.k100Customer.empty() || service.k100Key.empty()) {
                return text::Gbk("快递100的授权码或授权key还没有填写：请在“设置”的“服务账号”一节填写");
            }
            return ServiceUrlsProblem(service);
        case ServiceKind::Kdniao:
            if (service.kdnId.empty() || service.kdnKey.empty()) {
                return text::Gbk("快递鸟的用户ID或API key还没有填写：请在“设置”的“服务账号”一节填写");
            }
            return ServiceUrlsProblem(service);
    }
    return {};
}

namespace {

std::string CarrierDisplayName(ServiceKind kind, const std::string& code) {
    if (code.empty()) return {};
    std::string name = CarrierTable::DisplayName(code);
    if (name != code) return name;
    const std::shared_ptr<const CarrierCodes> table = CarrierCodes::Current();
    const CarrierEntry* entry = table->FindByCode(kind, code);
    if (entry == nullptr) entry = table->FindByAnyCode(code);
    return entry ? entry->name : code;
}

// The label a recognised code is remembered by: the table's name, or
// "service:code" when the table does not know the code.
std::string CarrierLabel(ServiceKind kind, const std::string& code) {
    const std::shared_ptr<const CarrierCodes> table = CarrierCodes::Current();
    if (const CarrierEntry* entry = table->FindByCode(kind, code)) return entry->name;
    return std::string(ServiceKindKey(kind)) + ":" + code;
}

// The service's code for the carrier `label` names; empty when none.
std::string CarrierCodeFor(ServiceKind kind, const std::string& label) {
    if (label.empty()) return {};
    const std::string prefix = std::string(ServiceKindKey(kind)) + ":";
    if (label.compare(0, prefix.size(), prefix) == 0) return label.substr(prefix.size());
    if (label.find(':') != std::string::npos) {
        // A code another service gave: its carrier may still be in the table.
        const std::string code = label.substr(label.find(':') + 1);
        const CarrierEntry* entry = CarrierCodes::Current()->FindByAnyCode(code);
        return entry ? CarrierCodes::CodeAt(*entry, kind) : std::string();
    }
    const CarrierEntry* entry = CarrierCodes::Current()->FindByName(label);
    return entry ? CarrierCodes::CodeAt(*entry, kind) : std::string();
}

// 顺丰 answers nothing without the phone's last four digits, on either service.
bool NeedsPhone(ServiceKind kind, const std::string& code) {
    if (kind == ServiceKind::Kuaidi100) return code == "shunfeng" || code == "shunfengkuaiyun";
    if (kind == ServiceKind::Kdniao) return code == "SF";
    return false;
}

ServiceAnswer Ask(const ServiceRequest& request, std::string& body, WebRequestOutcome& outcome) {
    body = WebRequest(request.url, request.method, request.body, nullptr, nullptr, request.headers);
    outcome = LastWebRequestOutcome();
    return {};
}

RowOutcome WriteFailure(ObservedRow& host, int rowIndex, const ServiceAnswer& answer,
                        PermitGuard& permit) {
    const std::string& failed = TrackStatus().queryFailed;
    // With the results memory on, a row that had a good answer keeps it
    // whole, colour included; the memory marks it as not current.
    const bool kept = host.KeepsGoodResult();
    if (!kept) {
        host.SetCell(rowIndex, kColumnCarrier, failed);
        host.SetCell(rowIndex, kColumnFirstTime, answer.reason);
        host.SetCell(rowIndex, kColumnFirstContent, answer.reason);
        host.SetCell(rowIndex, kColumnLastTime, answer.reason);
        host.SetCell(rowIndex, kColumnLastContent, answer.reason);
        host.SetCell(rowIndex, kColumnStatus, failed);
        host.SetRowColour(rowIndex, kColourBlack, kColourDefault);
    }
    // Column 9 keeps the route of the row's last successful query.
    host.Finish(false, answer.reason, kept);
    permit.Release();
    RowOutcome outcome{answer.reached ? RowOutcome::Kind::Failed : RowOutcome::Kind::Unreachable,
                       answer.reason};
    outcome.backOff = answer.backOff;
    return outcome;
}

RowOutcome AccountFailure(const ServiceAnswer& answer, PermitGuard& permit) {
    permit.Release();
    return RowOutcome{RowOutcome::Kind::AccountFailed, answer.reason};
}

ServiceAnswer NumberFailure(NumberProblem problem, const char* utf8Reason) {
    ServiceAnswer answer;
    answer.failure = FailureOwner::Number;
    answer.problem = problem;
    answer.reason = text::Gbk(utf8Reason);
    return answer;
}

}  // namespace

RowOutcome QueryWorker(QueryHost& rows, const ServiceSettings& service, int rowIndex,
                       PermitRelease releasePermit) {
    PermitGuard permit(std::move(releasePermit));
    ObservedRow host(rows, rowIndex);
    const std::unique_ptr<TrackingService> tracker = MakeTrackingService(service);
    const ServiceKind kind = tracker->Kind();
    QueryLedger& ledger = QueryLedger::Instance();

    const std::string number = host.GetCell(rowIndex, kColumnWaybill);
    std::string carrierCode;
    std::string phoneTail;
    std::string body;
    WebRequestOutcome outcome;

    if (tracker->NeedsCarrier()) {
        const ParcelHints hints = host.HintsFor(number);
        phoneTail = hints.phoneTail;
        carrierCode = CarrierCodeFor(kind, hints.carrier);
        if (carrierCode.empty()) {
            const ServiceRequest recognition = tracker->MakeRecognitionRequest(number);
            ServiceAnswer failure;
            std::vector<std::string> codes;
            if (!recognition.url.empty()) {
                Ask(recognition, body, outcome);
                if (outcome.kind != WebRequestOutcome::Kind::Answered) {
                    failure.failure = FailureOwner::Passing;
                    failure.reason = TransportFailureReason(outcome, body);
                    failure.reached = ReachedService(outcome);
                    return WriteFailure(host, rowIndex, failure, permit);
                }
                codes = tracker->ReadRecognition(body, failure);
            }
            if (failure.failure == FailureOwner::Account) return AccountFailure(failure, permit);
            if (codes.empty() && kind == ServiceKind::Kuaidi100) {
                // 快递100 answers a wrong key here with an empty list: before
                // the row (and every row after it) says 无法识别快递公司,
                // the query itself tells whether the account is the trouble.
                ServiceAnswer account = CheckAccountOnce(service);
                if (account.failure == FailureOwner::Account) return AccountFailure(account, permit);
            }
            if (codes.empty()) {
                if (failure.reason.empty()) {
                    failure = NumberFailure(NumberProblem::CarrierUnknown, "无法识别快递公司");
                }
                failure.failure = FailureOwner::Number;
                return WriteFailure(host, rowIndex, failure, permit);
            }
            carrierCode = codes.front();
            host.RememberCarrier(number, CarrierLabel(kind, carrierCode));
        }
        if (phoneTail.empty() && NeedsPhone(kind, carrierCode)) {
            return WriteFailure(
                host, rowIndex,
                NumberFailure(NumberProblem::PhoneNeeded, "需要收件人手机后四位"), permit);
        }
    }

    if (kind == ServiceKind::Kdniao && service.kdnType != "8001") {
        if (!ledger.TakeDailyCall(kind, service.kdnDailyCap)) {
            ServiceAnswer capped;
            capped.failure = FailureOwner::Account;
            capped.reason = text::Gbk("快递鸟即时查询今天已用满") +
                            std::to_string(service.kdnDailyCap) +
                            text::Gbk("次（每日上限），其余单号明天再查");
            return AccountFailure(capped, permit);
        }
    } else {
        ledger.CountCall(kind);
    }
    Ask(tracker->MakeRequest(number, carrierCode, phoneTail), body, outcome);
    ServiceAnswer answer = tracker->ReadAnswer(outcome, body);
    // A request that never reached the service spent nothing of the number's hour.
    if (answer.reached) ledger.Queried(kind, number);

    switch (answer.failure) {
        case FailureOwner::Account: return AccountFailure(answer, permit);
        case FailureOwner::Number:
            if (answer.problem == NumberProblem::NoTraces) ledger.NoResult(kind, number);
            return WriteFailure(host, rowIndex, answer, permit);
        case FailureOwner::Passing: return WriteFailure(host, rowIndex, answer, permit);
        case FailureOwner::None: break;
    }
    ledger.Answered(kind, number);

    const std::string carrierName = kind == ServiceKind::Default
                                        ? answer.carrierName
                                        : CarrierDisplayName(kind, answer.carrierCode.empty()
                                                                       ? carrierCode
                                                                       : answer.carrierCode);

    std::string latestTime, latestContent, earliestTime, earliestContent, routeText;
    const std::string& marker = RouteLineMarker();
    const std::size_t traceCount = answer.traces.size();
    for (std::size_t i = 0; i < traceCount; ++i) {
        const Trace& trace = answer.traces[i];
        if (i == 0) {
            latestContent = trace.text;
            latestTime = trace.time;
        }
        if (i + 1 == traceCount) {
            earliestContent = trace.text;
            earliestTime = trace.time;
        }
        routeText += trace.time;
        routeText += ' ';
        routeText += trace.text;
        routeText += marker;
    }

    const StatusInput statusInput{rowIndex, latestContent, latestTime, number, carrierName};
    std::string status;
    if (kind != ServiceKind::Default) {
        status = ServiceStateRules::Apply(host, kind, answer.state, statusInput);
        if (status.empty() && answer.fallbackState != answer.state) {
            status = ServiceStateRules::Apply(host, kind, answer.fallbackState, statusInput);
        }
    }
    if (status.empty()) {
        status = service.extendedStatus
                     ? ExtendedStatusRules::ApplyWithStatusRules(host, statusInput)
                     : StatusRules::Apply(host, statusInput);
    }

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
