// One tracking query: asks the service about the number in column 1 of a row
// and writes the answer into that row.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "engine/query_host.h"
#include "engine/service_settings.h"

namespace quillo::engine {

// Gives the worker's permit back to the run that started it. Called exactly
// once, after the row's last cell write.
using PermitRelease = std::function<void()>;

// The tracking URL for `number`: the number is escaped as a JSON string value
// and every byte outside A-Z a-z 0-9 - . _ ~ is percent-encoded, so an
// ordinary number goes on the wire unchanged.
std::string BuildTrackingUrl(const ServiceSettings& service, std::string_view number);

// Runs on a thread of its own; returns when the row is written.
void QueryWorker(QueryHost& host, const ServiceSettings& service, int rowIndex,
                 PermitRelease releasePermit);

// The routine a batch run starts for each row.
using WorkerRoutine = void (*)(QueryHost&, const ServiceSettings&, int, PermitRelease);

}  // namespace quillo::engine
