// The courier in a scan text, as the carriers word it.
#include "engine/courier_contact.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/gbk_text.h"

namespace quillo::engine {
namespace {

using text::Gbk;

// Checks how a courier's role, name and phone are read out of carrier wording, from one scan by
// CourierIn and from a whole route by CourierOfRoute, whose result CourierLine joins into one line
// of text. Scans and expected values both pass through Gbk, so they are compared in the same
// encoding.
TEST(CourierContactTest, NameAndPhoneAsCarriersWriteThem) {
    struct Case {
        const char* scan;
        const char* role;  // nullptr: no courier
        const char* name;
        // Empty when the scan gives a name alone; a masked number such as 136****1111 is expected
        // with its asterisks.
        const char* phone;
    };
    // The 16-digit waybill number below begins with 13800138000, so taking its first 11 digits as
    // a phone would fail that case.
    const std::vector<Case> cases = {
        {"【北京朝阳营业部】的派件员【张三，13800138000】正在为您派件", "派件员", "张三", "13800138000"},
        {"快件已由快递员：李四（电话：13912345678）派送中", "快递员", "李四", "13912345678"},
        {"配送员王五已出发，联系电话15012345678，请保持电话畅通", "配送员", "王五", "15012345678"},
        {"【上海浦东】的派件员【欧阳娜娜】正在为您派件，电话：136****1111", "派件员", "欧阳娜娜", "136****1111"},
        {"配送员【李师傅】正在为您配送，联系电话【021-62345678】", "配送员", "李师傅", "021-62345678"},
        {"快递员 Zhang Wei 13800001111", "快递员", "Zhang Wei", "13800001111"},
        {"派件员张三正在派件", "派件员", "张三", ""},
        {"如有疑问请电联快递员，电话13800138000", "快递员", "", "13800138000"},
        // A role word with nothing after it, or digits that are no phone.
        {"如有疑问请联系快递员", nullptr, "", ""},
        {"派件员正在派件", nullptr, "", ""},
        {"快递员已取件，单号 1380013800012345", nullptr, "", ""},
        {"快件已发往杭州转运中心", nullptr, "", ""},
        {"", nullptr, "", ""},
    };
    for (const Case& c : cases) {
        const auto courier = CourierIn(Gbk(c.scan));
        if (c.role == nullptr) {
            EXPECT_FALSE(courier.has_value()) << c.scan;
            continue;
        }
        // Ends the whole test on failure, since the next line dereferences the optional.
        ASSERT_TRUE(courier.has_value()) << c.scan;
        EXPECT_EQ(*courier, (CourierContact{Gbk(c.role), Gbk(c.name), Gbk(c.phone)})) << c.scan;
    }
}

TEST(CourierContactTest, TheNewestScanThatNamesOneWins) {
    // Newest scan first: the 09:00 line names nobody and is passed over, so 赵六 at 08:00 wins over
    // the previous day's 钱七.
    const std::string route =
        Gbk("2024-03-10 09:00:00 快件已签收[换行]"
            "2024-03-10 08:00:00 派件员【赵六，18600001111】正在派件[换行]"
            "2024-03-09 08:00:00 快递员【钱七，18600002222】已揽收[换行]");
    const auto courier = CourierOfRoute(route);
    ASSERT_TRUE(courier.has_value());
    EXPECT_EQ(courier->name, Gbk("赵六"));
    EXPECT_EQ(CourierLine(*courier), Gbk("派件员 赵六 18600001111"));
    EXPECT_FALSE(CourierOfRoute(Gbk("2024-03-10 09:00:00 运输中[换行]")).has_value());
}

}  // namespace
}  // namespace quillo::engine
