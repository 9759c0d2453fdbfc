#include "text/gbk_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillo::text {
namespace {

struct ConversionCase {
    const char* name;
    std::string utf8;
    std::string gbk;
};

// Pairs that convert both ways without loss.
TEST(GbkText, ConvertsBothWays) {
    const std::vector<ConversionCase> cases = {
        {"ascii", "Ab1 &|", "Ab1 &|"},
        {"signed", "已签收", "\xD2\xD1\xC7\xA9\xCA\xD5"},
        {"euro", "€", "\x80"},
        {"trail 0x5C", "乗", "\x81\x5C"},
        {"trail 0x7C", "東", "\x96\x7C"},
        {"full-width space", "　", "\xA1\xA1"},
        {"mixed", "a已b", "a\xD2\xD1" "b"},
        {"empty", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Utf8ToGbk(c.utf8), c.gbk) << c.name;
        EXPECT_EQ(GbkToUtf8(c.gbk), c.utf8) << c.name;
    }
}

TEST(GbkText, Utf8ToGbkReplacesWhatGbkCannotHold) {
    EXPECT_EQ(Utf8ToGbk("a😀b"), "a??b");          // outside the BMP: two UTF-16 units
    EXPECT_EQ(Utf8ToGbk("x\xE0\xB8\x81y"), "x?y");  // Thai letter, one unit
    EXPECT_EQ(Utf8ToGbk("a\xFF" "b"), "a?b");       // not UTF-8 at all
    EXPECT_EQ(Utf8ToGbk("\xE5\xB7"), "?");           // cut sequence
    EXPECT_EQ(Utf8ToGbk("\xED\xA0\x80"), "???");     // encoded surrogate: not UTF-8
    EXPECT_EQ(Utf8ToGbk(std::string("ab\0cd", 5)), "ab");
    EXPECT_EQ(Utf8ToGbk(std::string("已\0签", 7)), "\xD2\xD1");
}

TEST(GbkText, GbkToUtf8ReplacesInvalidBytes) {
    EXPECT_EQ(GbkToUtf8("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
    EXPECT_EQ(GbkToUtf8("a\xD2"), "a\xEF\xBF\xBD");          // lead byte cut off
    EXPECT_EQ(GbkToUtf8("\xD2 x"), "\xEF\xBF\xBD x");        // lead byte before ASCII
}

TEST(GbkText, EveryTwoByteCharacterConvertsAsInsideAnyRun) {
    // Runs of two-byte characters take a table made from iconv; a run with
    // anything else goes through iconv whole. Both must agree on every pair.
    const std::string replacement = "\xEF\xBF\xBD";
    int converted = 0;
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            const std::string pair{static_cast<char>(lead), static_cast<char>(trail)};
            const std::string alone = GbkToUtf8(pair);
            ASSERT_EQ(GbkToUtf8(pair + "\xFF"), alone + replacement) << lead << " " << trail;
            ASSERT_EQ(GbkToUtf8(pair + pair + "a" + pair), alone + alone + "a" + alone);
            if (alone != replacement) ++converted;
        }
    }
    // Every character of GBK has its own UTF-8 (21 886 in code page 936).
    EXPECT_GT(converted, 21000);
}

TEST(GbkText, IsValidUtf8) {
    EXPECT_TRUE(IsValidUtf8(""));
    EXPECT_TRUE(IsValidUtf8("a\xE5\xB7\xB2\xF0\x9F\x93\xA6"));
    EXPECT_FALSE(IsValidUtf8("\xC0\xAF"));      // overlong
    EXPECT_FALSE(IsValidUtf8("\xED\xA0\x80"));  // surrogate
    EXPECT_FALSE(IsValidUtf8("\xE9\xA1"));      // cut
    EXPECT_FALSE(IsValidUtf8("\xF4\x90\x80\x80"));  // past U+10FFFF
}

TEST(GbkText, RemoveSpaces) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {" 12 34 ", "1234"},
        {"12\xA1\xA1" "34", "1234"},             // full-width space
        {"12\t34", "12\t34"},                     // a tab is not a space
        {"\xB0\xA1\xA1\xB0", "\xB0\xA1\xA1\xB0"}, // A1 A1 across two characters is kept
        {"12\xD2", "12"},                         // cut lead byte dropped
        {"\x81\x5C \x96\x7C", "\x81\x5C\x96\x7C"},
        {"", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(RemoveSpaces(in), out) << in;
    EXPECT_EQ(TrimSpaces(" \xA1\xA1 a b \xA1\xA1"), "a b");
    EXPECT_EQ(TrimSpaces("   "), "");
}

TEST(GbkText, Split) {
    using Parts = std::vector<std::string>;
    EXPECT_EQ(Split("a\r\nb", "\r\n"), (Parts{"a", "b"}));
    EXPECT_EQ(Split("a\r\n\r\nb\r\n", "\r\n"), (Parts{"a", "", "b"}));
    EXPECT_EQ(Split("\r\na", "\r\n"), (Parts{"", "a"}));
    EXPECT_EQ(Split("", "\r\n"), Parts{});
    EXPECT_EQ(Split("\r\n", "\r\n"), (Parts{""}));
    // The trail bytes of 東 (96 7C) and 乗 (81 5C) are no separators.
    EXPECT_EQ(Split("\x96\x7C|x", "|"), (Parts{"\x96\x7C", "x"}));
    EXPECT_EQ(Split("\x81\x5C\\y", "\\"), (Parts{"\x81\x5C", "y"}));
}

TEST(GbkText, ContainsOnlyAtCharacterBoundaries) {
    const std::string signed_ = Gbk("已签收");
    EXPECT_TRUE(Contains(signed_, Gbk("签收")));
    EXPECT_FALSE(Contains(signed_, Gbk("收已")));
    EXPECT_FALSE(Contains("", Gbk("签收")));
    EXPECT_FALSE(Contains("", ""));
    EXPECT_TRUE(Contains("abc", "b"));
    EXPECT_FALSE(Contains("abc", "B"));
    // D1 C7 is the tail of 已 (D2 D1) and the head of 签 (C7 A9): it must not
    // match across the boundary, though the bytes are there.
    const std::string acrossBoundary("\xD1\xC7");
    EXPECT_FALSE(Contains(signed_, acrossBoundary));
    EXPECT_FALSE(Contains("\x96\x7C", "|"));
    EXPECT_FALSE(Contains("\x81\x5C", "\\"));
    EXPECT_TRUE(Contains("\x96\x7C|", "|"));
}

TEST(GbkText, ReplaceAllAndEquals) {
    EXPECT_EQ(ReplaceAll(Gbk("a[换行]b[换行]"), Gbk("[换行]"), "\r\n"), "a\r\nb\r\n");
    EXPECT_EQ(ReplaceAll("\x96\x7C|", "|", "/"), "\x96\x7C/");
    EXPECT_TRUE(Equals("0", "0"));
    EXPECT_FALSE(Equals("0", ""));
}

}  // namespace
}  // namespace quillo::text
