// "测试连接": one harmless call to the chosen service, and what it answered
// in plain words. 快递100 is asked about a number that cannot exist (a
// failed query is not charged); 快递鸟 gets a 单号识别 (2002) that finds
// nothing (not charged); the default service a query of such a number.
// Blocking: call it off the GUI thread.
#pragma once

#include <string>

#include "engine/service_settings.h"
#include "engine/tracking_service.h"

namespace quillo::engine {

enum class ProbeVerdict {
    Usable,
    BadSignature,
    KeyExpired,
    NoPlan,
    DailyCap,
    BadRequest,
    ConnectFailed,
    Other,
};

struct ProbeResult {
    ProbeVerdict verdict = ProbeVerdict::Other;
    std::string words;  // GBK: 可以使用, 签名错误, key已过期或余额不足, 没有可用套餐,
    // 今日查询次数已用完, 请求参数有误或单量已用完, 连接失败, …
};

ProbeResult ProbeService(const ServiceSettings& settings);

// Whether the account is the trouble, asked at most once per account while
// the program runs (an account found usable is not asked again; one found
// wrong is asked again next time, it may have been mended). For a run whose
// number recognitions come back empty: a wrong 快递100 key is answered with
// an empty list there, so only the query itself can tell. A failure whose
// owner is Account names the problem as the run's notice does; anything else
// says nothing. Blocking: call it off the GUI thread.
ServiceAnswer CheckAccountOnce(const ServiceSettings& settings);
void ForgetAccountChecksForTesting();

}  // namespace quillo::engine
