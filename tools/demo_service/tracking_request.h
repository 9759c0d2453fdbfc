// Checks a tracking request the way the tracking service does and takes the
// waybill number out of it.
#pragma once

#include <string>
#include <string_view>

namespace quillo::demo {

struct TrackingRequest {
    bool valid = false;
    int errorCode = 0;      // the result_code answered for an invalid request
    std::string message;    // why it is invalid (UTF-8)
    std::string number;     // gtex_bill_code, when it could be read
};

// `method` is the HTTP method, `target` the raw request target (path and
// query exactly as sent). Expects a POST to /gt_open/query/order/query.action
// with exactly the keys gtex_type, gtex_sign, gtex_user_login, gtex_method,
// timestamp and gtex_params, in this order, the given credentials, and
// gtex_params a JSON object holding gtex_bill_code as a string.
TrackingRequest CheckTrackingRequest(std::string_view method, std::string_view target,
                                     std::string_view sign, std::string_view login);

// %XX sequences decoded; everything else, '+' included, kept as it is.
std::string PercentDecode(std::string_view text);

}  // namespace quillo::demo
