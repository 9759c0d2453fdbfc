// The states 快递100 and 快递鸟 give a parcel, read into column 7: beside
// the status rules, and before them. Where the service states the parcel's
// state and this table knows it, the table decides the status, colour and
// notice; the text rules decide only where the service gives no state (or
// one this table does not know).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/query_host.h"
#include "engine/service_settings.h"
#include "engine/status_rules.h"

namespace quillo::engine {

struct StateStatus {
    const std::string* status = nullptr;  // null when the table does not know the state
    std::uint32_t colour = 0;
    bool notice = false;
    // The service calls the parcel's journey over (signed for, refused and
    // returned to the sender): not queried again once a day old.
    bool final = false;
    // A coarse state: the text rules decide within its families.
    bool coarse = false;
};

class ServiceStateRules {
public:
    // The row of the table for `state` ("3", "301", "202") of service `kind`.
    static StateStatus Status(ServiceKind kind, std::string_view state);

    // Sets the row's colour, appends the arrival notice for a notice state
    // and returns the status; the empty text (and nothing touched) when the
    // table does not know the state.
    static std::string Apply(QueryHost& host, ServiceKind kind, std::string_view state,
                             const StatusInput& input);

    // Statuses only this table gives (GBK): 已揽收, 疑难, 问题件, 无法联系, 地址不详.
    static std::vector<std::string> OwnStatuses();
};

}  // namespace quillo::engine
