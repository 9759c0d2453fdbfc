// The per-number details file's text: what is written, what is read back,
// and that no value can add a line or a column.
#include "numbers/number_details.h"

#include <gtest/gtest.h>

#include "text/gbk_text.h"

namespace quillo::numbers {
namespace {

using text::Gbk;

TEST(NumberDetailsTest, PhoneTailIsTheLastFourDigitsOnly) {
    const struct {
        const char* phone;
        const char* tail;
    } cases[] = {
        {"13800138000", "8000"},
        {"138 0013 8000", "8000"},
        {"+86-138-0013-8000", "8000"},
        {"138****8000", "8000"},
        {"(010) 6552-1234 ", "1234"},
        {"8000", "8000"},
        {"800", ""},
        {"", ""},
        {"abc", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(PhoneTail(c.phone), c.tail) << c.phone;
    EXPECT_EQ(PhoneTail(Gbk("手机：13800131234")), "1234");
}

TEST(NumberDetailsTest, WrittenAndReadBack) {
    NumberDetailsMap details;
    details["YT100"] = {Gbk("圆通速递"), "1234", Gbk("张三"), "TB-2026-0001"};
    details["SF200"] = {"kd100:newcarrier", "", "", ""};
    details["JD300"] = {"", "", Gbk("李四"), ""};
    details["EMPTY"] = {};  // nothing to keep: no line
    NumberDetails handled;
    handled.entered_at = "1710000000";
    handled.handling = "done";
    handled.follow_up = "2024-03-12";
    handled.handled_as = "4|2024-03-10 08:00:00";
    details["ZT400"] = handled;
    const std::string bytes = FormatNumberDetails(details);

    // The texts in UTF-8.
    EXPECT_EQ(bytes,
              std::string("Quillo number details\t3\r\n") +
                  "JD300\t\t\t李四\t\r\n" +
                  "SF200\tkd100:newcarrier\t\t\t\r\n" +
                  "YT100\t圆通速递\t1234\t张三\tTB-2026-0001\r\n" +
                  "ZT400\t\t\t\t\t1710000000\tdone\t2024-03-12\t4|2024-03-10 08:00:00\r\n");

    const ParsedNumberDetails parsed = ParseNumberDetails(bytes);
    EXPECT_TRUE(parsed.recognised);
    EXPECT_EQ(parsed.version, 3);
    details.erase("EMPTY");
    EXPECT_EQ(parsed.details, details);

    // Today's files (version 1, GBK) read as before.
    const ParsedNumberDetails old = ParseNumberDetails(
        "Quillo number details\t1\r\nYT100\t" + Gbk("圆通速递") + "\t1234\t" + Gbk("张三") +
        "\tTB-2026-0001\r\n");
    EXPECT_EQ(old.details.at("YT100"), details.at("YT100"));
}

// A name with a character GBK lacks keeps it through the file (GBK would
// have made it "李?").
TEST(NumberDetailsTest, EveryCharacterOfANameSurvives) {
    ASSERT_EQ(Gbk("李\U00020BB7"), Gbk("李") + "??");
    NumberDetailsMap details;
    details["YT100"] = {"", "", text::Utf8ToGb18030("李\U00020BB7"), text::Utf8ToGb18030("单\U0002000B-1")};
    const std::string bytes = FormatNumberDetails(details);
    EXPECT_NE(bytes.find("\t李\U00020BB7\t单\U0002000B-1\r\n"), std::string::npos);
    const ParsedNumberDetails parsed = ParseNumberDetails(bytes);
    EXPECT_EQ(parsed.details, details);
    EXPECT_EQ(text::GbkToUtf8(parsed.details.at("YT100").recipient), "李\U00020BB7");
}

TEST(NumberDetailsTest, NoValueCanAddALineOrAColumn) {
    NumberDetailsMap details;
    details["A1"] = {"x\ty", "12\r\n34", std::string("na\0me", 5) + "\r\nB2\tevil", "o\rid\n"};
    details["B2"] = {"real", "", "", ""};
    const std::string bytes = FormatNumberDetails(details);

    // The header and exactly one line per number, five fields each.
    std::size_t lines = 0;
    for (std::size_t at = bytes.find("\r\n"); at != std::string::npos; at = bytes.find("\r\n", at + 2)) {
        ++lines;
    }
    EXPECT_EQ(lines, 3u);
    EXPECT_EQ(bytes.find('\n'), bytes.find("\r\n") + 1);
    EXPECT_EQ(bytes.find('\0'), std::string::npos);

    const ParsedNumberDetails parsed = ParseNumberDetails(bytes);
    ASSERT_EQ(parsed.details.size(), 2u);
    const NumberDetails& a = parsed.details.at("A1");
    EXPECT_EQ(a.carrier, "x y");
    EXPECT_EQ(a.phone_tail, "1234");  // only the tail is ever kept
    EXPECT_EQ(a.recipient, "na me  B2 evil");
    EXPECT_EQ(a.order_id, "o id");
    EXPECT_EQ(parsed.details.at("B2").carrier, "real");
}

TEST(NumberDetailsTest, WholePhoneIsNeverWritten) {
    NumberDetailsMap details;
    details["A1"] = {"", "13800138000", "", ""};
    const std::string bytes = FormatNumberDetails(details);
    EXPECT_EQ(bytes.find("13800138000"), std::string::npos);
    EXPECT_EQ(ParseNumberDetails(bytes).details.at("A1").phone_tail, "8000");
}

TEST(NumberDetailsTest, LongValuesAreCutAtACharacter) {
    std::string name;
    for (int i = 0; i < 200; ++i) name += Gbk("张");
    name = "x" + name;  // odd start: the cut must still fall between characters
    NumberDetailsMap details;
    details["A1"] = {"", "", name, ""};
    const NumberDetails read = ParseNumberDetails(FormatNumberDetails(details)).details.at("A1");
    EXPECT_EQ(read.recipient.size(), kMaxDetailBytes - 1);
    EXPECT_EQ(read.recipient, name.substr(0, kMaxDetailBytes - 1));

    // A cut that ends on a space leaves no space at the end: the number read
    // back is the key it was written under (found by the fuzz harness).
    const std::string number = std::string(kMaxDetailBytes - 1, '7') + "   tail";
    const std::string kept = CleanDetailValue(number);
    EXPECT_EQ(kept, std::string(kMaxDetailBytes - 1, '7'));
    NumberDetailsMap byLongNumber;
    byLongNumber[kept] = {"c", "", "", ""};
    EXPECT_EQ(ParseNumberDetails(FormatNumberDetails(byLongNumber)).details, byLongNumber);
}

TEST(NumberDetailsTest, ReadingToleratesOtherVersionsAndLineEnds) {
    const struct {
        const char* what;
        std::string bytes;
        bool recognised;
        int version;
        NumberDetailsMap details;
    } cases[] = {
        {"empty file", "", true, 1, {}},
        {"header only", "Quillo number details\t1\r\n", true, 1, {}},
        {"not a details file", "A1&remark\r\n", false, 1, {}},
        {"bad version", "Quillo number details\tx\r\nA1\tc\r\n", false, 1, {}},
        {"later version, more columns ignored",
         "Quillo number details\t4\r\nA1\tc\t1234\tr\to\t17\tdone\t\t\tfuture\tmore\r\n",
         true,
         4,
         {{"A1", {"c", "1234", "r", "o", "17", "done", "", ""}}}},
        {"version 2: later columns are not ours",
         "Quillo number details\t2\r\nA1\tc\t1234\tr\to\tfuture\tmore\r\n",
         true,
         2,
         {{"A1", {"c", "1234", "r", "o"}}}},
        {"version 1: later columns are not ours",
         "Quillo number details\t1\r\nA1\tc\t1234\tr\to\tfuture\tmore\r\n",
         true,
         1,
         {{"A1", {"c", "1234", "r", "o"}}}},
        {"fewer columns", "Quillo number details\t1\nA1\tc\nB2\t\t5678", true, 1,
         {{"A1", {"c", "", "", ""}}, {"B2", {"", "5678", "", ""}}}},
        {"CR line ends, empty lines and no number skipped",
         "Quillo number details\t1\r\rA1\t\t\tr\r\tc\r", true, 1, {{"A1", {"", "", "r", ""}}}},
        {"later line for a number wins",
         "Quillo number details\t1\r\nA1\tc\r\nA1\td\r\n", true, 1, {{"A1", {"d", "", "", ""}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ParsedNumberDetails parsed = ParseNumberDetails(c.bytes);
        EXPECT_EQ(parsed.recognised, c.recognised);
        if (c.recognised) {
            EXPECT_EQ(parsed.version, c.version);
        }
        EXPECT_EQ(parsed.details, c.details);
    }
}

TEST(NumberDetailsTest, DescribedForATooltipAndKeptOnlyForListedNumbers) {
    EXPECT_EQ(DescribeDetails({"c", "1234", Gbk("张三"), "A-1"}),
              Gbk("收件人：张三\n订单号：A-1\n电话尾号：1234"));
    EXPECT_EQ(DescribeDetails({"c", "", "", "A-1"}), Gbk("订单号：A-1"));
    EXPECT_EQ(DescribeDetails({"c", "", "", ""}), "");
    // The follow-up date the support desk set; the entry time is not for people.
    EXPECT_EQ(DescribeDetails({"c", "", "", "A-1", "1710000000", "contacted", "2024-03-12", ""}),
              Gbk("订单号：A-1\n回访：2024-03-12"));

    NumberDetailsMap details{{"A1", {"", "", "r", ""}}, {"B2", {"", "", "s", ""}},
                             {"C3", {"", "", "t", ""}}};
    KeepListed(details, [](const std::string& number) { return number != "B2"; });
    EXPECT_EQ(details.size(), 2u);
    EXPECT_EQ(details.count("B2"), 0u);
}

TEST(NumberDetailsTest, MergeTakesOnlyFilledFields) {
    NumberDetails into{"c", "1234", "r", ""};
    EXPECT_FALSE(MergeDetails(into, {}));
    EXPECT_FALSE(MergeDetails(into, {"c", "", "", ""}));
    EXPECT_TRUE(MergeDetails(into, {"", "", "", "o"}));
    EXPECT_EQ(into, (NumberDetails{"c", "1234", "r", "o"}));
    EXPECT_TRUE(MergeDetails(into, {"d", "", "s", ""}));
    EXPECT_EQ(into, (NumberDetails{"d", "1234", "s", "o"}));
}

}  // namespace
}  // namespace quillo::numbers
