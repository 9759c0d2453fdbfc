// The ten columns of the waybill table, shared by both list controls, and the
// status texts of column 7. Texts are GBK.
#pragma once

#include <array>
#include <string>

namespace quillo::engine {

enum Column : int {
    kColumnNumber = 0,        // running number "1", "2", ...
    kColumnWaybill = 1,       // the number as entered; the query key
    kColumnCarrier = 2,       // carrier display name, or "查询失败"
    kColumnFirstTime = 3,     // earliest trace record
    kColumnFirstContent = 4,
    kColumnLastTime = 5,      // latest trace record
    kColumnLastContent = 6,
    kColumnStatus = 7,        // TrackStatus
    kColumnRemark = 8,
    kColumnRoute = 9,         // RouteText, never visible
};
inline constexpr int kColumnCount = 10;

enum class ColumnAlign { Left, Centre };

struct ColumnDefinition {
    std::string title;  // GBK
    int width;          // pixels
    ColumnAlign align;
};

const std::array<ColumnDefinition, kColumnCount>& WaybillColumns();

// TrackStatus texts (GBK).
struct TrackStatusTexts {
    std::string signedFor;        // 已签收
    std::string refused;          // 拒绝签收
    std::string inTransit;        // 运输中
    std::string atLastBranch;     // 已到达最后网点
    std::string atDestination;    // 已到达最后目的网点
    std::string outForDelivery;   // 正在派件中
    std::string deliveryProblem;  // 签收异常
    std::string queryFailed;      // 查询失败
};
const TrackStatusTexts& TrackStatus();

// "[换行]", the record separator inside a RouteText.
const std::string& RouteLineMarker();

}  // namespace quillo::engine
