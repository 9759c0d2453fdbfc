// The number list rules on their own: line and "&" cutting, the
// line-by-line reader against the whole-file parse, and writing.
#include "numbers/number_list_reader.h"

#include <gtest/gtest.h>

namespace quillo::numbers {
namespace {

TEST(NumberListReaderTest, LinesAndFieldsFollowTheFileRules) {
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<NumberRow> rows;
    };
    const std::vector<Case> cases = {
        {"empty file", "", {}},
        {"number with empty remark, no last CR LF", "123&\r\nLAST", {{"123", ""}, {"LAST", ""}}},
        {"empty number", "&abc\r\n", {{"", "abc"}}},
        {"three parts keep only the number", "a&b&c\r\n", {{"a", ""}}},
        {"empty lines hold no row", "\r\n\r\nA&r\r\n\r\n", {{"A", "r"}}},
        // Lists written with other line ends keep one row per line.
        {"LF line ends", "A&r\nB\nC&\n", {{"A", "r"}, {"B", ""}, {"C", ""}}},
        {"CR line ends", "A&r\rB\rC", {{"A", "r"}, {"B", ""}, {"C", ""}}},
        {"mixed line ends", "A\r\nB\nC\rD\n\rE", {{"A", ""}, {"B", ""}, {"C", ""}, {"D", ""}, {"E", ""}}},
        // A zero byte ends the text of its line, never the lines after it.
        {"zero byte", std::string("A&\r\nB\0C&x\r\nD&r\r\n", 16), {{"A", ""}, {"B", ""}, {"D", "r"}}},
        // A GBK lead byte takes the next byte with it: "&" after it is no separator.
        {"& inside a two-byte character", "\x81&X&r\r\n", {{"\x81&X", "r"}}},
        // CR and LF are never the second byte of a character: a cut character
        // ends its line, and the file reads back as it was written.
        {"CR after a lead byte", "N&\x81\r\nM&\r\n", {{"N", "\x81"}, {"M", ""}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseNumberList(c.bytes), c.rows) << c.name;
        NumberListReader reader(c.bytes);
        std::vector<NumberRow> read;
        NumberRow row;
        while (!reader.AtEnd()) {
            if (reader.ReadLine(row)) read.push_back(row);
        }
        EXPECT_EQ(read, c.rows) << c.name;
    }
}

TEST(NumberListReaderTest, WrittenRowsReadBackAsTheyWere) {
    const std::vector<NumberRow> rows = {
        {"YT1234", ""}, {"", "abc"}, {"\xB2\xE2", "\xB1\xB8\xD7\xA2"}, {"", ""}, {"AB", "xy"}};
    const std::string bytes = FormatNumberList(rows);
    EXPECT_EQ(bytes, "YT1234&\r\n&abc\r\n\xB2\xE2&\xB1\xB8\xD7\xA2\r\n&\r\nAB&xy\r\n");
    EXPECT_EQ(ParseNumberList(bytes), rows);
    EXPECT_EQ(FormatNumberList({}), "");
}

}  // namespace
}  // namespace quillo::numbers
