// Rows and cells of CSV / TSV / text files: encodings, quotes, our own
// export's guards, and files that are not text.
#include "interop/delimited_text.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "text/gbk_text.h"

namespace quillo::interop {
namespace {

using Fields = std::vector<std::string>;

std::vector<Fields> CellsOf(const SheetRead& read) {
    std::vector<Fields> rows;
    for (const numbers::SheetRow& row : read.rows) rows.push_back(row.cells);
    return rows;
}

TEST(DelimitedTextTest, RowsAndCells) {
    struct Case {
        const char* name;
        std::string text;
        char delimiter;
        std::vector<Fields> rows;
    };
    const std::string gbkName = text::Gbk("张伟");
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
        {"our export's formula guard is taken off again",
         "\"'=SUM(A1)\",\"'-5\",\"'abc\"\r\n",
         ',',
         {{"=SUM(A1)", "-5", "'abc"}}},
        {"TAB separated; commas are text", "YT1\tA,B\t\r\n", '\t', {{"YT1", "A,B", ""}}},
        {"a row of empty fields is no row", ",,\r\nX,,", ',', {{"X", "", ""}}},
        // 0x5C and 0x7C are GBK trail bytes; "," never is.
        {"GBK text passes through", "\xB1\x5C,\xD5\x7C\r\n", ',', {{"\xB1\x5C", "\xD5\x7C"}}},
        {"UTF-8 without a byte-order mark is UTF-8", "YT1,张伟\r\n", ',', {{"YT1", gbkName}}},
        {"UTF-8 with a byte-order mark", "\xEF\xBB\xBFYT1,张伟", ',', {{"YT1", gbkName}}},
        {"UTF-16 with a byte-order mark",
         std::string("\xFF\xFEY\0T\0"
                     "1\0,\0\x20\x5F\x1F\x4F",
                     14),
         ',',
         {{"YT1", gbkName}}},
        {"GBK that is no valid UTF-8", "YT1," + gbkName, ',', {{"YT1", gbkName}}},
    };
    for (const Case& c : cases) {
        const SheetRead read = ReadDelimitedText(c.text, c.delimiter);
        EXPECT_TRUE(read.Ok()) << c.name << ": " << read.error;
        EXPECT_EQ(CellsOf(read), c.rows) << c.name;
    }
}

TEST(DelimitedTextTest, RowsKeepTheirLineAndLostCharactersAreMarked) {
    // A character outside GBK in a UTF-8 file without a byte-order mark.
    const SheetRead read =
        ReadDelimitedText("运单号,备注\n\nYT1234567890,易碎\xF0\x9F\x98\x80\n", ',');
    ASSERT_TRUE(read.Ok());
    ASSERT_EQ(read.rows.size(), 2u);
    EXPECT_EQ(read.rows[1].line, 3u);
    // Kept in its GB18030 form; a remark turns it into '?' (one per UTF-16 unit).
    EXPECT_EQ(read.rows[1].cells[1], text::Utf8ToGb18030("易碎\xF0\x9F\x98\x80"));
    EXPECT_EQ(text::Gb18030ToGbk(read.rows[1].cells[1]), text::Gbk("易碎??"));
    EXPECT_EQ(text::GbkToUtf8(read.rows[1].cells[1]), "易碎\xF0\x9F\x98\x80");
    EXPECT_EQ(read.rows[1].lossyCells, std::vector<std::size_t>{1});
    EXPECT_TRUE(read.rows[0].lossyCells.empty());
}

TEST(DelimitedTextTest, FilesThatAreNotWhatTheyClaimFail) {
    struct Case {
        const char* name;
        std::string text;
        const char* error;
    };
    std::string unclosed = "YT1\r\n\"YT2,abc\r\n";
    for (int i = 0; i < 998; ++i) unclosed += "YT" + std::to_string(i) + "\r\n";
    const std::vector<Case> cases = {
        {"a zero byte", std::string("YT1\r\nYT2\0\r\nYT3\r\n", 15), "第2行含有空字符"},
        {"a quote never closed", unclosed, "第2行的引号没有闭合"},
    };
    for (const Case& c : cases) {
        const SheetRead read = ReadDelimitedText(c.text, ',');
        EXPECT_TRUE(read.rows.empty()) << c.name;
        EXPECT_NE(read.error.find(text::Gbk(c.error)), std::string::npos)
            << c.name << ": " << text::GbkToUtf8(read.error);
    }
}

// What a file may take is charged as each field ends, so a file that is one
// long line (of delimiters, or one quoted field) stops where it crosses the
// limit, not at its end: the read never gets far into it.
TEST(DelimitedTextTest, LimitsStopALineAsItGrows) {
    ReadLimits small;
    small.maxTextBytes = 64 << 10;
    std::string wide;
    for (int i = 0; i < 16384; ++i) wide += "x,";
    wide.pop_back();
    struct Case {
        const char* name;
        std::string text;
        ReadLimits limits;
        const char* error;  // nullptr: read
    };
    const std::vector<Case> cases = {
        {"8 MB of commas, no line break", std::string(8 << 20, ','), small, "文件内容超过"},
        {"8 MB of commas, a line break at the end", std::string(8 << 20, ',') + "\r\n", small,
         "文件内容超过"},
        {"one quoted field of 8 MB", "\"" + std::string(8 << 20, 'x') + "\"", small,
         "文件内容超过"},
        {"many short lines", [] {
             std::string lines;
             while (lines.size() < (8u << 20)) lines += "YT1234567890,abc\r\n";
             return lines;
         }(),
         small, "文件内容超过"},
        {"a row as wide as a sheet", wide, ReadLimits{}, nullptr},
        {"a row wider than a sheet", wide + ",x", ReadLimits{}, "第1行超过16384列"},
        {"8 MB of commas under the default limits", std::string(8 << 20, ','), ReadLimits{},
         "第1行超过16384列"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int furthest = 0;
        ReadControl control;
        control.progress = [&furthest](int permille) { furthest = std::max(furthest, permille); };
        const SheetRead read = ReadDelimitedText(c.text, ',', c.limits, control);
        if (c.error == nullptr) {
            ASSERT_TRUE(read.Ok()) << text::GbkToUtf8(read.error);
            ASSERT_EQ(read.rows.size(), 1u);
            EXPECT_EQ(read.rows[0].cells.size(), 16384u);
            continue;
        }
        EXPECT_TRUE(read.rows.empty());
        EXPECT_NE(read.error.find(text::Gbk(c.error)), std::string::npos)
            << text::GbkToUtf8(read.error);
        // Stopped within the first tenth of the file.
        EXPECT_LT(furthest, 100);
    }
}

}  // namespace
}  // namespace quillo::interop
