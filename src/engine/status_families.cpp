#include "engine/status_families.h"

#include <unordered_map>

#include "engine/extended_status_rules.h"
#include "engine/waybill_columns.h"
#include "text/gbk_text.h"

namespace quillo::engine {
namespace {

using text::Gbk;

struct Index {
    std::vector<StatusFamilyEntry> entries;
    std::unordered_map<std::string, StatusFamily> byStatus;
};

// Never destroyed: threads that outlive main() (a statistics job left to end
// by itself) may still read it while the program's statics go.
const Index& TheIndex() {
    static const Index* const index = new Index([] {
        const TrackStatusTexts& s = TrackStatus();
        const ExtendedStatusTexts& x = ExtendedStatus();
        using F = StatusFamily;
        Index built;
        built.entries = {
            {s.signedFor, F::Signed},

            {s.outForDelivery, F::Delivering}, {s.atLastBranch, F::Delivering},
            {s.atDestination, F::Delivering},  {x.pickupPoint, F::Delivering},

            {s.inTransit, F::InTransit},       {Gbk("已揽收"), F::InTransit},
            {x.awaitingPickUp, F::InTransit},  {x.forwarded, F::InTransit},
            {x.customs, F::InTransit},

            {s.deliveryProblem, F::Exception}, {s.refused, F::Exception},
            {x.returned, F::Exception},        {Gbk("疑难"), F::Exception},
            {Gbk("疑难件"), F::Exception},     {Gbk("问题件"), F::Exception},
            {Gbk("无法联系"), F::Exception},   {Gbk("派送失败"), F::Exception},
            {Gbk("地址不详"), F::Exception},

            {s.queryFailed, F::Failed},
        };
        for (const StatusFamilyEntry& entry : built.entries) {
            built.byStatus.emplace(entry.status, entry.family);
        }
        return built;
    }());
    return *index;
}

}  // namespace

const std::vector<StatusFamilyEntry>& StatusFamilies::Table() { return TheIndex().entries; }

StatusFamily StatusFamilies::Of(std::string_view status) {
    if (status.empty()) return StatusFamily::NotQueried;
    const auto& byStatus = TheIndex().byStatus;
    const auto found = byStatus.find(std::string(status));
    return found == byStatus.end() ? StatusFamily::Exception : found->second;
}

bool StatusFamilies::Knows(std::string_view status) {
    return status.empty() || TheIndex().byStatus.count(std::string(status)) > 0;
}

const std::string& StatusFamilies::Name(StatusFamily family) {
    static const std::array<std::string, kStatusFamilyCount> names = {
        Gbk("已签收"), Gbk("派送中"), Gbk("在途"), Gbk("异常"), Gbk("查询失败"), Gbk("暂无轨迹"),
        Gbk("未查询"),
    };
    return names[static_cast<size_t>(family)];
}

}  // namespace quillo::engine
