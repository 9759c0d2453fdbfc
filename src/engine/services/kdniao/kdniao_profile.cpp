#include <charconv>

#include "engine/services/kdniao/kdniao_service.h"
#include "engine/service_checks.h"
#include "text/gbk_text.h"

namespace quillo::engine {
namespace {

// A positive whole number of at most seven digits; `fallback` otherwise.
int Positive(std::string_view text, int fallback) {
    int value = 0;
    if (text.empty() || text.size() > 7) return fallback;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value <= 0) return fallback;
    return value;
}

QuotaRules Quota(const ServiceSettings& settings) {
    QuotaRules rules;
    // The documentation of 1002 gives only the daily cap; half an hour per
    // number is what the other service advises for its own map-track query.
    rules.perNumberInterval = std::chrono::minutes(settings.kdnIntervalMinutes);
    rules.noResultBackOff = std::chrono::minutes(60);
    rules.dailyCap = settings.kdnType == "8001" ? 0 : settings.kdnDailyCap;
    return rules;
}

void ReadFields(ServiceSettings& settings) {
    settings.kdnId = settings.Value("kdn_id");
    settings.kdnKey = settings.Value("kdn_key");
    settings.kdnType = settings.Value("kdn_type") == "8001" ? "8001" : "1002";
    settings.kdnUrl = settings.Value("kdn_url");
    settings.kdnDailyCap = Positive(settings.Value("kdn_daily_cap"), 500);
    settings.kdnIntervalMinutes = Positive(settings.Value("kdn_interval"), 30);
}

std::unique_ptr<TrackingService> Make(const ServiceSettings& settings) {
    return std::make_unique<KdniaoService>(settings);
}

std::string SetupProblem(const ServiceSettings& settings) {
    if (settings.kdnId.empty() || settings.kdnKey.empty()) {
        return text::Gbk("快递鸟的用户ID或API key还没有填写：请在“设置”的“服务账号”一节填写");
    }
    return ServiceUrlProblem("kdn_url", settings.kdnUrl);
}

using K = StateKind;

// State and StateEx share one vocabulary. Signed for (3, 3xx) and returned
// and signed for by the sender (406) end the journey. State 2 is all 1002
// gives for a parcel on its way, out for delivery or at a pickup point.
std::vector<StateEntry> States() {
    return {
        {1, K::PickedUp},        {10, K::AwaitingPickUp},  {2, K::InTransit, false, true},
        {201, K::InTransit},     {204, K::InTransit},      {205, K::InTransit},
        {206, K::InTransit},     {202, K::OutForDelivery}, {211, K::PickupPoint},
        {3, K::Signed, true},    {301, K::Signed, true},   {302, K::Signed, true},
        {304, K::Signed, true},  {311, K::Signed, true},   {4, K::ProblemParcel},
        {401, K::ProblemParcel}, {402, K::Problem},        {403, K::ProblemParcel},
        {404, K::Refused},       {405, K::Problem},        {406, K::Returned, true},
        {407, K::Returned},      {412, K::Problem},        {413, K::ProblemParcel},
        {414, K::ProblemParcel}, {415, K::ProblemParcel},  {416, K::NoContact},
        {417, K::ProblemParcel}, {418, K::ProblemParcel},  {419, K::Problem},
        {420, K::BadAddress},    {421, K::NoContact},      {422, K::ProblemParcel},
        {423, K::ProblemParcel}, {5, K::Forwarded},        {6, K::Customs},
        {601, K::Customs},       {602, K::Customs},        {603, K::Customs},
        {604, K::Customs},
    };
}

}  // namespace

const ServiceProfile& KdniaoProfile() {
    static const ServiceProfile profile = [] {
        ServiceProfile p;
        p.kind = ServiceKind::Kdniao;
        p.displayName = "快递鸟";
        p.fields = {
            {"kdn_id", "用户ID（EBusinessID）"},
            {"kdn_key", "API key", true},
            {"kdn_type", "接口", false, {{"1002", "1002 即时查询"}, {"8001", "8001 即时查询（增值版）"}},
             0, "1002"},
            {"kdn_daily_cap", "1002 每日查询上限（次/天）", false, {}, 1, "500"},
            {"kdn_interval", "同一单号查询间隔（分钟）", false, {}, 1, "30"},
        };
        p.hiddenKeys = {"kdn_url"};
        p.states = States();
        p.phoneCarriers = {"SF"};
        p.carrierColumn = "kdniao";
        p.quota = &Quota;
        p.readFields = &ReadFields;
        p.make = &Make;
        p.setupProblem = &SetupProblem;
        // 单号识别 (2002) is not billed when it finds nothing.
        p.probeByRecognition = true;
        return p;
    }();
    return profile;
}

}  // namespace quillo::engine
