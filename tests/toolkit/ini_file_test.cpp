#include "toolkit/ini_file.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "toolkit/file_bytes.h"

namespace quillo::toolkit {
namespace {

struct WriteCase {
    const char* name;
    std::string before;
    const char* section;
    const char* key;
    const char* value;
    std::string after;
};

TEST(IniFileTest, WriteKeyKeepsEveryOtherByte) {
    const std::vector<WriteCase> cases = {
        {"new file", "", "pjtx", "pjtx", "1", "[pjtx]\r\npjtx=1\r\n"},
        {"rewrite in place", "[zdcx]\r\nzdcx=0\r\n[pjtx]\r\npjtx=0\r\n", "zdcx", "zdcx", "1",
         "[zdcx]\r\nzdcx=1\r\n[pjtx]\r\npjtx=0\r\n"},
        {"names ignore case and spaces", "[ ZDCX ]\r\n  Zdcx = 0 \r\n", "zdcx", "zdcx", "1",
         "[ ZDCX ]\r\nZdcx=1\r\n"},
        {"missing key at the end of its section, before blank lines",
         "[a]\r\nx=1\r\n\r\n[b]\r\ny=2\r\n", "a", "z", "3",
         "[a]\r\nx=1\r\nz=3\r\n\r\n[b]\r\ny=2\r\n"},
        {"missing section at the end", "[a]\r\nx=1", "b", "b", "v", "[a]\r\nx=1\r\n[b]\r\nb=v\r\n"},
        {"LF-only lines stay LF", "[a]\nx=1\n", "a", "x", "2", "[a]\nx=2\n"},
        {"only the first of two same sections", "[a]\r\nx=1\r\n[A]\r\nx=1\r\n", "a", "x", "9",
         "[a]\r\nx=9\r\n[A]\r\nx=1\r\n"},
        {"GBK value kept as bytes", "", "service_host", "service_host", "\xB2\xE2:80",
         "[service_host]\r\nservice_host=\xB2\xE2:80\r\n"},
    };
    for (const WriteCase& c : cases) {
        EXPECT_EQ(IniFile::WriteKeyToText(c.before, c.section, c.key, c.value), c.after) << c.name;
    }
}

TEST(IniFileTest, ReadKeyFollowsProfileRules) {
    const std::string text =
        "top=ignored\r\n[zdcxsj]\r\nzdcxsj =  5 \r\n[Quoted]\r\nq=\"  a b \"\r\n"
        "[other]\r\nzdcxsj=7\r\n[empty]\r\ne=\r\n";
    EXPECT_EQ(IniFile::ReadKeyFromText(text, "zdcxsj", "zdcxsj"), "5");
    EXPECT_EQ(IniFile::ReadKeyFromText(text, "ZDCXSJ", "ZdcxSJ"), "5");
    EXPECT_EQ(IniFile::ReadKeyFromText(text, "quoted", "q"), "  a b ");
    EXPECT_EQ(IniFile::ReadKeyFromText(text, "other", "zdcxsj"), "7");
    EXPECT_EQ(IniFile::ReadKeyFromText(text, "empty", "e"), "");
    EXPECT_EQ(IniFile::ReadKeyFromText(text, "missing", "zdcxsj"), "");
    EXPECT_EQ(IniFile::ReadKeyFromText(text, "zdcxsj", "missing"), "");
    EXPECT_EQ(IniFile::ReadKeyFromText("", "a", "a"), "");
    const std::string longValue(20000, 'x');
    EXPECT_EQ(IniFile::ReadKeyFromText("[a]\r\na=" + longValue + "\r\n", "a", "a").size(),
              IniFile::kMaxValueBytes);
}

TEST(IniFileTest, FileIsCreatedThenRewrittenAtomically) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("softset.ini"));
    EXPECT_EQ(IniFile::ReadKey(path, "pjtx", "pjtx"), "");
    ASSERT_TRUE(IniFile::WriteKey(path, "pjtx", "pjtx", "1"));
    ASSERT_TRUE(IniFile::WriteKey(path, "zdcx", "zdcx", "0"));
    ASSERT_TRUE(IniFile::WriteKey(path, "pjtx", "pjtx", "0"));
    EXPECT_EQ(ReadFileBytes(path), "[pjtx]\r\npjtx=0\r\n[zdcx]\r\nzdcx=0\r\n");
    EXPECT_EQ(IniFile::ReadKey(path, "PJTX", "pjtx"), "0");
    // No temporary file is left beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("softset.ini")});
}

TEST(IniFileTest, UnwritableTargetLeavesTheOldFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A directory in the file's place cannot be replaced by a file.
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("softset.ini/inside")));
    EXPECT_FALSE(IniFile::WriteKey(dir.filePath(QStringLiteral("softset.ini")), "a", "a", "1"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList());
    EXPECT_FALSE(WriteFileAtomically(dir.filePath(QStringLiteral("missing/dat.dat")), "x"));
}

}  // namespace
}  // namespace quillo::toolkit
