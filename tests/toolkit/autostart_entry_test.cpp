// The autostart entry: written so that the desktop's launcher starts this
// program from wherever it lies, removed again, and its folder found as the
// desktop looks for it.
#include "toolkit/autostart_entry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "toolkit/app_identity.h"

namespace quillo::toolkit {
namespace {

TEST(AutostartEntryTest, ExecValueQuotesAndEscapesAsDesktopEntriesRequire) {
    struct Case {
        QString program;
        QString exec;
    };
    const Case cases[] = {
        {QStringLiteral("/usr/bin/quillo"), QStringLiteral("/usr/bin/quillo")},
        {QStringLiteral("/opt/my apps/quillo"), QStringLiteral("\"/opt/my apps/quillo\"")},
        // Inside quotes $ takes a backslash, which the string escape doubles.
        {QStringLiteral("/opt/a$b/quillo"), QStringLiteral("\"/opt/a\\\\$b/quillo\"")},
        {QStringLiteral("/opt/say \"hi\"/q"), QStringLiteral("\"/opt/say \\\\\"hi\\\\\"/q\"")},
        {QStringLiteral("/opt/back\\slash/q"), QStringLiteral("\"/opt/back\\\\\\\\slash/q\"")},
        {QStringLiteral("/opt/50%/quillo"), QStringLiteral("/opt/50%%/quillo")},
        {QStringLiteral("/opt/快递/quillo"), QStringLiteral("/opt/快递/quillo")},
        {QStringLiteral("/opt/line\nbreak/q"), QString()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DesktopExecValue(c.program), c.exec) << c.program.toStdString();
    }
}

TEST(AutostartEntryTest, WrittenEntryValidatesAndStartsTheProgramThenIsRemoved) {
    QTemporaryDir config;
    ASSERT_TRUE(config.isValid());
    const AutostartEntry entry(config.path());
    EXPECT_EQ(entry.Path(), config.filePath(QStringLiteral("autostart/") + QLatin1String(kAppId) +
                                            QStringLiteral(".desktop")));
    EXPECT_FALSE(entry.Exists());

    const QString program = QStringLiteral("/opt/my $apps/quillo");
    ASSERT_TRUE(entry.Write(program));
    ASSERT_TRUE(entry.Exists());
    QFile file(entry.Path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    file.close();
    EXPECT_TRUE(text.contains(QStringLiteral("\nExec=") + DesktopExecValue(program) + u'\n'));
    EXPECT_TRUE(text.contains(QStringLiteral("Name[zh_CN]=Quillo快递批量查询助手\n")));

    const QString validator =
        QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    if (!validator.isEmpty()) {
        QProcess validate;
        validate.start(validator, {entry.Path()});
        ASSERT_TRUE(validate.waitForFinished(30000));
        EXPECT_EQ(validate.exitCode(), 0) << validate.readAllStandardOutput().toStdString();
        EXPECT_EQ(validate.readAllStandardOutput(), QByteArray());
    }

    // Writing again replaces the entry (a moved program).
    ASSERT_TRUE(entry.Write(QStringLiteral("/usr/bin/quillo")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("\nExec=/usr/bin/quillo\n"));
    file.close();

    EXPECT_TRUE(entry.Remove());
    EXPECT_FALSE(entry.Exists());
    EXPECT_TRUE(entry.Remove());
}

TEST(AutostartEntryTest, WriteFailsWhereTheFolderCannotBeMadeOrTheProgramNotNamed) {
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    // The config home is a file: no autostart folder can be made in it.
    const QString notAFolder = temp.filePath(QStringLiteral("config"));
    QFile file(notAFolder);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const AutostartEntry blocked(notAFolder);
    EXPECT_FALSE(blocked.Write(QStringLiteral("/usr/bin/quillo")));
    EXPECT_FALSE(blocked.Exists());

    const AutostartEntry entry(temp.path());
    EXPECT_FALSE(entry.Write(QStringLiteral("/opt/line\nbreak/quillo")));
    EXPECT_FALSE(entry.Exists());
}

// What runs at login is the owner's alone: under umask 000 the folders made
// for the entry are 0700 and the entry 0600, written and rewritten.
TEST(AutostartEntryTest, EntryAndItsFoldersAreOwnerOnlyWhateverTheUmask) {
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QString configHome = temp.filePath(QStringLiteral("home/.config"));
    const AutostartEntry entry(configHome);
    const mode_t saved = ::umask(0);
    const bool written = entry.Write(QStringLiteral("/usr/bin/quillo")) &&
                         entry.Write(QStringLiteral("/opt/quillo/quillo"));
    ::umask(saved);
    ASSERT_TRUE(written);
    const auto modeOf = [](const QString& path) {
        struct stat st {};
        EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
        return st.st_mode & 07777;
    };
    EXPECT_EQ(modeOf(temp.filePath(QStringLiteral("home"))), 0700u);
    EXPECT_EQ(modeOf(configHome), 0700u);
    EXPECT_EQ(modeOf(configHome + QStringLiteral("/autostart")), 0700u);
    EXPECT_EQ(modeOf(entry.Path()), 0600u);
    // Nothing but the entry is left in the folder (no temporary file).
    EXPECT_EQ(QDir(configHome + QStringLiteral("/autostart"))
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                  .size(),
              1);
}

TEST(AutostartEntryTest, ConfigHomeFollowsXdgConfigHomeWhenItIsAbsolute) {
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    const bool wasSet = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    const QString fallback = QDir::home().filePath(QStringLiteral(".config"));
    struct Case {
        const char* value;
        QString expected;
    };
    const Case cases[] = {
        {"/x/cfg", QStringLiteral("/x/cfg")},
        {"", fallback},
        {"relative/cfg", fallback},
    };
    for (const Case& c : cases) {
        qputenv("XDG_CONFIG_HOME", c.value);
        EXPECT_EQ(AutostartEntry::DefaultConfigHome(), c.expected) << c.value;
    }
    if (wasSet)
        qputenv("XDG_CONFIG_HOME", saved);
    else
        qunsetenv("XDG_CONFIG_HOME");
}

}  // namespace
}  // namespace quillo::toolkit
