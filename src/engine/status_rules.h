// The status rules: turn the content of a parcel's latest scan into a
// TrackStatus, colour the row and collect arrival notices.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/query_host.h"

namespace quillo::engine {

// What one successful query knows when the rules run. Texts are GBK.
struct StatusInput {
    int rowIndex = 0;
    std::string_view latestContent;
    std::string_view latestTime;
    std::string_view waybillNumber;
    std::string_view carrierName;  // the display name that goes into column 2
};

class StatusRules {
public:
    // Evaluates every rule in order, with no early exit. Each rule that holds
    // replaces the status, sets the row's text colour at once (default
    // background) and, when it is a notice rule, appends its own
    // ArrivalNotice at once. Returns the status of the last rule that held,
    // or the empty text. Writes no cell. Keeps no state between calls.
    static std::string Apply(QueryHost& host, const StatusInput& input);

    // The status Apply would return for `content`, touching nothing.
    static const std::string& Status(std::string_view content);

    // "快递名称：" carrier " 快递单号：" number CR LF time " " content CR LF.
    static std::string ArrivalNotice(std::string_view carrierName, std::string_view waybillNumber,
                                     std::string_view latestTime, std::string_view latestContent);
};

}  // namespace quillo::engine
