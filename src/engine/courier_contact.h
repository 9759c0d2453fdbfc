// The courier a scan text names: "派件员【张三，13800138000】正在派件",
// "快递员：李四（电话：13912345678）", "配送员王五已出发，联系电话15012345678".
// Support calls the courier first, so the route window shows the name and
// phone on a line of their own. GBK in and out; no state.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillo::engine {

struct CourierContact {
    std::string role;   // 派件员, 快递员, 配送员 … as the text says it
    std::string name;   // may be empty when only a phone is given
    std::string phone;  // may be empty when only a name is given; masked digits kept as given
    bool operator==(const CourierContact&) const = default;
};

// The courier named in one scan text, or nothing when it names none (a role
// word with neither a name nor a phone after it is no courier).
std::optional<CourierContact> CourierIn(std::string_view scanText);

// The courier of the newest scan of a route (RouteText: "time content[换行]"
// records, newest first) that names one.
std::optional<CourierContact> CourierOfRoute(std::string_view routeText);

// "派件员 张三 13800138000" (GBK), what the copy button copies.
std::string CourierLine(const CourierContact& courier);

}  // namespace quillo::engine
