#include "engine/query_worker.h"

#include <cstdio>
#include <utility>

#include "engine/carrier_codes.h"
#include "engine/carrier_table.h"
#include "engine/services/default/default_service.h"
#include "engine/extended_status_rules.h"
#include "engine/services/query_ledger.h"
#include "engine/services/registry.h"
#include "engine/status_families.h"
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
    const ServiceProfile& profile = ServiceRegistry::Of(service.kind);
    return profile.setupProblem ? profile.setupProblem(service) : std::string();
}

namespace {

// The carrier's name as the carriers table gives it for a code `kind`
// answered with: the one name the carrier has whichever service answered.
// The default service's own names are its own (CarrierTable).
std::string CarrierDisplayName(ServiceKind kind, const std::string& code) {
    if (code.empty()) return {};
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

// A host that keeps the colours and notices the text rules give, so that a
// reading the service's coarse state overrules leaves no trace in the row.
class HeldHost : public QueryHost {
public:
    explicit HeldHost(QueryHost& rows) : rows_(rows) {}
    int RowCount() override { return rows_.RowCount(); }
    std::string GetCell(int row, int column) override { return rows_.GetCell(row, column); }
    void SetCell(int row, int column, const std::string& text) override {
        rows_.SetCell(row, column, text);
    }
    void SetRowColour(int row, std::uint32_t textColour, std::uint32_t background) override {
        colours_.push_back({row, textColour, background});
    }
    void AppendArrivalNotice(const std::string& notice) override {
        notices_.push_back({false, notice});
    }
    void AppendExceptionNotice(const std::string& notice) override {
        notices_.push_back({true, notice});
    }
    ResultObserver* Observer() override { return rows_.Observer(); }
    // Gives the held colours and notices to the rows, in their order.
    void Release() {
        for (const Colour& colour : colours_) {
            rows_.SetRowColour(colour.row, colour.text, colour.background);
        }
        for (const auto& [exception, notice] : notices_) {
            if (exception) {
                rows_.AppendExceptionNotice(notice);
            } else {
                rows_.AppendArrivalNotice(notice);
            }
        }
    }

private:
    struct Colour {
        int row;
        std::uint32_t text;
        std::uint32_t background;
    };
    QueryHost& rows_;
    std::vector<Colour> colours_;
    std::vector<std::pair<bool, std::string>> notices_;
};

// The status a service's state gives, read as its state table says. A
// coarse state (快递鸟 1002's 2 在途) leaves the finer reading to the text
// rules, but only within its own families: a coarse 在途 may read as
// 正在派件中, 待取件 or 已到达最后网点 from its scan, never as 已签收.
std::string ReadServiceState(QueryHost& host, ServiceKind kind, const StateStatus& state,
                             std::string_view stateCode, const StatusInput& input) {
    if (state.coarse) {
        HeldHost held(host);
        const std::string reading = ExtendedStatusRules::ApplyWithStatusRules(held, input);
        const StatusFamily family = StatusFamilies::Of(reading);
        const StatusFamily own = StatusFamilies::Of(*state.status);
        const bool within = family == own || (own == StatusFamily::InTransit &&
                                              family == StatusFamily::Delivering);
        if (!reading.empty() && within) {
            held.Release();
            return reading;
        }
    }
    return ServiceStateRules::Apply(host, kind, stateCode, input);
}

ServiceAnswer Ask(const ServiceRequest& request, std::string& body, WebRequestOutcome& outcome) {
    body = WebRequest(request.url, request.method, request.body, nullptr, nullptr, request.headers);
    outcome = LastWebRequestOutcome();
    return {};
}

RowOutcome WriteFailure(ObservedRow& host, int rowIndex, const ServiceAnswer& answer,
                        PermitGuard& permit, const std::string& carrierName = {}) {
    const std::string& failed = TrackStatus().queryFailed;
    // With the results memory on, a row that had a good answer keeps it
    // whole, colour included; the memory marks it as not current.
    const bool kept = host.KeepsGoodResult();
    if (!kept) {
        // A carrier already known stays in column 2: the customer asks about
        // a 韵达 parcel, not about a 查询失败 one.
        host.SetCell(rowIndex, kColumnCarrier, carrierName.empty() ? failed : carrierName);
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
    const ServiceProfile& profile = ServiceRegistry::Of(kind);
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
            const QuotaRules recognitionRules = QuotaRulesFor(service);
            std::string recognitionDay;
            if (!recognition.url.empty() && recognitionRules.recognitionCounts &&
                !ledger.TakeCall(kind, recognitionRules.dailyCap, recognitionDay)) {
                ServiceAnswer capped;
                capped.failure = FailureOwner::Account;
                capped.account = AccountProblem::DailyCap;
                capped.reason = text::Gbk("今日查询次数已用完：") + text::Gbk(profile.displayName);
                return AccountFailure(capped, permit);
            }
            if (!recognition.url.empty()) {
                Ask(recognition, body, outcome);
                // Where recognitions count, one that never reached the service does not.
                if (recognitionRules.recognitionCounts &&
                    (!ReachedService(outcome) || outcome.kind == WebRequestOutcome::Kind::NoRequest)) {
                    ledger.GiveBack(kind, recognitionDay);
                }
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
        if (phoneTail.empty() && profile.NeedsPhone(carrierCode)) {
            return WriteFailure(host, rowIndex,
                                NumberFailure(NumberProblem::PhoneNeeded, "需要收件人手机后四位"),
                                permit, CarrierDisplayName(kind, carrierCode));
        }
    }
    const std::string knownCarrier =
        kind == ServiceKind::Default ? std::string() : CarrierDisplayName(kind, carrierCode);

    // One of the day's calls is taken before the request (so five workers
    // together never pass the cap) and given back when the request never
    // reached the service: an hour offline spends nothing.
    const QuotaRules rules = QuotaRulesFor(service);
    std::string callDay;
    if (!ledger.TakeCall(kind, rules.dailyCap, callDay)) {
        ServiceAnswer capped;
        capped.failure = FailureOwner::Account;
        capped.account = AccountProblem::DailyCap;
        capped.reason = text::Gbk("今日查询次数已用完：") + text::Gbk(profile.displayName) +
                        text::Gbk("今天已用满") + std::to_string(rules.dailyCap) +
                        text::Gbk("次（每日上限），其余单号明天再查");
        return AccountFailure(capped, permit);
    }
    Ask(tracker->MakeRequest(number, carrierCode, phoneTail), body, outcome);
    ServiceAnswer answer = tracker->ReadAnswer(outcome, body);
    const bool spent = answer.reached && outcome.kind != WebRequestOutcome::Kind::NoRequest;
    if (!spent) {
        ledger.GiveBack(kind, callDay);
    } else if (answer.failure != FailureOwner::Account) {
        // An answer about the account says nothing of the number: it waits
        // no interval for it, and is asked as soon as the account is fixed.
        ledger.Asked(kind, number);
    }

    switch (answer.failure) {
        case FailureOwner::Account: return AccountFailure(answer, permit);
        case FailureOwner::Number:
            if (answer.problem == NumberProblem::NoTraces && !knownCarrier.empty()) {
                // The service knows the number's carrier but has no scan yet:
                // an answer without traces (暂无轨迹), the carrier shown.
                answer.failure = FailureOwner::None;
                answer.traces.clear();
                answer.state.clear();
                answer.fallbackState.clear();
                break;
            }
            if (answer.problem == NumberProblem::NoTraces) ledger.NoResult(kind, number);
            return WriteFailure(host, rowIndex, answer, permit, knownCarrier);
        case FailureOwner::Passing: return WriteFailure(host, rowIndex, answer, permit, knownCarrier);
        case FailureOwner::None: break;
    }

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
    bool final = false;
    if (kind != ServiceKind::Default && !answer.traces.empty()) {
        std::string_view code = answer.state;
        StateStatus state = ServiceStateRules::Status(kind, code);
        if (state.status == nullptr && answer.fallbackState != answer.state) {
            code = answer.fallbackState;
            state = ServiceStateRules::Status(kind, code);
        }
        if (state.status != nullptr) {
            status = ReadServiceState(host, kind, state, code, statusInput);
            final = state.final;
        }
    }
    if (status.empty() && (!answer.traces.empty() || kind == ServiceKind::Default)) {
        status = service.extendedStatus
                     ? ExtendedStatusRules::ApplyWithStatusRules(host, statusInput)
                     : StatusRules::Apply(host, statusInput);
    }
    ledger.Answered(kind, number, final, latestTime);
    if (answer.traces.empty()) ledger.NoResult(kind, number);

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
