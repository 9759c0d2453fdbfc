#include "engine/service_probe.h"

#include <mutex>
#include <set>

#include "engine/query_worker.h"
#include "engine/services/default/default_service.h"
#include "engine/services/registry.h"
#include "engine/tracking_service.h"
#include "engine/web/web_request.h"
#include "text/gbk_text.h"

namespace quillo::engine {
namespace {

// A number no carrier gives out.
constexpr const char* kProbeNumber = "QUILLOTEST0000";

ProbeResult Verdict(ProbeVerdict verdict, const char* utf8) {
    return {verdict, text::Gbk(utf8)};
}

ProbeResult FromAnswer(const ServiceAnswer& answer) {
    if (!answer.reached) return Verdict(ProbeVerdict::ConnectFailed, "连接失败");
    switch (answer.failure) {
        case FailureOwner::None:
        case FailureOwner::Number: return Verdict(ProbeVerdict::Usable, "可以使用");
        case FailureOwner::Account:
            switch (answer.account) {
                case AccountProblem::BadSignature:
                    return Verdict(ProbeVerdict::BadSignature, "签名错误");
                case AccountProblem::NoPlan: return Verdict(ProbeVerdict::NoPlan, "没有可用套餐");
                case AccountProblem::DailyCap:
                    return Verdict(ProbeVerdict::DailyCap, "今日查询次数已用完");
                case AccountProblem::BadRequest:
                    return Verdict(ProbeVerdict::BadRequest,
                                   "请求参数有误或单量已用完（找不到对应公司）");
                case AccountProblem::KeyExpired:
                case AccountProblem::None: break;
            }
            return Verdict(ProbeVerdict::KeyExpired, "key已过期或余额不足");
        case FailureOwner::Passing: break;
    }
    ProbeResult other{ProbeVerdict::Other, answer.reason};
    return other;
}

}  // namespace

ProbeResult ProbeService(const ServiceSettings& settings) {
    const std::string problem = ServiceSetupProblem(settings);
    if (!problem.empty()) return {ProbeVerdict::Other, problem};
    const std::unique_ptr<TrackingService> service = MakeTrackingService(settings);
    const ServiceProfile& profile = ServiceRegistry::Of(settings.kind);
    const bool recognition = profile.probeByRecognition;
    ServiceRequest request;
    if (recognition) {
        request = service->MakeRecognitionRequest(kProbeNumber);
    } else {
        request = service->MakeRequest(kProbeNumber, profile.probeCarrier, "");
    }
    const std::string body =
        WebRequest(request.url, request.method, request.body, nullptr, nullptr, request.headers);
    const WebRequestOutcome outcome = LastWebRequestOutcome();
    if (outcome.kind != WebRequestOutcome::Kind::Answered && body.empty()) {
        return Verdict(ProbeVerdict::ConnectFailed, "连接失败");
    }
    if (recognition) {
        ServiceAnswer failure;
        service->ReadRecognition(body, failure);
        // Nothing recognised for the made-up number is the usable answer.
        if (failure.failure != FailureOwner::Account && outcome.httpStatus >= 200 &&
            outcome.httpStatus < 300 && !body.empty() && body.front() == '{') {
            return Verdict(ProbeVerdict::Usable, "可以使用");
        }
        if (failure.failure == FailureOwner::Account) return FromAnswer(failure);
        return {ProbeVerdict::Other, TransportFailureReason(outcome, body)};
    }
    ServiceAnswer answer = service->ReadAnswer(outcome, body);
    if (settings.kind == ServiceKind::Default && answer.failure == FailureOwner::Passing &&
        outcome.kind == WebRequestOutcome::Kind::Answered && outcome.httpStatus == 200) {
        // The default service says what it thinks of the made-up number.
        return {ProbeVerdict::Other, answer.reason};
    }
    return FromAnswer(answer);
}

namespace {

std::mutex& CheckedMutex() {
    static std::mutex mutex;
    return mutex;
}

std::set<std::string>& UsableAccounts() {
    static auto* accounts = new std::set<std::string>;
    return *accounts;
}

std::string AccountIdentity(const ServiceSettings& settings) {
    std::string id(ServiceKindKey(settings.kind));
    for (const std::string* part : {&settings.k100Customer, &settings.k100Key, &settings.k100Url,
                                    &settings.kdnId, &settings.kdnKey, &settings.kdnUrl,
                                    &settings.host, &settings.sign, &settings.login}) {
        id += '\n';
        id += *part;
    }
    return id;
}

}  // namespace

ServiceAnswer CheckAccountOnce(const ServiceSettings& settings) {
    const std::string id = AccountIdentity(settings);
    // Held across the one request: the workers of a run that meet an empty
    // recognition together wait for the first one's answer, not ask again.
    std::lock_guard lock(CheckedMutex());
    if (UsableAccounts().count(id) != 0) return {};
    const std::unique_ptr<TrackingService> service = MakeTrackingService(settings);
    const ServiceRequest request = settings.kind == ServiceKind::Kdniao
                                       ? service->MakeRecognitionRequest(kProbeNumber)
                                       : service->MakeRequest(kProbeNumber, "ems", "");
    const std::string body =
        WebRequest(request.url, request.method, request.body, nullptr, nullptr, request.headers);
    const WebRequestOutcome outcome = LastWebRequestOutcome();
    ServiceAnswer answer;
    if (settings.kind == ServiceKind::Kdniao) {
        service->ReadRecognition(body, answer);
    } else {
        answer = service->ReadAnswer(outcome, body);
    }
    if (answer.failure == FailureOwner::Account) return answer;
    // Unreachable or garbled says nothing about the account: asked again
    // at the next empty recognition.
    if (answer.reached && answer.failure != FailureOwner::Passing) UsableAccounts().insert(id);
    return {};
}

void ForgetAccountChecksForTesting() {
    std::lock_guard lock(CheckedMutex());
    UsableAccounts().clear();
}

}  // namespace quillo::engine
