// The status families table against the rules it stands beside.
#include "engine/status_families.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/extended_status_rules.h"
#include "engine/status_rules.h"
#include "engine/waybill_columns.h"
#include "text/gbk_text.h"

namespace quillo::engine {
namespace {

using text::Gbk;

// A status the rules can give but the table does not know would be counted
// as 异常 by default: a new rule must say where its status belongs.
TEST(StatusFamiliesTest, EveryStatusTheRulesCanGiveIsInTheTable) {
    std::vector<std::string> statuses = StatusRules::Statuses();
    const std::vector<std::string> extended = ExtendedStatusRules::Statuses();
    statuses.insert(statuses.end(), extended.begin(), extended.end());
    statuses.push_back(TrackStatus().queryFailed);  // written by the query worker
    ASSERT_GE(statuses.size(), 12u);
    for (const std::string& status : statuses) {
        EXPECT_TRUE(StatusFamilies::Knows(status)) << text::GbkToUtf8(status);
    }
}

TEST(StatusFamiliesTest, EachStatusHasItsFamily) {
    using F = StatusFamily;
    const struct {
        const char* status;
        F family;
    } cases[] = {
        {"已签收", F::Signed},
        {"正在派件中", F::Delivering},
        {"已到达最后网点", F::Delivering},
        {"已到达最后目的网点", F::Delivering},
        {"待取件", F::Delivering},
        {"运输中", F::InTransit},
        {"已揽收", F::InTransit},
        {"待揽收", F::InTransit},
        {"转寄", F::InTransit},
        {"清关中", F::InTransit},
        {"签收异常", F::Exception},
        {"拒绝签收", F::Exception},
        {"退回", F::Exception},
        {"疑难", F::Exception},
        {"无法联系", F::Exception},
        {"查询失败", F::Failed},
        {"", F::NotQueried},  // the text alone; a row reads its query state too
        // Not a status of this program: someone should look at it.
        {"外星签收", F::Exception},
        // Exact texts only: a status with an added space is not the status.
        {"已签收 ", F::Exception},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StatusFamilies::Of(Gbk(c.status)), c.family) << c.status;
    }
}

TEST(StatusFamiliesTest, TableHoldsEachStatusOnceAndNamesEveryFamily) {
    std::vector<std::string> seen;
    for (const StatusFamilyEntry& entry : StatusFamilies::Table()) {
        EXPECT_EQ(std::count(seen.begin(), seen.end(), entry.status), 0)
            << text::GbkToUtf8(entry.status);
        seen.push_back(entry.status);
        EXPECT_EQ(StatusFamilies::Of(entry.status), entry.family);
    }
    const char* names[] = {"已签收", "派送中", "在途", "异常", "查询失败", "暂无轨迹", "未查询"};
    for (StatusFamily family : kStatusFamilies) {
        EXPECT_EQ(StatusFamilies::Name(family), Gbk(names[StatusFamilies::Index(family)]));
    }
    EXPECT_TRUE(StatusFamilies::NeedsPerson(StatusFamily::Exception));
    EXPECT_TRUE(StatusFamilies::NeedsPerson(StatusFamily::Failed));
    EXPECT_FALSE(StatusFamilies::NeedsPerson(StatusFamily::Delivering));
}

}  // namespace
}  // namespace quillo::engine
