#include "files/ini_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>

#include "files/file_bytes.h"
#include "unreadable_file.h"

namespace quillo::files {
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
        {"a leading UTF-8 BOM stays and its first section is found", "\xEF\xBB\xBF[a]\r\nx=1\r\n",
         "a", "x", "2", "\xEF\xBB\xBF[a]\r\nx=2\r\n"},
    };
    for (const WriteCase& c : cases) {
        EXPECT_EQ(IniFile::WriteKeyToText(c.before, c.section, c.key, c.value), c.after) << c.name;
    }
}

// A multi-line paste into a text setting, or a folder whose name holds a
// line break: the value stays on its one line, and no line or section is
// added to the file.
TEST(IniFileTest, LineBreaksInAValueNeverAddLines) {
    const std::string before = "[a]\r\nx=1\r\n[b]\r\ny=2\r\n";
    const struct {
        const char* name;
        const char* value;
        const char* stored;
    } cases[] = {
        {"CR LF", "one\r\ntwo", "one  two"},
        {"LF", "sig\n[b]\ny=evil", "sig [b] y=evil"},
        {"CR", "/home/u/a\rb", "/home/u/a b"},
        {"trailing break", "v\r\n", "v"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* key : {"x", "new"}) {
            const std::string after = IniFile::WriteKeyToText(before, "a", key, c.value);
            EXPECT_EQ(std::count(after.begin(), after.end(), '\n'),
                      std::count(before.begin(), before.end(), '\n') + (key[0] == 'n' ? 1 : 0));
            EXPECT_EQ(IniFile::ReadKeyFromText(after, "a", key), c.stored);
            EXPECT_EQ(IniFile::ReadKeyFromText(after, "b", "y"), "2");
        }
        // A new section too.
        const std::string after = IniFile::WriteKeyToText(before, "c", "z", c.value);
        EXPECT_EQ(IniFile::ReadKeyFromText(after, "c", "z"), c.stored);
        std::size_t sections = 0;
        for (std::size_t at = after.find("\n["); at != std::string::npos;
             at = after.find("\n[", at + 1)) {
            ++sections;
        }
        EXPECT_EQ(sections, 2u);  // [b] and the new [c]; [a] starts the file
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

TEST(IniFileTest, NamesHoldingZeroBytesReadTheSameFromTheFileAsFromItsText) {
    using namespace std::string_literals;
    // Section "a<NUL>b" with key "c", and section "a" with key "b<NUL>c":
    // different names, which the map of the file must keep apart.
    const std::string text = "[a\0b]\r\nc=1\r\n[a]\r\nb=2\r\n[\0]\r\n\0=3\r\n"s;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("softset.ini"));
    ASSERT_TRUE(WriteFileAtomically(path, text));
    struct Probe {
        std::string section, key;
    };
    const std::vector<Probe> probes = {{"a\0b"s, "c"}, {"a", "b\0c"s}, {"a", "b"},
                                       {"\0"s, "\0"s}, {"", "\0\0"s},  {"\0\0"s, ""},
                                       {"a\0"s, "bc"}};
    for (const Probe& p : probes) {
        EXPECT_EQ(IniFile::ReadKey(path, p.section, p.key),
                  IniFile::ReadKeyFromText(text, p.section, p.key))
            << "section of " << p.section.size() << " bytes, key of " << p.key.size();
    }
    EXPECT_EQ(IniFile::ReadKey(path, "a\0b"s, "c"), "1");
    EXPECT_EQ(IniFile::ReadKey(path, "a", "b\0c"s), "");
    // Written through the file and read back through both readers.
    ASSERT_TRUE(IniFile::WriteKey(path, "a", "b\0c"s, "4"));
    const std::string written = ReadFileBytes(path);
    EXPECT_EQ(IniFile::ReadKey(path, "a", "b\0c"s), "4");
    EXPECT_EQ(IniFile::ReadKeyFromText(written, "a", "b\0c"s), "4");
    EXPECT_EQ(IniFile::ReadKey(path, "a\0b"s, "c"), "1");
}

TEST(IniFileTest, FileIsCreatedThenRewrittenAtomically) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("softset.ini"));
    EXPECT_EQ(IniFile::ReadKey(path, "pjtx", "pjtx"), "");
    // It holds the service's credentials: the owner's alone, whatever the umask.
    const mode_t oldMask = ::umask(022);
    ASSERT_TRUE(IniFile::WriteKey(path, "pjtx", "pjtx", "1"));
    ::umask(oldMask);
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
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

TEST(IniFileTest, ALeadingUtf8BomIsReadAsIfItWereNotThere) {
    const std::string text = "\xEF\xBB\xBF[service_host]\r\nservice_host=127.0.0.1:8080\r\n";
    EXPECT_EQ(IniFile::ReadKeyFromText(text, "service_host", "service_host"), "127.0.0.1:8080");
    // Only at the very start: further on the same bytes are part of a line.
    EXPECT_EQ(IniFile::ReadKeyFromText("[a]\r\n\xEF\xBB\xBF[b]\r\nb=1\r\n", "b", "b"), "");

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("softset.ini"));
    ASSERT_TRUE(WriteFileAtomically(path, text));
    EXPECT_EQ(IniFile::ReadKey(path, "service_host", "service_host"), "127.0.0.1:8080");
}

