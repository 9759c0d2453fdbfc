#include "tracking_request.h"

#include <array>
#include <nlohmann/json.hpp>
#include <vector>

namespace quillo::demo {
namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

TrackingRequest Invalid(int code, std::string message) {
    TrackingRequest request;
    request.errorCode = code;
    request.message = std::move(message);
    return request;
}

}  // namespace

std::string PercentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = HexValue(text[i + 1]);
            const int low = HexValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

TrackingRequest CheckTrackingRequest(std::string_view method, std::string_view target,
                                     std::string_view sign, std::string_view login) {
    if (method != "POST") return Invalid(1004, "请求方式错误，只接受POST");

    const std::size_t question = target.find('?');
    const std::string_view path = target.substr(0, question);
    if (path != "/gt_open/query/order/query.action") return Invalid(1004, "接口地址错误");
    if (question == std::string_view::npos) return Invalid(1003, "缺少参数");

    std::vector<std::pair<std::string_view, std::string_view>> params;
    std::string_view query = target.substr(question + 1);
    while (true) {
        const std::size_t amp = query.find('&');
        const std::string_view item = query.substr(0, amp);
        const std::size_t equals = item.find('=');
        if (equals == std::string_view::npos) return Invalid(1003, "参数格式错误");
        params.emplace_back(item.substr(0, equals), item.substr(equals + 1));
        if (amp == std::string_view::npos) break;
        query.remove_prefix(amp + 1);
    }

    static constexpr std::array<std::string_view, 6> kKeys = {
        "gtex_type", "gtex_sign", "gtex_user_login", "gtex_method", "timestamp", "gtex_params"};
    if (params.size() != kKeys.size()) return Invalid(1003, "参数个数错误");
    for (std::size_t i = 0; i < kKeys.size(); ++i) {
        if (params[i].first != kKeys[i]) return Invalid(1003, "参数顺序或名称错误");
    }
    if (params[0].second != "json") return Invalid(1003, "gtex_type错误");
    if (params[1].second != sign || params[2].second != login) {
        return Invalid(1001, "签名验证失败");
    }
    if (params[3].second != "getOrderByBillCode") return Invalid(1002, "接口方法不存在");
    if (params[4].second != "2015-02-01%2015:00:30") return Invalid(1003, "时间戳错误");

    const nlohmann::json parsed =
        nlohmann::json::parse(PercentDecode(params[5].second), nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object() || parsed.size() != 1 ||
        !parsed.contains("gtex_bill_code") || !parsed["gtex_bill_code"].is_string()) {
        return Invalid(1003, "gtex_params不是合法的JSON");
    }
    TrackingRequest request;
    request.valid = true;
    request.number = parsed["gtex_bill_code"].get<std::string>();
    return request;
}

}  // namespace quillo::demo
