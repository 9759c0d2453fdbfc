// 快递鸟 即时查询 (RequestType 1002, or 8001 增值版) and 单号识别 (2002), all
// on one address. The form carries RequestData, EBusinessID, RequestType,
// DataSign and DataType=2; DataSign is Base64 of the lower-case hex MD5 of
// the UTF-8 bytes of RequestData + API key. Traces come oldest first.
#pragma once

#include "engine/services/service_profile.h"
#include "engine/tracking_service.h"

namespace quillo::engine {

class KdniaoService : public TrackingService {
public:
    explicit KdniaoService(ServiceSettings settings) : settings_(std::move(settings)) {}

    // RequestData for a query (UTF-8 JSON, member order fixed); CustomerName
    // only when a phone tail is known.
    static std::string QueryData(const std::string& number, const std::string& carrierCode,
                                 const std::string& phoneTail);
    // BASE64(lower_hex(MD5(requestData + key))), before form encoding.
    static std::string DataSign(const std::string& requestData, const std::string& key);
    // The whole form body for `requestType`.
    static std::string FormBody(const std::string& requestData, const std::string& businessId,
                                const std::string& key, const std::string& requestType);

    ServiceRequest MakeRequest(const std::string& number, const std::string& carrierCode,
                               const std::string& phoneTail) const override;
    ServiceAnswer ReadAnswer(const WebRequestOutcome& outcome,
                             const std::string& body) const override;
    ServiceKind Kind() const override { return ServiceKind::Kdniao; }
    bool NeedsCarrier() const override { return true; }
    ServiceRequest MakeRecognitionRequest(const std::string& number) const override;
    std::vector<std::string> ReadRecognition(const std::string& body,
                                             ServiceAnswer& failure) const override;

private:
    std::string Url() const;
    ServiceSettings settings_;
};

// Its profile: account fields, states, quota rules, carriers needing a phone.
const ServiceProfile& KdniaoProfile();

}  // namespace quillo::engine
