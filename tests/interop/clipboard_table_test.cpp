// The clipboard's two flavours of copied results, and the customer replies.
#include "interop/clipboard_table.h"

#include <gtest/gtest.h>

#include "text/gbk_text.h"

namespace quillo::interop {
namespace {

using text::Gbk;

TEST(ClipboardTableTest, TextAndHtmlHoldTheSameCellsEachRowOnOneLine) {
    const ClipboardTable table = FormatResultTable({
        {"0061358492263", Gbk("顺丰速运"), "2024-03-10 08:00:00", Gbk("派件员\t张三\r\n正在派送"),
         Gbk("正在派件中"), Gbk("<b>&\"")},
        {"YT1", "", "", "", "", ""},
    });
    EXPECT_EQ(table.text,
              "0061358492263\t顺丰速运\t2024-03-10 08:00:00\t派件员 张三  正在派送\t正在派件中\t"
              "<b>&\"\n"
              "YT1\t\t\t\t\t");
    const std::string cell = R"(<td sdnum="2052;0;@" style="mso-number-format:'\@'">)";
    EXPECT_NE(table.html.find("<tr>" + cell + "0061358492263</td>" + cell + "顺丰速运</td>"),
              std::string::npos)
        << table.html;
    EXPECT_NE(table.html.find(cell + "&lt;b&gt;&amp;&quot;</td></tr>"), std::string::npos);
    EXPECT_NE(table.html.find("<tr>" + cell + "YT1</td>" + cell + "</td>"), std::string::npos);
    EXPECT_NE(table.html.find("charset=utf-8"), std::string::npos);
    EXPECT_EQ(FormatResultTable({}).text, "");
}

TEST(ClipboardTableTest, CustomerReplySaysWhatTheRowKnows) {
    struct Case {
        CustomerReplyRow row;
        const char* reply;
    };
    const std::string sf = Gbk("顺丰速运"), delivering = Gbk("正在派件中"),
                      record = Gbk("【深圳】快递员正在派件"), failed = Gbk("查询失败"),
                      expired = Gbk("运单号已过期"), signedFor = Gbk("已签收");
    const Case cases[] = {
        {{"SF123", sf, delivering, "2024-03-10 08:00:00", record},
         "您的包裹（顺丰速运 SF123）目前：正在派件中，最新：【深圳】快递员正在派件，时间 "
         "2024-03-10 08:00:00。"},
        {{"SF123", "", signedFor, "", ""}, "您的包裹（SF123）目前：已签收。"},
        {{"SF123", "", "", "", ""}, "您的包裹（SF123）目前：暂时还查不到物流信息，请稍后再查。"},
        {{"SF123", failed, failed, "", expired},
         "您的包裹（SF123）目前：暂时还查不到物流信息，请稍后再查。"},
    };
    for (const Case& c : cases) EXPECT_EQ(CustomerReply(c.row), c.reply) << c.reply;

    // The courier the route names, unless the latest record names them already.
    const std::string role = Gbk("派件员"), name = Gbk("张三");
    CustomerReplyRow withCourier{"SF123", sf, delivering, "2024-03-10 08:00:00", record};
    withCourier.courierRole = role;
    withCourier.courierName = name;
    withCourier.courierPhone = "13800138000";
    EXPECT_EQ(CustomerReply(withCourier),
              "您的包裹（顺丰速运 SF123）目前：正在派件中，最新：【深圳】快递员正在派件，时间 "
              "2024-03-10 08:00:00，派件员张三，电话 13800138000。");
    const std::string named = Gbk("派件员张三（13800138000）正在派件");
    withCourier.lastContent = named;
    EXPECT_EQ(CustomerReply(withCourier).find("，派件员张三，"), std::string::npos);
}

}  // namespace
}  // namespace quillo::interop
