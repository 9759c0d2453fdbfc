// Which numbers and remarks a sheet or a paste adds: the header row, the
// column chosen by content, skipped and refused rows, duplicates, notices.
#include "numbers/number_intake.h"

#include <gtest/gtest.h>

#include "numbers/waybill_shape.h"
#include "text/gbk_text.h"

namespace quillo::numbers {
namespace {

using text::Gbk;

// A sheet row from UTF-8 cells.
SheetRow Row(std::size_t line, std::vector<std::string> cells) {
    SheetRow row;
    row.line = line;
    for (std::string& cell : cells) row.cells.push_back(Gbk(cell));
    return row;
}

std::vector<NumberRow> Gbk(std::vector<NumberRow> rows) {
    for (NumberRow& row : rows) {
        row.first = text::Gbk(row.first);
        row.second = text::Gbk(row.second);
    }
    return rows;
}

std::vector<std::string> GbkAll(std::vector<std::string> texts) {
    for (std::string& t : texts) t = text::Gbk(t);
    return texts;
}

TEST(NumberShapeTest, WhatCanBeANumberAndWhatLooksLikeOne) {
    struct Case {
        std::string text;
        NumberShape shape;
        bool looksLike;
    };
    const std::vector<Case> cases = {
        {"YT1234567890123", NumberShape::kNumber, true},
        {"SF1", NumberShape::kNumber, false},  // short, but a number all the same
        {"JD-0012345678", NumberShape::kNumber, true},
        {"75286210300457", NumberShape::kNumber, true},
        {"YT1234567", NumberShape::kNumber, false},  // 7 digits
        {"abcdefgh", NumberShape::kNotNumber, false},
        {text::Gbk("张伟"), NumberShape::kNotNumber, false},
        {text::Gbk("共20单"), NumberShape::kNotNumber, false},
        {"YT123\t456", NumberShape::kNotNumber, false},
        {"YT12??3456789", NumberShape::kNotNumber, false},
        {std::string(41, '1'), NumberShape::kNotNumber, false},
        {std::string(40, '1'), NumberShape::kNumber, true},
        {"YT12&345678901", NumberShape::kHasAmpersand, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ShapeOf(c.text), c.shape) << c.text;
        EXPECT_EQ(LooksLikeWaybill(c.text), c.looksLike) << c.text;
    }
    EXPECT_EQ(CleanNumber(" YT 123\xA1\xA1"
                          "4\t\r\n"),
              "YT1234");
    EXPECT_TRUE(NamesNumberColumn(text::Gbk("运单号：")));
    EXPECT_TRUE(NamesNumberColumn("Tracking Number"));
    EXPECT_TRUE(NamesNumberColumn(text::Gbk("快递单号(必填)")));
    EXPECT_FALSE(NamesNumberColumn(text::Gbk("订单号")));
    EXPECT_FALSE(NamesNumberColumn(text::Gbk("订单编号")));
    EXPECT_TRUE(IsTotalsText(text::Gbk("合计：")));
    EXPECT_TRUE(IsTotalsText(text::Gbk("共20单")));
    EXPECT_FALSE(IsTotalsText(text::Gbk("共享单")));
}

// The sheets a seller's shop and a courier's counter hand out.
TEST(NumberIntakeTest, SheetsGiveExactlyTheirWaybillNumbers) {
    struct Case {
        const char* name;
        std::vector<SheetRow> rows;
        std::vector<NumberRow> picked;  // UTF-8
        int headerRows;
        int totalsRows;
        int emptyRows;
        std::vector<std::string> refused;  // UTF-8
    };
    const std::vector<std::string> header = {"序号", "订单编号", "买家昵称", "收件人",
                                             "手机", "快递公司", "运单号",   "备注"};
    const std::vector<Case> cases = {
        {"merged title, a note, the header in row 3, number column 7, totals",
         {Row(1, {"2024年5月发货明细"}),
          Row(2, {"制表：小李", "", "", "", "", "", "", "日期：2024-05-01"}), Row(3, header),
          Row(4, {"1", "2024050112345678901", "小王", "张伟", "13812345678", "圆通",
                  "YT1234567890123", "急件"}),
          Row(5, {"2", "2024050112345678902", "阿芳", "王芳", "13912345678", "顺丰",
                  "SF1400012345678", ""}),
          // A second parcel of order 2: merged order cells are empty.
          Row(6, {"", "", "", "", "", "顺丰", "SF1400012345679", "第二箱"}),
          // A row whose parcel has not left yet.
          Row(8, {"3", "2024050112345678903", "老赵", "赵六", "13712345678", "中通", "", ""}),
          Row(9, {"合计", "", "", "", "", "", "共4单", ""})},
         {{"YT1234567890123", "急件"}, {"SF1400012345678", ""}, {"SF1400012345679", "第二箱"}},
         3,
         1,
         1,
         {}},
        {"no header: the waybill column wins over order ids and phones",
         {Row(1, {"2024050112345678901", "13812345678", "YT1234567890123", "张伟"}),
          Row(2, {"2024050112345678902", "13912345678", "SF1400012345678", "王芳"}),
          Row(3, {"2024050112345678903", "13712345678", "75286210300457", ""})},
         {{"YT1234567890123", "张伟"}, {"SF1400012345678", "王芳"}, {"75286210300457", ""}},
         0,
         0,
         0,
         {}},
        {"titles that do not name the number column: named columns are never taken",
         {Row(1, {"订单号", "手机", "物流"}),
          Row(2, {"2024050112345678901", "13812345678", "7700012345678"}),
          Row(3, {"2024050112345678902", "13912345678", "7700012345679"})},
         {{"7700012345678", ""}, {"7700012345679", ""}},
         1,
         0,
         0,
         {}},
        {"an English header; a name in the number column is refused",
         {Row(1, {"Name", "Tracking Number", "Remark"}),
          Row(2, {"Tom", "1Z999AA10123456784", "fragile"}), Row(3, {"Ann", "张伟", ""})},
         {{"1Z999AA10123456784", "fragile"}},
         1,
         0,
         0,
         {"张伟"}},
        // A merged title row names the number column too: it heads nothing.
        {"a title naming the column above the real header",
         {Row(1, {"2026年12月 快递单号明细表"}), Row(2, {"序号", "订单号", "快递单号", "收件人"}),
          Row(3, {"1", "2026120100001", "YT1234567890123", "张伟"}),
          Row(4, {"2", "2026120100002", "SF1400012345678", "王芳"})},
         {{"YT1234567890123", ""}, {"SF1400012345678", ""}},
         2,
         0,
         0,
         {}},
        {"a title beside a note, the header below it",
         {Row(1, {"快递单号明细", "", "", "制表：小李"}), Row(2, {"序号", "快递单号", "备注"}),
          Row(3, {"1", "YT1234567890123", "急"}), Row(4, {"2", "SF1", ""})},
         {{"YT1234567890123", "急"}, {"SF1", ""}},
         2,
         0,
         0,
         {}},
        {"a note row naming the column, its column empty below",
         {Row(1, {"说明", "请核对快递单号"}), Row(2, {"运单号", "收件人"}),
          Row(3, {"YT1234567890123", "张伟"})},
         {{"YT1234567890123", ""}},
         2,
         0,
         0,
         {}},
        {"a header whose column holds only names still names them",
         {Row(1, {"快递单号", "收件人"}), Row(2, {"张伟", "王芳"})},
         {},
         1,
         0,
         0,
         {"张伟"}},
        {"a plain list of short numbers under a one-word title",
         {Row(1, {"快递"}), Row(2, {"SF1"}), Row(3, {"YT 22"})},
         {{"SF1", ""}, {"YT22", ""}},
         1,
         0,
         0,
         {}},
    };
    for (const Case& c : cases) {
        const PickedNumbers picked = PickNumbersFromRows(c.rows);
        EXPECT_EQ(picked.rows, Gbk(c.picked)) << c.name;
        EXPECT_EQ(picked.headerRows, c.headerRows) << c.name;
        EXPECT_EQ(picked.totalsRows, c.totalsRows) << c.name;
        EXPECT_EQ(picked.emptyRows, c.emptyRows) << c.name;
        EXPECT_EQ(picked.refused, GbkAll(c.refused)) << c.name;
        EXPECT_FALSE(picked.noNumberColumn) << c.name;
    }
}

// The customer behind each number: recipient, order id and the phone's
// tail, from a header or from the titles above numbers found by content;
// never the whole phone.
TEST(NumberIntakeTest, CustomerColumnsAreKeptBesideEachNumber) {
    struct Case {
        const char* name;
        std::vector<SheetRow> rows;
        // number -> recipient, order id, phone tail (UTF-8)
        std::vector<std::pair<std::string, NumberDetails>> details;
    };
    const std::vector<Case> cases = {
        {"a shop's sheet",
         {Row(1, {"序号", "订单编号", "买家昵称", "收件人", "手机", "快递公司", "运单号", "备注"}),
          Row(2, {"1", "2024050112345678901", "小王", "张伟", "138 1234 5678", "圆通",
                  "YT1234567890123", "急件"}),
          Row(3, {"2", "", "", "", "", "顺丰", "SF1400012345679", ""})},
         {{"YT1234567890123", {"圆通", "5678", "张伟", "2024050112345678901"}},
          {"SF1400012345679", {"顺丰", "", "", ""}}}},
        {"a carrier column by its whole title; 快递单号 names the numbers",
         {Row(1, {"快递", "快递单号", "物流公司"}), Row(2, {"中通", "ZT1234567890", "韵达"})},
         {{"ZT1234567890", {"中通", "", "", ""}}}},
        {"收货人, 联系电话 and 订单号 under a title",
         {Row(1, {"12月 快递单号明细表"}),
          Row(2, {"订单号", "快递单号", "收货人", "联系电话", "收货地址"}),
          Row(3, {"A-1", "YT1234567890123", "李娜", "13912340001", "北京市"}),
          Row(4, {"A-2", "YT1234567890124", "", "", ""})},
         {{"YT1234567890123", {"", "0001", "李娜", "A-1"}},
          {"YT1234567890124", {"", "", "", "A-2"}}}},
        {"titles above numbers found by their content",
         {Row(1, {"姓名", "电话", "物流"}), Row(2, {"王芳", "13812345678", "7700012345678"})},
         {{"7700012345678", {"", "5678", "王芳", ""}}}},
        {"a recipient's phone column is a phone, not a name",
         {Row(1, {"运单号", "收件人电话", "收件人姓名"}),
          Row(2, {"YT1234567890123", "13812349999", "赵六"})},
         {{"YT1234567890123", {"", "9999", "赵六", ""}}}},
        {"a duplicate row fills what the first one lacked",
         {Row(1, {"运单号", "收件人", "电话"}), Row(2, {"YT1234567890123", "张伟", ""}),
          Row(3, {"YT1234567890123", "", "13800001111"})},
         {{"YT1234567890123", {"", "1111", "张伟", ""}}}},
        {"a platform's export: 平台单号 is the order id, 商家备注 the remark",
         {Row(1, {"平台单号", "买家留言", "收货人", "物流单号", "商家备注", "卖家备注"}),
          Row(2, {"260105-123456789012345", "", "李雷", "YT1234567890123", "发顺丰", "x"})},
         {{"YT1234567890123", {"", "", "李雷", "260105-123456789012345"}}}},
        {"交易单号 and 订单编号 by their titles, not as numbers",
         {Row(1, {"交易单号", "快递单号"}), Row(2, {"4200001234567890123", "ZT1234567890"})},
         {{"ZT1234567890", {"", "", "", "4200001234567890123"}}}},
        {"no customer columns, nothing kept",
         {Row(1, {"运单号", "备注"}), Row(2, {"YT1234567890123", "13800001111"})},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PickedNumbers picked = PickNumbersFromRows(c.rows);
        NumberDetailsMap expected;
        for (const auto& [number, details] : c.details) {
            expected[number] = {text::Gbk(details.carrier), details.phone_tail,
                                text::Gbk(details.recipient), text::Gbk(details.order_id)};
        }
        EXPECT_EQ(picked.details, expected);
        for (const auto& entry : picked.details) {
            EXPECT_LE(entry.second.phone_tail.size(), 4u);
        }
    }
    // The remark of a platform's export, and the column of the same kind
    // after it named in the notice.
    const PickedNumbers platform = PickNumbersFromRows(
        {Row(1, {"平台单号", "物流单号", "商家备注", "客服备注"}),
         Row(2, {"260105-1234567890", "YT1234567890123", "发顺丰", "催过"})});
    ASSERT_EQ(platform.rows.size(), 1u);
    EXPECT_EQ(platform.rows[0].second, text::Gbk("发顺丰"));
    EXPECT_EQ(platform.unplacedColumns, GbkAll({"客服备注"}));
    EXPECT_NE(ImportNotice(1, platform, 0).find(text::Gbk("；表头中的“客服备注”列未导入（同类的列只取第一列）")),
              std::string::npos);
    // A name with a character GBK lacks keeps it (the remark, bound for the
    // GBK number list, gets a '?' and the notice says so).
    const PickedNumbers rare = PickPastedNumbers(
        "运单号\t收件人\t备注\r\nYT1234567890\t李\U00020BB7\t\U00020BB7急\r\n");
    EXPECT_EQ(text::GbkToUtf8(rare.details.at("YT1234567890").recipient), "李\U00020BB7");
    ASSERT_EQ(rare.rows.size(), 1u);
    EXPECT_EQ(rare.rows[0].second, text::Gbk("??急"));
    EXPECT_EQ(rare.lossyRemarks, std::vector<std::size_t>{2});
    // A pasted block of cells keeps them too.
    const PickedNumbers pasted =
        PickPastedNumbers("运单号\t收件人\t手机\r\nYT1234567890\t张伟\t13812345678\r\n");
    EXPECT_EQ(pasted.details.at("YT1234567890"),
              (NumberDetails{"", "5678", text::Gbk("张伟"), ""}));
}

TEST(NumberIntakeTest, ASheetWithoutNumbersSaysSo) {
    const PickedNumbers picked =
        PickNumbersFromRows({Row(1, {"姓名", "城市"}), Row(2, {"张伟", "北京"})});
    EXPECT_TRUE(picked.noNumberColumn);
    EXPECT_TRUE(picked.rows.empty());
    EXPECT_NE(LeftOutNotice(picked).find(text::Gbk("没有找到运单号列")), std::string::npos);
}

TEST(NumberIntakeTest, PastesFollowTheSameRules) {
    struct Case {
        const char* name;
        std::string utf8;
        std::vector<NumberRow> picked;  // UTF-8
        int headerRows;
        std::vector<std::string> refused;  // UTF-8
        std::vector<std::size_t> lossyRemarks;
    };
    const std::vector<Case> cases = {
        {"a header line names the columns",
         "收件人\t运单号\t件数\r\n张伟\tYT1234567890\t1\r\n王芳\tSF1234567890123\t2\r\n",
         {{"YT1234567890", ""}, {"SF1234567890123", ""}},
         1,
         {},
         {}},
        {"without a header the column is chosen by content; names are no numbers",
         "张伟\tYT1234567890\t1\n王芳\tSF1234567890123\t2",
         {{"YT1234567890", "1"}, {"SF1234567890123", "2"}},
         0,
         {},
         {}},
        {"one number per line: spaces go, names are refused",
         "YT 1234 5678\r\n张伟\r\n\r\n王芳\r\nabc\r\nSF1",
         {{"YT12345678", ""}, {"SF1", ""}},
         0,
         {"张伟", "王芳", "abc"},
         {}},
        {"a remark with a character GBK lacks is reported by its line",
         "运单号\t备注\r\nYT1234567890\tok\r\nYT1234567891\t易碎\xF0\x9F\x98\x80\r\n",
         {{"YT1234567890", "ok"}, {"YT1234567891", "易碎??"}},
         1,
         {},
         {3}},
    };
    for (const Case& c : cases) {
        const PickedNumbers picked = PickPastedNumbers(c.utf8);
        EXPECT_EQ(picked.rows, Gbk(c.picked)) << c.name;
        EXPECT_EQ(picked.headerRows, c.headerRows) << c.name;
        EXPECT_EQ(picked.refused, GbkAll(c.refused)) << c.name;
        EXPECT_EQ(picked.lossyRemarks, c.lossyRemarks) << c.name;
    }
}

TEST(NumberIntakeTest, DuplicatesAreSkippedAndTheirRemarksFillEmptyOnes) {
    const std::vector<std::pair<std::string_view, std::string_view>> existing = {
        {"A1", ""}, {"B2", "keep"}, {"C3", ""}};
    std::vector<NumberRow> incoming = {{"A1", "new"},  {"B2", "other"}, {"D4", ""},
                                       {"D4", "late"}, {"A1", "again"}, {"E5", "e"}};
    MergedNumbers merged = MergeNumbers(existing, incoming, true);
    EXPECT_EQ(merged.added, (std::vector<NumberRow>{{"D4", "late"}, {"E5", "e"}}));
    EXPECT_EQ(merged.remarkFills, (std::vector<RemarkFill>{{0, "A1", "new"}}));
    EXPECT_EQ(merged.duplicates, 4);

    // Without skipping every row goes in; the duplicates are counted all the same.
    merged = MergeNumbers(existing, incoming, false);
    EXPECT_EQ(merged.added, incoming);
    EXPECT_TRUE(merged.remarkFills.empty());
    EXPECT_EQ(merged.duplicates, 4);
    EXPECT_EQ(MergeNumbers(existing, {{"Z9", ""}}, false).duplicates, 0);
}

TEST(NumberIntakeTest, DuplicatesNoticeSaysHowManyAndWhatTheSwitchDoes) {
    EXPECT_EQ(DuplicatesNotice(0, false), "");
    EXPECT_EQ(DuplicatesNotice(3, false),
              text::Gbk("有3个单号已在列表中，仍已添加；勾选“跳过重复单号”可不再重复添加"));
    EXPECT_EQ(DuplicatesNotice(3, true), text::Gbk("有3个单号已在列表中，已跳过（跳过重复单号）"));
}

TEST(NumberIntakeTest, NoticesSayWhatHappened) {
    PickedNumbers picked;
    picked.headerRows = 1;
    picked.totalsRows = 1;
    EXPECT_EQ(ImportNotice(18, picked, 1),
              text::Gbk("新增18个单号（跳过表头1行、合计1行，重复1个）"));
    EXPECT_EQ(ImportNotice(2, PickedNumbers{}, 0), text::Gbk("新增2个单号"));
    EXPECT_EQ(PasteNotice(7, PickedNumbers{}, 2),
              text::Gbk("单号已经成功保存，共保存7个单号（重复2个）"));
    EXPECT_EQ(PasteNotice(7, PickedNumbers{}, 0), text::Gbk("单号已经成功保存，共保存7个单号"));

    PickedNumbers left;
    left.refused = GbkAll({"张伟", "王芳", "李娜"});
    EXPECT_EQ(LeftOutNotice(left), text::Gbk("；未添加3行（不是运单号）：张伟、王芳…"));
    left.refused = {std::string(45, 'x')};
    left.withAmpersand = {"A&B1"};
    left.lossyRemarks = {3, 4, 5, 6, 7, 9};
    EXPECT_EQ(LeftOutNotice(left),
              text::Gbk("；未添加1行（不是运单号）：") + std::string(40, 'x') +
                  text::Gbk("…；含“&”的单号未添加：A&B1；第3、4、5、6、7等6行的备注含有无法保存的"
                            "字符（已改为“?”）"));
    EXPECT_TRUE(NeedsAttention(left));
    EXPECT_FALSE(NeedsAttention(picked));
}

}  // namespace
}  // namespace quillo::numbers
