// The number list rules on their own: line and "&" cutting, the
// line-by-line reader against the whole-file parse, and writing.
#include "query_window/number_list_reader.h"

#include <gtest/gtest.h>

namespace quillo::ui {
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
        {"a lone CR or LF stays in its field", "A\rB&x\ny\r\n", {{"A\rB", "x\ny"}}},
        {"reading ends at a zero byte", std::string("A&\r\nB\0C&\r\n", 11), {{"A", ""}, {"B", ""}}},
        // A GBK lead byte takes the next byte with it: "&" after it is no separator.
        {"& inside a two-byte character", "\x81&X&r\r\n", {{"\x81&X", "r"}}},
        {"CR inside a two-byte character", "N&\x81\r\nM&\r\n", {{"N", "\x81\r\nM"}}},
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
        {"YT1234", ""}, {"", "abc"}, {"\xB2\xE2", "\xB1\xB8\xD7\xA2"}, {"", ""}, {"A\rB", "x\ny"}};
    const std::string bytes = FormatNumberList(rows);
    EXPECT_EQ(bytes, "YT1234&\r\n&abc\r\n\xB2\xE2&\xB1\xB8\xD7\xA2\r\n&\r\nA\rB&x\ny\r\n");
    EXPECT_EQ(ParseNumberList(bytes), rows);
    EXPECT_EQ(FormatNumberList({}), "");
}

}  // namespace
}  // namespace quillo::ui
