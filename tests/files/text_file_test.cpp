#include "files/text_file.h"

#include <gtest/gtest.h>

namespace quillo::files {
namespace {

TEST(TextFileTest, DetectsUtf8AndKeepsGbk) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string gbk;
    };
    const std::vector<Case> cases = {
        {"ascii", "YT1\r\nYT2\n", "YT1\r\nYT2\n"},
        {"utf-8", "\xE9\xA1\xBA\xE4\xB8\xB0SF1", "\xCB\xB3\xB7\xE1SF1"},          // 顺丰
        {"utf-8 with BOM", "\xEF\xBB\xBF\xE9\xA1\xBA", "\xCB\xB3"},                // 顺
        {"gbk that reads as utf-8 by accident", "\xCB\xB3" "3\r\n", "\xCB\xB3" "3\r\n"},
        {"gbk stays", "\xCB\xB3\xB7\xE1SF1", "\xCB\xB3\xB7\xE1SF1"},
        {"utf-16le with BOM", std::string("\xFF\xFE\x7A\x98\x31\x00", 6), "\xCB\xB3" "1"},
    };
    for (const Case& c : cases) EXPECT_EQ(TextFileToGbk(c.bytes), c.gbk) << c.name;
}

}  // namespace
}  // namespace quillo::files
