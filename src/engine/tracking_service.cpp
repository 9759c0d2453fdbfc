#include "engine/tracking_service.h"

#include <algorithm>

#include "engine/services/registry.h"

namespace quillo::engine {

ServiceKind ServiceKindFromKey(const std::string& value) {
    const ServiceProfile* profile = ServiceRegistry::Find(value);
    return profile != nullptr ? profile->kind : ServiceKind::Default;
}

std::string ServiceKindKey(ServiceKind kind) { return std::string(kind.Key()); }

std::unique_ptr<TrackingService> MakeTrackingService(const ServiceSettings& settings) {
    return ServiceRegistry::Of(settings.kind).make(settings);
}

void NormaliseTraceOrder(std::vector<Trace>& traces) {
    if (traces.size() < 2) return;
    if (traces.front().time < traces.back().time) std::reverse(traces.begin(), traces.end());
}

}  // namespace quillo::engine
