// Where the data lives: beside a copy of the program in a folder of its own,
// in the user's data folder for an installed or read-only copy.
#include "files/run_directory.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace quillo::files {
namespace {

// Owner, group and other bits (the "user" ones depend on who runs the test).
QFile::Permissions ModeBits(const QString& path) {
    const QFile::Permissions modeBits = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                        QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                        QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    return QFileInfo(path).permissions() & modeBits;
}

TEST(RunDirectoryTest, ProgramFolderOnlyForAWritableCopyThatIsNotInstalled) {
    const QString program = QStringLiteral("/opt/quillo");
    const QString home = QStringLiteral("/home/u");
    struct Case {
        const char* what;
        bool writable;
        bool installed;
        QString xdgDataHome;
        QString expected;
    };
    const Case cases[] = {
        {"copy in a folder of its own", true, false, QStringLiteral("/x/data"), program},
        {"read-only folder", false, false, QStringLiteral("/x/data"),
         QStringLiteral("/x/data/Quillo")},
        {"installed, folder writable", true, true, QStringLiteral("/x/data/"),
         QStringLiteral("/x/data/Quillo")},
        {"XDG_DATA_HOME unset", false, true, QString(),
         QStringLiteral("/home/u/.local/share/Quillo")},
        {"relative XDG_DATA_HOME is ignored", true, true, QStringLiteral("data"),
         QStringLiteral("/home/u/.local/share/Quillo")},
    };
    for (const Case& c : cases) {
        const RunDirectoryFacts facts{program, c.writable, c.installed, c.xdgDataHome, home};
        EXPECT_EQ(ChooseRunDirectory(facts), c.expected) << c.what;
    }
}

TEST(RunDirectoryTest, InstalledWhenTheDesktopEntryLiesBesideTheBinFolder) {
    QTemporaryDir prefix;
    ASSERT_TRUE(prefix.isValid());
    QDir root(prefix.path());
    ASSERT_TRUE(root.mkpath(QStringLiteral("bin")));
    ASSERT_TRUE(root.mkpath(QStringLiteral("share/applications")));
    const QString bin = root.filePath(QStringLiteral("bin"));
    const QString entry = root.filePath(QStringLiteral("share/applications/") +
                                        QLatin1String(QUILLO_APP_ID) + QStringLiteral(".desktop"));
    EXPECT_FALSE(IsInstalledProgram(bin));

    // A folder of that name is not the entry.
    ASSERT_TRUE(QDir().mkdir(entry));
    EXPECT_FALSE(IsInstalledProgram(bin));
    ASSERT_TRUE(QDir().rmdir(entry));

    QFile file(entry);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_TRUE(IsInstalledProgram(bin));
}

TEST(RunDirectoryTest, UserDataFolderIsMadeForTheOwnerOnlyAndAnExistingOneIsLeftAlone) {
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QString dataHome = temp.filePath(QStringLiteral("deep/data"));
    const RunDirectoryFacts installed{temp.filePath(QStringLiteral("bin")), true, true, dataHome,
                                      temp.path()};

    const QString made = PrepareRunDirectory(installed);
    EXPECT_EQ(made, dataHome + QStringLiteral("/Quillo"));
    ASSERT_TRUE(QFileInfo(made).isDir());
    EXPECT_EQ(ModeBits(made), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    // A folder the user has set up otherwise keeps its permissions.
    const QFile::Permissions shared =
        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup;
    ASSERT_TRUE(QFile::setPermissions(made, shared));
    EXPECT_EQ(PrepareRunDirectory(installed), made);
    EXPECT_EQ(ModeBits(made), shared);

    // A copy in a folder of its own creates nothing elsewhere.
    const QString otherHome = temp.filePath(QStringLiteral("other"));
    const RunDirectoryFacts copy{temp.path(), true, false, otherHome, temp.path()};
    EXPECT_EQ(PrepareRunDirectory(copy), temp.path());
    EXPECT_FALSE(QFileInfo::exists(otherHome));
}

}  // namespace
}  // namespace quillo::files