TEST(IniFileTest, TheMapOfAFileFollowsEveryChangeOfIt) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("softset.ini"));
    const auto rewriteInPlace = [&path](const std::string& bytes, int secondsLater) {
        // Another program rewriting the same file (same inode), as an editor
        // saving a moment later would.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes.data(), static_cast<qint64>(bytes.size())),
                  static_cast<qint64>(bytes.size()));
        file.close();
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
        const struct timespec times[2] = {
            info.st_atim, {info.st_mtim.tv_sec + secondsLater, info.st_mtim.tv_nsec}};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
    };

    EXPECT_EQ(IniFile::ReadKey(path, "a", "k"), "");  // no file yet
    ASSERT_TRUE(IniFile::WriteKey(path, "a", "k", "1"));
    EXPECT_EQ(IniFile::ReadKey(path, "a", "k"), "1");
    ASSERT_TRUE(IniFile::WriteKey(path, "A", "K", "2"));
    EXPECT_EQ(IniFile::ReadKey(path, "a", "k"), "2");

    rewriteInPlace("[a]\r\nk=33\r\n", 0);  // another size
    EXPECT_EQ(IniFile::ReadKey(path, "a", "k"), "33");
    rewriteInPlace("[a]\r\nk=44\r\n", 2);  // the same size, a later time
    EXPECT_EQ(IniFile::ReadKey(path, "a", "k"), "44");
    ASSERT_TRUE(QFile::remove(path));
    EXPECT_EQ(IniFile::ReadKey(path, "a", "k"), "");
    // Replaced by another file (a new inode) of the same size and time.
    ASSERT_TRUE(WriteFileAtomically(path, "[a]\r\nk=55\r\n"));
    EXPECT_EQ(IniFile::ReadKey(path, "a", "k"), "55");
}

TEST(IniFileTest, AFileOfMillionsOfEmptyLinesIsReadAndWritten) {
    // What such a file costs in time and memory is printed by
    // bench/large_files_bench.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("softset.ini"));
    std::string bytes = "[pjtx]\r\npjtx=1\r\n";
    bytes.reserve(bytes.size() + 2 * 25'000'000 + 64);
    for (int i = 0; i < 25'000'000; ++i) bytes += "\r\n";
    bytes += "[service_host]\r\nservice_host=127.0.0.1:9\r\n";
    ASSERT_TRUE(WriteFileAtomically(path, bytes));

    EXPECT_EQ(IniFile::ReadKey(path, "service_host", "service_host"), "127.0.0.1:9");
    EXPECT_EQ(IniFile::ReadKey(path, "pjtx", "pjtx"), "1");
    EXPECT_EQ(IniFile::ReadKey(path, "zdcx", "zdcx"), "");
    ASSERT_TRUE(IniFile::WriteKey(path, "pjtx", "pjtx", "0"));
    ASSERT_TRUE(IniFile::WriteKey(path, "service_host", "service_host", "127.0.0.1:10"));
    EXPECT_EQ(IniFile::ReadKey(path, "pjtx", "pjtx"), "0");
    EXPECT_EQ(IniFile::ReadKey(path, "service_host", "service_host"), "127.0.0.1:10");
    const std::string after = ReadFileBytes(path);
    EXPECT_EQ(after.size(), bytes.size() + 1);
    EXPECT_EQ(after.substr(0, 16), "[pjtx]\r\npjtx=0\r\n");
}

TEST(IniFileTest, AFileThatCannotBeReadIsNeverWrittenOver) {
    using test_support::UnreadableFile;
    const std::string settings =
        "[service_host]\r\nservice_host=127.0.0.1:9\r\n[service_login]\r\nservice_login=me\r\n";
    for (const auto kind : {UnreadableFile::Kind::NoPermission, UnreadableFile::Kind::Folder}) {
        SCOPED_TRACE(UnreadableFile::Name(kind));
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("softset.ini"));
        const QString other = dir.filePath(QStringLiteral("other.ini"));
        if (kind == UnreadableFile::Kind::NoPermission) {
            ASSERT_TRUE(WriteFileAtomically(path, settings));
        }
        std::vector<std::pair<QString, QString>> told;
        IniFile::SetRefusalHandler(
            [&told](const QString& p, const QString& reason) { told.emplace_back(p, reason); });
        {
            UnreadableFile unreadable(path, kind);
            ASSERT_TRUE(unreadable.Holds());
            EXPECT_EQ(IniFile::ReadKey(path, "service_host", "service_host"), "");
            EXPECT_FALSE(IniFile::WriteKey(path, "pjtx", "pjtx", "1"));
            EXPECT_FALSE(IniFile::WriteKey(path, "zdcx", "zdcx", "1"));
            // Another file is written as usual.
            EXPECT_TRUE(IniFile::WriteKey(other, "pjtx", "pjtx", "1"));
        }
        IniFile::SetRefusalHandler({});
        // Told once, with the file and the system's reason.
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0].first, path);
        EXPECT_EQ(told[0].second.toStdString(),
                  std::strerror(kind == UnreadableFile::Kind::NoPermission ? EACCES : EISDIR));
        if (kind == UnreadableFile::Kind::NoPermission) {
            EXPECT_EQ(ReadFileBytes(path), settings);
            EXPECT_EQ(IniFile::ReadKey(path, "service_login", "service_login"), "me");
        } else {
            EXPECT_TRUE(QFileInfo(path).isDir());
        }
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files),
                  (kind == UnreadableFile::Kind::NoPermission
                       ? QStringList{QStringLiteral("other.ini"), QStringLiteral("softset.ini")}
                       : QStringList{QStringLiteral("other.ini")}));
    }
}

}  // namespace
}  // namespace quillo::files
