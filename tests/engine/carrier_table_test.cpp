#include "engine/carrier_table.h"

#include <gtest/gtest.h>

#include "text/gbk_text.h"

namespace quillo::engine {
namespace {

using text::Gbk;

TEST(CarrierTableTest, CodesMapToDisplayNames) {
    struct Case {
        const char* code;  // UTF-8
        const char* name;  // UTF-8
    };
    const Case cases[] = {
        {"yuantong", "圆通速递"}, {"shentong", "申通速递"}, {"zhongtong", "中通速递"},
        {"yunda", "韵达快运"},    {"shunfeng", "顺丰速运"}, {"ems", "EMS"},
        {"tiantian", "天天快递"}, {"guotong", "国通快递"},  {"zjs", "宅急送"},
        {"jingdong", "京东速递"}, {"yousu", "优速快递"},    {"quanfeng", "全峰快递"},
        {"rufengda", "如风达"},   {"huitong", "百世汇通"},  {"kuaijie", "快捷快递"},
        {"快捷", "百世汇通"},
        // Not listed: back unchanged. Comparison is exact and case-sensitive.
        {"Yunda", "Yunda"},       {"EMS", "EMS"},           {"yunda ", "yunda "},
        {"debang", "debang"},     {"快捷快递", "快捷快递"}, {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CarrierTable::DisplayName(Gbk(c.code)), Gbk(c.name)) << c.code;
    }
}

}  // namespace
}  // namespace quillo::engine
