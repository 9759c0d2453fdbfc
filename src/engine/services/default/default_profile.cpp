#include "engine/query_worker.h"
#include "engine/service_checks.h"
#include "engine/services/default/default_service.h"
#include "text/gbk_text.h"

namespace quillo::engine {
namespace {

std::string HostCheck(std::string_view value) { return ServiceHostProblem(value); }
std::string SignCheck(std::string_view value) { return ServiceSignProblem(value); }
std::string LoginCheck(std::string_view value) { return ServiceLoginProblem(value); }

QuotaRules Quota(const ServiceSettings&) { return {}; }

void ReadFields(ServiceSettings& settings) {
    // The default service's settings are the window's own three keys; a
    // value of the profile's fields read with them stands in only when given.
    if (const std::string host = settings.Value("service_host"); !host.empty()) settings.host = host;
    if (const std::string sign = settings.Value("service_sign"); !sign.empty()) settings.sign = sign;
    if (const std::string login = settings.Value("service_login"); !login.empty()) {
        settings.login = login;
    }
}

std::unique_ptr<TrackingService> Make(const ServiceSettings& settings) {
    return std::make_unique<DefaultService>(settings);
}

std::string SetupProblem(const ServiceSettings& settings) {
    return ServiceHostUsable(settings)
               ? std::string()
               : text::Gbk("还没有设置跟踪服务：请在“设置”的“服务账号”一节选择服务并填写账号");
}

}  // namespace

const ServiceProfile& DefaultProfile() {
    static const ServiceProfile profile = [] {
        ServiceProfile p;
        p.kind = ServiceKind::Default;
        p.displayName = "默认服务";
        p.fields = {
            {"service_host", "服务地址", false, {}, 0, {}, &HostCheck},
            {"service_sign", "签名", true, {}, 0, {}, &SignCheck},
            {"service_login", "登录账号", false, {}, 0, {}, &LoginCheck},
        };
        p.carrierColumn = "default";
        p.quota = &Quota;
        p.readFields = &ReadFields;
        p.make = &Make;
        p.setupProblem = &SetupProblem;
        return p;
    }();
    return profile;
}

}  // namespace quillo::engine
