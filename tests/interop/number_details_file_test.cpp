// The per-number details file on disk: owner-only whatever the umask,
// replaced whole, and never written over when it is not ours to write.
#include "interop/number_details_file.h"

#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "files/file_bytes.h"
#include "text/gbk_text.h"

namespace quillo::interop {
namespace {

using text::Gbk;

mode_t ModeOf(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) return 0;
    return info.st_mode & 07777;
}

void WriteRaw(const QString& path, std::string_view bytes, mode_t mode) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes.data(), static_cast<qint64>(bytes.size()));
    file.close();
    ::chmod(QFile::encodeName(path).constData(), mode);
}

TEST(NumberDetailsFileTest, SavedOwnerOnlyWhateverTheUmaskAndReadBack) {
    numbers::NumberDetailsMap details;
    details["YT100"] = {Gbk("圆通速递"), "1234", Gbk("张三"), "A-1"};
    for (const mode_t mask : {mode_t{0}, mode_t{022}, mode_t{0277}}) {
        SCOPED_TRACE(mask);
        QTemporaryDir dir;
        const QString path = NumberDetailsPath(dir.path());
        EXPECT_TRUE(path.endsWith(QStringLiteral("/details.dat")));
        const mode_t old = static_cast<mode_t>(::syscall(SYS_umask, mask));
        const files::FileStatus saved = SaveNumberDetails(path, details);
        // Written again: a replaced file stays owner-only too.
        const files::FileStatus again = SaveNumberDetails(path, details);
        ::syscall(SYS_umask, old);
        ASSERT_TRUE(saved);
        ASSERT_TRUE(again);
        EXPECT_EQ(ModeOf(path), 0600u);
        const NumberDetailsLoad load = LoadNumberDetails(path);
        EXPECT_EQ(load.state, NumberDetailsLoad::State::Read);
        EXPECT_EQ(load.details, details);
    }
}

TEST(NumberDetailsFileTest, NothingToKeepCreatesNoFileButEmptiesAnExistingOne) {
    QTemporaryDir dir;
    const QString path = NumberDetailsPath(dir.path());
    numbers::NumberDetailsMap details;
    details["A1"] = {};
    ASSERT_TRUE(SaveNumberDetails(path, details));
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(LoadNumberDetails(path).state, NumberDetailsLoad::State::Read);

    details["A1"].recipient = "r";
    ASSERT_TRUE(SaveNumberDetails(path, details));
    details["A1"].recipient.clear();
    ASSERT_TRUE(SaveNumberDetails(path, details));
    EXPECT_TRUE(LoadNumberDetails(path).details.empty());
}

TEST(NumberDetailsFileTest, AFileLeftReadableByOthersIsMadeOwnerOnlyOnLoad) {
    QTemporaryDir dir;
    const QString path = NumberDetailsPath(dir.path());
    WriteRaw(path, "Quillo number details\t1\r\nA1\t\t1234\r\n", 0644);
    const NumberDetailsLoad load = LoadNumberDetails(path);
    EXPECT_EQ(load.details.at("A1").phone_tail, "1234");
    EXPECT_EQ(ModeOf(path), 0600u);
}

TEST(NumberDetailsFileTest, AForeignOrUnreadableFileIsNotOursToWrite) {
    QTemporaryDir dir;
    const QString path = NumberDetailsPath(dir.path());
    WriteRaw(path, "something else entirely\r\n", 0600);
    const NumberDetailsLoad foreign = LoadNumberDetails(path);
    EXPECT_EQ(foreign.state, NumberDetailsLoad::State::Foreign);
    EXPECT_FALSE(foreign.MayWrite());

    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("details.dat")));
    const NumberDetailsLoad folder = LoadNumberDetails(path);
    EXPECT_EQ(folder.state, NumberDetailsLoad::State::Unreadable);
    EXPECT_FALSE(folder.MayWrite());
    EXPECT_FALSE(folder.reason.isEmpty());
}

}  // namespace
}  // namespace quillo::interop
