// 快递100 实时快递查询 (poll/query.do) and its 智能单号识别 (autonumber).
// The form carries customer, sign and param; sign is the upper-case hex MD5
// of the UTF-8 bytes of param + key + customer. The answer is asked for with
// resultv2=4, so its state carries the advanced sub-codes.
#pragma once

#include "engine/services/service_profile.h"
#include "engine/tracking_service.h"

namespace quillo::engine {

class Kuaidi100Service : public TrackingService {
public:
    explicit Kuaidi100Service(ServiceSettings settings) : settings_(std::move(settings)) {}

    // The param JSON for one number (UTF-8), member order fixed.
    static std::string Param(const std::string& number, const std::string& carrierCode,
                             const std::string& phoneTail);
    // UPPER(HEX(MD5(param + key + customer))).
    static std::string Sign(const std::string& param, const std::string& key,
                            const std::string& customer);

    ServiceRequest MakeRequest(const std::string& number, const std::string& carrierCode,
                               const std::string& phoneTail) const override;
    ServiceAnswer ReadAnswer(const WebRequestOutcome& outcome,
                             const std::string& body) const override;
    ServiceKind Kind() const override { return ServiceKind::Kuaidi100; }
    bool NeedsCarrier() const override { return true; }
    ServiceRequest MakeRecognitionRequest(const std::string& number) const override;
    std::vector<std::string> ReadRecognition(const std::string& body,
                                             ServiceAnswer& failure) const override;

private:
    ServiceSettings settings_;
};

// Its profile: account fields, states, quota rules, carriers needing a phone.
const ServiceProfile& Kuaidi100Profile();

}  // namespace quillo::engine
