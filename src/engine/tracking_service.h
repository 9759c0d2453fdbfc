// A tracking service as one replaceable piece: how the request for one
// number is made, and how the service's answer reads into one normalised
// answer the query worker writes the row from. The default service keeps
// the wire the window has always spoken; 快递100 and 快递鸟 are the others.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/query_host.h"
#include "engine/service_settings.h"
#include "engine/web/web_request.h"

namespace quillo::engine {

// One request on the wire. Credentials go only into `body`, never into the
// URL (the default service's own wire excepted, which is kept as it is).
struct ServiceRequest {
    std::string url;
    int method = 0;  // as WebRequest: 0 GET, 1 POST
    std::string body;
    std::string headers;  // CR LF separated lines
};

// One trace of a parcel (GBK).
struct Trace {
    std::string time;
    std::string text;
};

// Whose a failure is.
enum class FailureOwner {
    None,     // the service answered with a result
    Number,   // this number's: phone, carrier, no traces yet
    Account,  // the account's: signature, key, balance, plan, daily cap; stops the run
    Passing,  // the service's passing trouble (busy, unreachable, garbled); back off
};

// What kind of number failure, for what the row says and what to do next.
enum class NumberProblem {
    None,
    PhoneNeeded,     // phone missing or wrong
    CarrierUnknown,  // no carrier code, or one the service refused
    NoTraces,        // the service has nothing for it yet
    NotFound,        // the service knows no such waybill
};

// What kind of account failure, named apart in 测试连接 and the stop notice.
enum class AccountProblem {
    None,
    BadSignature,  // signature, ID or key wrong
    KeyExpired,    // key expired, no balance
    NoPlan,        // the service's plan is not opened
    DailyCap,      // the day's calls are used up
    BadRequest,    // the service refused the request's parameters (快递100 400)
};

struct ServiceAnswer {
    FailureOwner failure = FailureOwner::None;
    NumberProblem problem = NumberProblem::None;
    AccountProblem account = AccountProblem::None;
    // GBK; why it failed, as the row or the balloon shows it.
    std::string reason;
    // The carrier's display name for column 2 (GBK).
    std::string carrierName;
    // Newest first.
    std::vector<Trace> traces;
    // The service's own state code as it gave it ("3", "301", "202"); empty
    // when it gives none. `fallbackState` is the coarser state to read when
    // the state table does not know `state`.
    std::string state;
    std::string fallbackState;
    // The carrier code the service answered with (GBK; empty when none).
    std::string carrierCode;
    // The service is busy: wait a while before the next request.
    bool backOff = false;
    // Whether the service reached us at all (for the run's unreachable count).
    bool reached = true;
};

class TrackingService {
public:
    virtual ~TrackingService() = default;

    // The request for `number` (GBK) with `carrierCode` (the service's own
    // code; empty when none is known).
    virtual ServiceRequest MakeRequest(const std::string& number, const std::string& carrierCode,
                                       const std::string& phoneTail) const = 0;
    // The answer to that request.
    virtual ServiceAnswer ReadAnswer(const WebRequestOutcome& outcome,
                                     const std::string& body) const = 0;

    // Whether this service needs a carrier code before it can be asked.
    virtual bool NeedsCarrier() const { return false; }
    // The service's own number recognition: the request, and the candidate
    // codes read from its answer (most likely first). No request (empty URL)
    // when the service has none.
    virtual ServiceRequest MakeRecognitionRequest(const std::string& /*number*/) const {
        return {};
    }
    virtual std::vector<std::string> ReadRecognition(const std::string& /*body*/,
                                                     ServiceAnswer& /*failure*/) const {
        return {};
    }
    virtual ServiceKind Kind() const = 0;
};

// The service `settings` choose.
std::unique_ptr<TrackingService> MakeTrackingService(const ServiceSettings& settings);

// Puts traces newest first: a list whose first time is earlier than its
// last is reversed (times are "yyyy-MM-dd HH:mm:ss", which sort as text).
void NormaliseTraceOrder(std::vector<Trace>& traces);

// The built-in addresses of the services (overridable in softset.ini).
inline constexpr const char* kKuaidi100QueryUrl = "https://poll.kuaidi100.com/poll/query.do";
inline constexpr const char* kKuaidi100AutoUrl = "https://www.kuaidi100.com/autonumber/auto";
inline constexpr const char* kKdniaoUrl = "https://api.kdniao.com/Ebusiness/EbusinessOrderHandle.aspx";

}  // namespace quillo::engine
