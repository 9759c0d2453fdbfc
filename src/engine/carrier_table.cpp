#include "engine/carrier_table.h"

#include <array>
#include <utility>

#include "text/gbk_text.h"

namespace quillo::engine {
namespace {

using Pair = std::pair<std::string, std::string>;

const std::array<Pair, 16>& Pairs() {
    using text::Gbk;
    static const std::array<Pair, 16> pairs = {{
        {Gbk("yuantong"), Gbk("圆通速递")},
        {Gbk("shentong"), Gbk("申通速递")},
        {Gbk("zhongtong"), Gbk("中通速递")},
        {Gbk("yunda"), Gbk("韵达快运")},
        {Gbk("shunfeng"), Gbk("顺丰速运")},
        {Gbk("ems"), Gbk("EMS")},
        {Gbk("tiantian"), Gbk("天天快递")},
        {Gbk("guotong"), Gbk("国通快递")},
        {Gbk("zjs"), Gbk("宅急送")},
        {Gbk("jingdong"), Gbk("京东速递")},
        {Gbk("yousu"), Gbk("优速快递")},
        {Gbk("quanfeng"), Gbk("全峰快递")},
        {Gbk("rufengda"), Gbk("如风达")},
        {Gbk("huitong"), Gbk("百世汇通")},
        {Gbk("kuaijie"), Gbk("快捷快递")},
        {Gbk("快捷"), Gbk("百世汇通")},  // the same name as "huitong"
    }};
    return pairs;
}

}  // namespace

std::string CarrierTable::DisplayName(std::string_view code) {
    std::string value(code);
    for (const Pair& pair : Pairs()) {
        if (value == pair.first) value = pair.second;
    }
    return value;
}

}  // namespace quillo::engine
