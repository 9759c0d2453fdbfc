#include "engine/waybill_columns.h"

#include "text/gbk_text.h"

namespace quillo::engine {

using text::Gbk;

const std::array<ColumnDefinition, kColumnCount>& WaybillColumns() {
    static const std::array<ColumnDefinition, kColumnCount> columns = {{
        {Gbk("序号"), 50, ColumnAlign::Left},
        {Gbk("运单号"), 150, ColumnAlign::Centre},
        {Gbk("快递公司"), 80, ColumnAlign::Centre},
        {Gbk("发件时间"), 120, ColumnAlign::Centre},
        {Gbk("发件记录"), 150, ColumnAlign::Centre},
        {Gbk("最后扫描时间"), 120, ColumnAlign::Centre},
        {Gbk("最后记录(双击查看详细走件流程)"), 200, ColumnAlign::Centre},
        {Gbk("最后状态"), 100, ColumnAlign::Centre},
        {Gbk("备注"), 150, ColumnAlign::Left},
        {std::string(), 0, ColumnAlign::Left},
    }};
    return columns;
}

const TrackStatusTexts& TrackStatus() {
    static const TrackStatusTexts texts = {
        Gbk("已签收"),         Gbk("拒绝签收"),   Gbk("运输中"),   Gbk("已到达最后网点"),
        Gbk("已到达最后目的网点"), Gbk("正在派件中"), Gbk("签收异常"), Gbk("查询失败"),
    };
    return texts;
}

const std::string& RouteLineMarker() {
    static const std::string marker = Gbk("[换行]");
    return marker;
}

}  // namespace quillo::engine
