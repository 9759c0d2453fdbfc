// The number list rules on their own: line and "&" cutting, the
// line-by-line reader against the whole-file parse, and writing.
#include "numbers/number_list_reader.h"

#include <gtest/gtest.h>

namespace quillo::numbers {
namespace {

using namespace std::string_literals;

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
        // The remark is everything after the first "&": a saved remark that
        // holds "&" reads back whole.
        {"more than one &",
         "a&b&c\r\nGOOD&000000001&a&b\r\nX&&\r\n",
         {{"a", "b&c"}, {"GOOD", "000000001&a&b"}, {"X", "&"}}},
        {"empty lines hold no row", "\r\n\r\nA&r\r\n\r\n", {{"A", "r"}}},
        // Lists written with other line ends keep one row per line.
        {"LF line ends", "A&r\nB\nC&\n", {{"A", "r"}, {"B", ""}, {"C", ""}}},
        {"CR line ends", "A&r\rB\rC", {{"A", "r"}, {"B", ""}, {"C", ""}}},
        {"mixed line ends",
         "A\r\nB\nC\rD\n\rE",
         {{"A", ""}, {"B", ""}, {"C", ""}, {"D", ""}, {"E", ""}}},
        // A zero byte, which no text holds, becomes "?": the line keeps the
        // rest of what it holds, and a line of zero bytes is still a row.
        {"zero bytes",
         "A&\r\nB\0C&x\0y\r\n\0\0\0\r\nD&r\r\n"s,
         {{"A", ""}, {"B?C", "x?y"}, {"???", ""}, {"D", "r"}}},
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

// The lines that could not be kept whole are told by their line numbers,
// counted as an editor counts them (empty lines too).
TEST(NumberListReaderTest, SaysWhichLinesWereChanged) {
    const std::string bytes = "A&\r\n\r\nB\0&x\r\nC&a&b\r\n\0\r\n"s;
    NumberListReader reader(bytes);
    std::vector<std::size_t> changed;
    std::size_t rows = 0;
    NumberRow row;
    while (!reader.AtEnd()) {
        if (reader.ReadLine(row)) ++rows;
        if (reader.LastLineChanged()) changed.push_back(reader.LineNumber());
    }
    EXPECT_EQ(rows, 4u);
    EXPECT_EQ(changed, (std::vector<std::size_t>{3, 5}));
}

TEST(NumberListReaderTest, WrittenRowsReadBackAsTheyWere) {
    const std::vector<NumberRow> rows = {
        {"YT1234", ""}, {"", "abc"},  {"\xB2\xE2", "\xB1\xB8\xD7\xA2"},
        {"", ""},       {"AB", "xy"}, {"GOOD", "000000001&a&b"}};
    const std::string bytes = FormatNumberList(rows);
    EXPECT_EQ(
        bytes,
        "YT1234&\r\n&abc\r\n\xB2\xE2&\xB1\xB8\xD7\xA2\r\n&\r\nAB&xy\r\nGOOD&000000001&a&b\r\n");
    EXPECT_EQ(ParseNumberList(bytes), rows);
    EXPECT_EQ(FormatNumberList({}), "");
}

}  // namespace
}  // namespace quillo::numbers
