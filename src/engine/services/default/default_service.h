// The default tracking service: the request and answer the window has always
// spoken (query.action with the signature and login in the URL), unchanged.
#pragma once

#include "engine/services/service_profile.h"
#include "engine/tracking_service.h"

namespace quillo::engine {

class DefaultService : public TrackingService {
public:
    explicit DefaultService(ServiceSettings settings) : settings_(std::move(settings)) {}

    ServiceRequest MakeRequest(const std::string& number, const std::string& carrierCode,
                               const std::string& phoneTail) const override;
    ServiceAnswer ReadAnswer(const WebRequestOutcome& outcome,
                             const std::string& body) const override;
    ServiceKind Kind() const override { return ServiceKind::Default; }

private:
    ServiceSettings settings_;
};

// The default service's profile: host, signature and login; no quota rules.
const ServiceProfile& DefaultProfile();

// What a failed request or a failed answer of any service means for the row
// when the answer itself says nothing more: network, time-out, HTTP status,
// an empty or unreadable body (GBK).
std::string TransportFailureReason(const WebRequestOutcome& outcome, const std::string& body);

// Whether any answer came back from the service: a status line is an answer,
// whatever followed it. A request never made is not the service's doing.
bool ReachedService(const WebRequestOutcome& outcome);

}  // namespace quillo::engine
