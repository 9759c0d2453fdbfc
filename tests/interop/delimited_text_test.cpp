// Rows and fields of CSV / TSV / text files.
#include "interop/delimited_text.h"

#include <gtest/gtest.h>

namespace quillo::interop {
namespace {

TEST(DelimitedTextTest, RowsAndFields) {
    struct Case {
        const char* name;
        std::string text;
        char delimiter;
        std::vector<Fields> rows;
    };
    const std::vector<Case> cases = {
        {"CR LF, LF and CR end rows; blank rows dropped",
         "a,b\r\nc\n\nd\re",
         ',',
         {{"a", "b"}, {"c"}, {"d"}, {"e"}}},
        {"quoted fields keep delimiters, quotes and line breaks",
         "\"YT1,2\",\"say \"\"hi\"\"\",\"two\r\nlines\"\r\n",
         ',',
         {{"YT1,2", "say \"hi\"", "two\r\nlines"}}},
        {"a text formula gives its digits",
         "\"=\"\"0075286210300457\"\"\",=\"123\"\r\n",
         ',',
         {{"0075286210300457", "123"}}},
        {"other formulas stay as they are", "=A1+1,=\"a\"&\"b\"", ',', {{"=A1+1", "=\"a\"&\"b\""}}},
        {"TAB separated; commas are text", "YT1\tA,B\t\r\n", '\t', {{"YT1", "A,B", ""}}},
        {"a row of empty fields is no row", ",,\r\nX,,", ',', {{"X", "", ""}}},
        // 0x5C and 0x7C are GBK trail bytes; "," never is.
        {"GBK text passes through", "\xB1\x5C,\xD5\x7C\r\n", ',', {{"\xB1\x5C", "\xD5\x7C"}}},
        {"an unclosed quote runs to the end", "\"abc,def", ',', {{"abc,def"}}},
    };
    for (const Case& c : cases) EXPECT_EQ(ReadDelimitedRows(c.text, c.delimiter), c.rows) << c.name;
}

}  // namespace
}  // namespace quillo::interop
