#include "engine/services/kuaidi100/kuaidi100_service.h"
#include "engine/service_checks.h"
#include "text/gbk_text.h"

namespace quillo::engine {
namespace {

QuotaRules Quota(const ServiceSettings&) {
    QuotaRules rules;
    // "Query each number at most hourly"; more than 48 queries of one number
    // in 24 hours lock it for a day.
    rules.perNumberInterval = std::chrono::minutes(60);
    rules.limitIn24Hours = 48;
    rules.noResultBackOff = std::chrono::minutes(60);
    rules.minimumAutoQueryMinutes = 60;
    return rules;
}

void ReadFields(ServiceSettings& settings) {
    settings.k100Customer = settings.Value("k100_customer");
    settings.k100Key = settings.Value("k100_key");
    settings.k100Url = settings.Value("k100_url");
    settings.k100AutoUrl = settings.Value("k100_auto_url");
}

std::unique_ptr<TrackingService> Make(const ServiceSettings& settings) {
    return std::make_unique<Kuaidi100Service>(settings);
}

std::string SetupProblem(const ServiceSettings& settings) {
    if (settings.k100Customer.empty() || settings.k100Key.empty()) {
        return text::Gbk("快递100的授权码或授权key还没有填写：请在“设置”的“服务账号”一节填写");
    }
    if (std::string problem = ServiceUrlProblem("k100_url", settings.k100Url); !problem.empty()) {
        return problem;
    }
    return ServiceUrlProblem("k100_auto_url", settings.k100AutoUrl);
}

using K = StateKind;

// resultv2=4: the basic states and their advanced sub-codes. Signed for
// (3xx), refused (4, 14) and cancelled (401) end the journey.
std::vector<StateEntry> States() {
    return {
        {0, K::InTransit},       {1001, K::InTransit},     {1002, K::InTransit},
        {1003, K::InTransit},    {1, K::PickedUp},         {101, K::AwaitingPickUp},
        {102, K::AwaitingPickUp}, {103, K::PickedUp},      {5, K::OutForDelivery},
        {501, K::PickupPoint},   {3, K::Signed, true},     {301, K::Signed, true},
        {302, K::Signed, true},  {303, K::Signed, true},   {304, K::Signed, true},
        {6, K::Returned},        {4, K::Refused, true},    {14, K::Refused, true},
        {401, K::Difficult, true}, {7, K::Forwarded},      {2, K::Difficult},
        {201, K::Problem},       {202, K::Difficult},      {203, K::Refused},
        {204, K::Problem},       {205, K::Problem},        {206, K::NoContact},
        {207, K::BadAddress},    {208, K::Difficult},      {209, K::Difficult},
        {210, K::Difficult},     {8, K::Customs},          {10, K::Customs},
        {11, K::Customs},        {12, K::Customs},         {13, K::Customs},
    };
}

}  // namespace

const ServiceProfile& Kuaidi100Profile() {
    static const ServiceProfile profile = [] {
        ServiceProfile p;
        p.kind = ServiceKind::Kuaidi100;
        p.displayName = "快递100";
        p.fields = {
            {"k100_customer", "授权码（customer）"},
            {"k100_key", "授权key", true},
        };
        p.hiddenKeys = {"k100_url", "k100_auto_url"};
        p.states = States();
        p.phoneCarriers = {"shunfeng", "shunfengkuaiyun"};
        p.carrierColumn = "kuaidi100";
        p.quota = &Quota;
        p.readFields = &ReadFields;
        p.make = &Make;
        p.setupProblem = &SetupProblem;
        return p;
    }();
    return profile;
}

}  // namespace quillo::engine
