// "开机自动启动": the tick box shows whether the autostart entry exists and a
// click writes or removes it; nothing goes into softset.ini.
#include "shell/autostart_switch.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>

#include "query_window/settings/extra_switches.h"
#include "query_window/window/query_window.h"
#include "shell/shell.h"
#include "toolkit/balloon_notifier.h"

namespace quillo::ui {
namespace {

class AutostartSwitchTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
    QString Ini() const { return dir_.filePath(QStringLiteral("softset.ini")); }
    QString ExecLine(const toolkit::AutostartEntry& entry) const {
        QFile file(entry.Path());
        if (!file.open(QIODevice::ReadOnly)) return {};
        for (const QByteArray& line : file.readAll().split('\n')) {
            if (line.startsWith("Exec=")) return QString::fromUtf8(line);
        }
        return {};
    }

    QTemporaryDir dir_;
    QWidget panel_;
};

TEST_F(AutostartSwitchTest, ShowsTheEntryAndClicksWriteOrRemoveIt) {
    ExtraSwitches area(&panel_, Ini());
    const toolkit::AutostartEntry entry(dir_.filePath(QStringLiteral("config")));
    ASSERT_TRUE(entry.Write(QStringLiteral("/old/place/quillo")));

    QCheckBox* box = AddAutostartSwitch(area, entry, QStringLiteral("/opt/quillo/quillo"));
    EXPECT_EQ(box->text(), QStringLiteral("开机自动启动"));
    EXPECT_TRUE(box->isChecked());

    box->click();
    EXPECT_FALSE(entry.Exists());
    EXPECT_FALSE(box->isChecked());

    box->click();
    EXPECT_TRUE(box->isChecked());
    EXPECT_EQ(ExecLine(entry), QStringLiteral("Exec=/opt/quillo/quillo"));

    EXPECT_FALSE(QFile::exists(Ini()));
}

TEST_F(AutostartSwitchTest, OffWithoutAnEntryAndStaysOffWhenItCannotBeWritten) {
    ExtraSwitches area(&panel_, Ini());
    // The config home is a file, so no autostart folder can be made.
    const QString blocked = dir_.filePath(QStringLiteral("config"));
    QFile file(blocked);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const toolkit::AutostartEntry entry(blocked);

    QCheckBox* box = AddAutostartSwitch(area, entry, QStringLiteral("/usr/bin/quillo"));
    EXPECT_FALSE(box->isChecked());
    box->click();
    EXPECT_FALSE(box->isChecked());
    EXPECT_FALSE(entry.Exists());
}

TEST_F(AutostartSwitchTest, TheProgramsSettingsPanelCarriesItForThisExecutable) {
    const bool wasSet = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    const QString config = dir_.filePath(QStringLiteral("config"));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
    toolkit::BalloonNotifier::Instance().SetDesktopNotificationsEnabled(false);
    {
        Shell shell(dir_.path());
        shell.SetEndProcessForTesting([](int) {});
        shell.Start();
        auto* box = shell.Window().findChild<QCheckBox*>(QStringLiteral("extra_autostart"));
        ASSERT_NE(box, nullptr);
        EXPECT_FALSE(box->isChecked());
        box->click();
        const toolkit::AutostartEntry entry(config);
        EXPECT_TRUE(entry.Exists());
        EXPECT_EQ(ExecLine(entry),
                  QStringLiteral("Exec=") +
                      toolkit::DesktopExecValue(QCoreApplication::applicationFilePath()));
    }
    if (wasSet)
        qputenv("XDG_CONFIG_HOME", saved);
    else
        qunsetenv("XDG_CONFIG_HOME");
}

}  // namespace
}  // namespace quillo::ui
