// Which numbers and remarks a file or a paste adds, and the duplicates.
#include "interop/number_import.h"

#include <gtest/gtest.h>

#include "text/gbk_text.h"

namespace quillo::interop {
namespace {

using text::Gbk;

TEST(NumberImportTest, LooksLikeWaybill) {
    for (const char* yes :
         {"75286210300457", "SF-1234", "abcde", "1234567890123456789012345678901234567890"}) {
        EXPECT_TRUE(LooksLikeWaybill(yes)) << yes;
    }
    for (const char* no :
         {"1234", "", "YT12&34", "YT 1234", "YT_12345", "12345678901234567890123456789012345678901",
          "\xD4\xCB\xB5\xA5\xBA\xC5"}) {
        EXPECT_FALSE(LooksLikeWaybill(no)) << no;
    }
}

TEST(NumberImportTest, ColumnRule) {
    struct Case {
        const char* name;
        std::vector<Fields> rows;
        std::vector<NumberRow> picked;
        int headerRows;
        std::vector<std::string> refused;
    };
    const std::string wang = Gbk("王五");
    const std::vector<Case> cases = {
        {"one number per line, spaces removed; short numbers too",
         {{"SF 1"}, {"YT1234"}},
         {{"SF1", ""}, {"YT1234", ""}},
         0,
         {}},
        {"first field that looks like a number, next non-empty field is the remark",
         {{"1", "", "75286210300457", "", wang, "x"}},
         {{"75286210300457", wang}},
         0,
         {}},
        {"a header row is skipped",
         {{Gbk("单号"), Gbk("姓名")}, {"YT1234567", wang}},
         {{"YT1234567", wang}},
         1,
         {}},
        {"a header of one word is skipped",
         {{Gbk("快递单号")}, {"YT1234567"}},
         {{"YT1234567", ""}},
         1,
         {}},
        {"the header's 备注 column gives the remark; its 运单号 column the number",
         {{Gbk("序号"), Gbk("运单号"), Gbk("快递公司"), Gbk("备注")},
          {"10000", "YT1234567", Gbk("圆通"), wang},
          {"10001", "SF7654321", Gbk("顺丰"), ""}},
         {{"YT1234567", wang}, {"SF7654321", ""}},
         1,
         {}},
        {"only the first row can be a header; a later row without a number is dropped",
         {{"YT1234567"}, {Gbk("合计"), "3"}},
         {{"YT1234567", ""}},
         0,
         {}},
        {"a number with & is refused, a remark loses & and line breaks",
         {{"YT12&34", "a"}, {"YT5678", "b&c\r\nd"}},
         {{"YT5678", "bcd"}},
         0,
         {"YT12&34"}},
        {"numbers of 15 to 20 digits stay whole",
         {{"752862103004571"}, {"73100012345678901234"}},
         {{"752862103004571", ""}, {"73100012345678901234", ""}},
         0,
         {}},
    };
    for (const Case& c : cases) {
        const PickedNumbers picked = PickNumbersFromRows(c.rows);
        EXPECT_EQ(picked.rows, c.picked) << c.name;
        EXPECT_EQ(picked.headerRows, c.headerRows) << c.name;
        EXPECT_EQ(picked.refused, c.refused) << c.name;
    }
}

TEST(NumberImportTest, PasteRule) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<NumberRow> picked;
        int headerRows;
        std::vector<std::string> refused;
    };
    const std::string wang = Gbk("王五");
    const std::vector<Case> cases = {
        {"a TAB line is number and remark up to the next TAB",
         "75286210300457\t" + wang + "\t" + Gbk("北京") + "\r\nYT 99",
         {{"75286210300457", wang}, {"YT99", ""}},
         0,
         {}},
        {"a spreadsheet header line is skipped",
         Gbk("运单号\t备注\r\n") + "SF1234567\t" + wang,
         {{"SF1234567", wang}},
         1,
         {}},
        {"a header only on the first line",
         "YT1234567\r\n" + Gbk("运单号\t备注"),
         {{"YT1234567", ""}, {Gbk("运单号"), Gbk("备注")}},
         0,
         {}},
        {"a line without a number is skipped", "\t" + wang + "\r\n\r\nA1", {{"A1", ""}}, 0, {}},
        {"& refuses the number; a remark loses it", "A&B\r\nC1\tx&y", {{"C1", "xy"}}, 0, {"A&B"}},
    };
    for (const Case& c : cases) {
        const PickedNumbers picked = PickPastedNumbers(c.text);
        EXPECT_EQ(picked.rows, c.picked) << c.name;
        EXPECT_EQ(picked.headerRows, c.headerRows) << c.name;
        EXPECT_EQ(picked.refused, c.refused) << c.name;
    }
}

TEST(NumberImportTest, DuplicatesAreSkippedAndTheirRemarksFillEmptyOnes) {
    const std::vector<std::pair<std::string_view, std::string_view>> existing = {
        {"A1", ""}, {"B2", "keep"}, {"C3", ""}};
    std::vector<NumberRow> incoming = {{"A1", "new"},  {"B2", "other"}, {"D4", ""},
                                       {"D4", "late"}, {"A1", "again"}, {"E5", "e"}};
    MergedNumbers merged = MergeNumbers(existing, incoming, true);
    EXPECT_EQ(merged.added, (std::vector<NumberRow>{{"D4", "late"}, {"E5", "e"}}));
    EXPECT_EQ(merged.remarkFills, (std::vector<std::pair<std::size_t, std::string>>{{0, "new"}}));
    EXPECT_EQ(merged.duplicates, 4);

    merged = MergeNumbers(existing, incoming, false);
    EXPECT_EQ(merged.added, incoming);
    EXPECT_TRUE(merged.remarkFills.empty());
    EXPECT_EQ(merged.duplicates, 0);
}

TEST(NumberImportTest, Notices) {
    EXPECT_EQ(ImportNotice(12, 1, 3), Gbk("成功导入12个单号（跳过表头1行，重复3个）"));
    EXPECT_EQ(ImportNotice(2, 0, 0), Gbk("成功导入2个单号"));
    EXPECT_EQ(PasteNotice(7, 0, 2), Gbk("单号已经成功保存，共保存7个单号（跳过重复单号2个）"));
    EXPECT_EQ(PasteNotice(7, 0, 0), Gbk("单号已经成功保存，共保存7个单号"));
    EXPECT_EQ(RefusedNotice({}), "");
    EXPECT_EQ(RefusedNotice({"A&B", "C&D"}), Gbk("；含“&”的单号未添加：A&B、C&D"));
    EXPECT_EQ(RefusedNotice({"1&", "2&", "3&", "4&", "5&", "6&", std::string(50, 'x') + "&"}),
              Gbk("；含“&”的单号未添加：1&、2&、3&、4&、5&等7个"));
    EXPECT_EQ(RefusedNotice({std::string(45, 'x') + "&"}),
              Gbk("；含“&”的单号未添加：") + std::string(40, 'x') + Gbk("…"));
}

}  // namespace
}  // namespace quillo::interop
