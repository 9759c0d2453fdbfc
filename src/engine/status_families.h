// The status families: every TrackStatus the status rules and the extended
// rules can give, grouped by what it asks of the user. The status line's
// counts, the family filters and the statistics charts all read this one
// table, so they cannot drift apart from the rules.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quillo::engine {

// In the order the status line and the charts show them.
enum class StatusFamily {
    Signed,      // 已签收
    Delivering,  // 派送中: out for delivery, at the last branch, at a pickup point
    InTransit,   // 在途: on its way, picked up, waiting for pick-up, forwarded, in customs
    Exception,   // 异常: needs a person (refused, returned, delivery problems)
    Failed,      // 查询失败
    NotQueried,  // 未查询: empty status
};
inline constexpr int kStatusFamilyCount = 6;

inline constexpr std::array<StatusFamily, kStatusFamilyCount> kStatusFamilies = {
    StatusFamily::Signed,    StatusFamily::Delivering, StatusFamily::InTransit,
    StatusFamily::Exception, StatusFamily::Failed,     StatusFamily::NotQueried,
};

// The text colour of the 异常 family (COLORREF 0x00BBGGRR): a magenta that no
// other status uses, 6.5:1 on white; on a dark list it is lightened as every
// row colour is (toolkit/contrast.h). The extended reading draws exception
// rows in it; the status line's 异常 count and the 统计 charts use it too.
inline constexpr std::uint32_t kColourException = 0x8C00B0;

// One status text (GBK) and its family.
struct StatusFamilyEntry {
    std::string status;
    StatusFamily family;
};

class StatusFamilies {
public:
    // Every known status, each once.
    static const std::vector<StatusFamilyEntry>& Table();
    // The family of a column-7 text (GBK). The empty text is 未查询; a text
    // the table does not know (a newer program's status in results.db, a
    // hand-edited file) is 异常: someone should look at it.
    static StatusFamily Of(std::string_view status);
    // True when `status` is in the table (or empty).
    static bool Knows(std::string_view status);
    // "已签收", "派送中", "在途", "异常", "查询失败", "未查询" (GBK).
    static const std::string& Name(StatusFamily family);
    // True for the families a person has to act on (异常, 查询失败).
    static bool NeedsPerson(StatusFamily family) {
        return family == StatusFamily::Exception || family == StatusFamily::Failed;
    }
    static int Index(StatusFamily family) { return static_cast<int>(family); }
};

}  // namespace quillo::engine
