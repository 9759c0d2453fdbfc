// The settings panel and the auto-query countdown, driven through real
// controls: clicks on the check boxes, the minutes box, the countdown label,
// the timer, and the bytes of softset.ini after each switch.
#include "query_window/run/auto_query_settings.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <string>
#include <vector>

#include "engine/batch_run.h"
#include "engine/service_checks.h"
#include "files/file_bytes.h"
#include "files/ini_file.h"
#include "query_window/settings/service_account_fields.h"
#include "query_window/window/query_window.h"
#include "query_window_fixture.h"
#include "text/gbk_text.h"
#include "toolkit/stay_on_top.h"
#include "toolkit/time_scale.h"
#include "unreadable_file.h"

namespace quillo::ui {
namespace {

constexpr int kWaitMs = 30000;

TEST(MinutesToSeconds, ReadsTheLeadingNumberLikeAtofTimesSixtyTowardZero) {
    struct Case {
        const char* minutesUtf8;
        int seconds;
    };
    const std::vector<Case> cases = {
        {"5", 300},
        {"0.5", 30},
        {"1.999", 119},
        {"５", 300},
        {"１．５", 90},
        {"", 0},
        {"abc", 0},
        {"  2", 120},
        {"+1", 60},
        {"-1", -60},
        {"-0.999", -59},
        {"1e1", 600},
        {"1e", 60},
        {"1e+", 60},
        {".5", 30},
        {"5.", 300},
        {"5分钟", 300},
        {"3 4", 180},
        {"0x10", 0},
        {"inf", 0},
        {"nan", 0},
        {"1e999", 2147483647},
        {"-1e999", -2147483647 - 1},
        {"0.001", 0},
        {"\t7", 420},
        {"　3", 180},
        {"1,5", 60},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AutoQuerySettings::MinutesToSeconds(QString::fromUtf8(c.minutesUtf8)), c.seconds)
            << c.minutesUtf8;
    }
}

// The panel's controls inside a window, as the QueryWindow lays them out.
class AutoQuerySettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        settingsPath_ = dir_.filePath(QStringLiteral("softset.ini"));
        controls_.queryWindow = &window_;
        controls_.panel = new QGroupBox(&window_);
        controls_.minutes = new QLineEdit(QStringLiteral("5"), controls_.panel);
        controls_.autoQuery = new QCheckBox(QStringLiteral("自动查询"), controls_.panel);
        controls_.arrivalSwitch = new QCheckBox(QStringLiteral("到件 或派件提示"), controls_.panel);
        controls_.alwaysOnTop = new QCheckBox(QStringLiteral("窗口总在最前面"), controls_.panel);
        controls_.backToQueryWindow = new QLabel(QStringLiteral("返回查询窗口"), controls_.panel);
        controls_.remaining = new QLabel(QStringLiteral("距离自动查询还剩0秒"), &window_);
        controls_.timer = new QTimer(&window_);
        controls_.panel->setGeometry(3, 33, 219, 495);
        controls_.minutes->setGeometry(28, 19, 56, 24);
        controls_.autoQuery->setGeometry(110, 20, 80, 24);
        controls_.arrivalSwitch->setGeometry(46, 104, 120, 31);
        controls_.alwaysOnTop->setGeometry(48, 184, 128, 24);
        controls_.backToQueryWindow->setGeometry(65, 311, 80, 24);
        controls_.remaining->setGeometry(6, 625, 208, 16);
        window_.resize(400, 700);
        settings_ = new AutoQuerySettings(
            controls_, settingsPath_, [this] { ++runs_; },
            [this](const std::string& text, int kind) {
                balloons_.push_back({text, kind});
            },
            &window_);
        // The countdown's own rules, the service's minimum apart (tests of
        // the minimum set it).
        settings_->SetRunLimits([this] { return minimum_; }, [this] { return running_; });
        window_.show();
    }
    void TearDown() override { toolkit::SetTimeScaleDivisorForTesting(1); }

    // On the box's indicator, whatever the height of the control.
    void Click(QCheckBox* box) {
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
    }
    std::string File() const { return files::ReadFileBytes(settingsPath_); }
    QString Label() const { return controls_.remaining->text(); }
    static QString Remaining(int n) { return QStringLiteral("距离自动查询还剩%1秒").arg(n); }

    QTemporaryDir dir_;
    QString settingsPath_;
    QWidget window_;
    AutoQueryControls controls_;
    AutoQuerySettings* settings_ = nullptr;
    int runs_ = 0;
    int minimum_ = 0;
    bool running_ = false;
    std::vector<std::pair<std::string, int>> balloons_;
};

TEST_F(AutoQuerySettingsTest, CountdownFromTheTickedPeriodStartsARunAtZero) {
    struct Case {
        const char* minutesUtf8;
        int seconds;
    };
    for (const Case c : {Case{"5", 300}, Case{"0.5", 30}, Case{"1.999", 119}, Case{"５", 300}}) {
        SCOPED_TRACE(c.minutesUtf8);
        runs_ = 0;
        controls_.minutes->setText(QString::fromUtf8(c.minutesUtf8));
        Click(controls_.autoQuery);
        ASSERT_TRUE(controls_.autoQuery->isChecked());
        EXPECT_TRUE(controls_.timer->isActive());
        EXPECT_EQ(controls_.timer->interval(), 1000);
        EXPECT_EQ(settings_->AutoQueryPeriod(), c.seconds);
        EXPECT_EQ(settings_->AutoQueryCountdown(), c.seconds);

        settings_->CountdownStep();
        EXPECT_EQ(Label(), Remaining(c.seconds - 1));
        for (int i = 1; i < c.seconds - 1; ++i) settings_->CountdownStep();
        EXPECT_EQ(runs_, 0);
        EXPECT_EQ(Label(), Remaining(1));
        settings_->CountdownStep();
        EXPECT_EQ(runs_, 1);
        EXPECT_EQ(Label(), Remaining(0));
        // Reloaded from the minutes box; the end of the run reloads the period.
        EXPECT_EQ(settings_->AutoQueryCountdown(), c.seconds);
        settings_->ResetCountdown();
        EXPECT_EQ(settings_->AutoQueryCountdown(), c.seconds);

        Click(controls_.autoQuery);  // off again for the next case
        ASSERT_FALSE(controls_.autoQuery->isChecked());
    }
    EXPECT_TRUE(balloons_.empty());
}

TEST_F(AutoQuerySettingsTest, TheTimerDrivesTheCountdown) {
    toolkit::SetTimeScaleDivisorForTesting(1000);        // one tick per millisecond
    controls_.minutes->setText(QStringLiteral("0.05"));  // 3 seconds
    Click(controls_.autoQuery);
    EXPECT_TRUE(QTest::qWaitFor([&] { return runs_ >= 1; }, kWaitMs));
    Click(controls_.autoQuery);
    EXPECT_FALSE(controls_.timer->isActive());
}

TEST_F(AutoQuerySettingsTest, UntickStopsTheTimerSaysSoAndTickStartsOver) {
    Click(controls_.autoQuery);
    for (int i = 0; i < 5; ++i) settings_->CountdownStep();
    EXPECT_EQ(Label(), Remaining(295));

    Click(controls_.autoQuery);
    EXPECT_FALSE(controls_.autoQuery->isChecked());
    EXPECT_FALSE(controls_.timer->isActive());
    EXPECT_EQ(Label(), QStringLiteral("自动查询已关闭"));

    Click(controls_.autoQuery);
    EXPECT_EQ(settings_->AutoQueryCountdown(), 300);
    settings_->CountdownStep();
    EXPECT_EQ(Label(), Remaining(299));
}

TEST_F(AutoQuerySettingsTest, EditingTheMinutesWhileTickedKeepsThePeriod) {
    controls_.minutes->setText(QStringLiteral("0.05"));  // 3 seconds
    Click(controls_.autoQuery);
    controls_.minutes->setText(QStringLiteral("1"));
    EXPECT_EQ(settings_->AutoQueryPeriod(), 3);
    for (int i = 0; i < 3; ++i) settings_->CountdownStep();
    EXPECT_EQ(runs_, 1);
    // At 0 the box is read once more; the end of the run brings the period back.
    EXPECT_EQ(settings_->AutoQueryCountdown(), 60);
    settings_->ResetCountdown();
    EXPECT_EQ(settings_->AutoQueryCountdown(), 3);

    // A box emptied meanwhile keeps the period: the label never goes negative.
    controls_.minutes->clear();
    for (int i = 0; i < 3; ++i) settings_->CountdownStep();
    EXPECT_EQ(runs_, 2);
    EXPECT_EQ(settings_->AutoQueryCountdown(), 3);
}

TEST_F(AutoQuerySettingsTest, APeriodOfZeroOrLessIsRefused) {
    static const std::string kInvalid = text::Gbk("自动查询间隔无效，请输入大于0的分钟数！");
    for (const char* minutes : {"0", "", "abc", "-1", "0.001"}) {
        SCOPED_TRACE(minutes);
        balloons_.clear();
        controls_.minutes->setText(QString::fromUtf8(minutes));
        Click(controls_.autoQuery);
        EXPECT_FALSE(controls_.autoQuery->isChecked());
        EXPECT_FALSE(controls_.timer->isActive());
        EXPECT_EQ(Label(), Remaining(0));
        ASSERT_EQ(balloons_.size(), 1u);
        EXPECT_EQ(balloons_[0].first, kInvalid);
        EXPECT_EQ(balloons_[0].second, 3);
        EXPECT_EQ(File(), "[zdcx]\r\nzdcx=0\r\n");
    }
}

// Asking too often can get the account or address blocked: the period is
// never below the service's minimum, typed or stored, the user is told and
// the file keeps what was typed.
TEST_F(AutoQuerySettingsTest, APeriodBelowTheServicesMinimumCountsAsTheMinimum) {
    minimum_ = engine::MinimumRunIntervalSeconds({});
    ASSERT_EQ(minimum_, 60);
    static const std::string kTold =
        text::Gbk("自动查询间隔不能少于1分钟，已按1分钟计时（填写的分钟数保留不变）。");
    for (const char* minutes : {"0.017", "0.5", "0.999"}) {
        SCOPED_TRACE(minutes);
        balloons_.clear();
        controls_.minutes->setText(QString::fromLatin1(minutes));
        Click(controls_.autoQuery);
        ASSERT_TRUE(controls_.autoQuery->isChecked());
        EXPECT_EQ(settings_->AutoQueryPeriod(), 60);
        EXPECT_EQ(settings_->AutoQueryCountdown(), 60);
        ASSERT_EQ(balloons_.size(), 1u);
        EXPECT_EQ(balloons_[0], std::make_pair(kTold, 1));
        EXPECT_NE(File().find(std::string("[zdcxsj]\r\nzdcxsj=") + minutes + "\r\n"),
                  std::string::npos);
        // Reloaded at 0 from the box: the minimum again.
        for (int i = 0; i < 60; ++i) settings_->CountdownStep();
        EXPECT_EQ(settings_->AutoQueryCountdown(), 60);
        Click(controls_.autoQuery);
    }
    // One minute or more is as typed, and nothing is said.
    balloons_.clear();
    controls_.minutes->setText(QStringLiteral("1"));
    Click(controls_.autoQuery);
    EXPECT_EQ(settings_->AutoQueryPeriod(), 60);
    EXPECT_TRUE(balloons_.empty());
    Click(controls_.autoQuery);

    // Read from softset.ini at start-up: the same minimum, said once, the
    // file as it was.
    const std::string stored = "[zdcx]\r\nzdcx=1\r\n[zdcxsj]\r\nzdcxsj=0.017\r\n";
    ASSERT_TRUE(files::WriteFileAtomically(settingsPath_, stored));
    balloons_.clear();
    settings_->ReadAtStartUp();
    EXPECT_TRUE(controls_.autoQuery->isChecked());
    EXPECT_EQ(settings_->AutoQueryCountdown(), 60);
    ASSERT_EQ(balloons_.size(), 1u);
    EXPECT_EQ(balloons_[0].first, kTold);
    EXPECT_EQ(File(), stored);
}

// A run still going when the countdown reaches 0 is never stopped by the
// next one: the countdown waits at 0 and the run's end reloads the period.
TEST_F(AutoQuerySettingsTest, TheCountdownWaitsForARunStillGoing) {
    minimum_ = 60;
    controls_.minutes->setText(QStringLiteral("1"));
    Click(controls_.autoQuery);
    running_ = true;
    for (int i = 0; i < 60 + 30; ++i) settings_->CountdownStep();
    EXPECT_EQ(runs_, 0);
    EXPECT_EQ(settings_->AutoQueryCountdown(), 0);
    EXPECT_EQ(Label(), Remaining(0));
    // Ended: the countdown starts from the period again.
    running_ = false;
    settings_->ResetCountdown();
    EXPECT_EQ(settings_->AutoQueryCountdown(), 60);
    for (int i = 0; i < 60; ++i) settings_->CountdownStep();
    EXPECT_EQ(runs_, 1);
    // Also when the run ends without reloading it (the timer goes on): the
    // next tick starts the waiting run.
    running_ = true;
    for (int i = 0; i < 61; ++i) settings_->CountdownStep();
    EXPECT_EQ(runs_, 1);
    running_ = false;
    settings_->CountdownStep();
    EXPECT_EQ(runs_, 2);
}

TEST_F(AutoQuerySettingsTest, EverySwitchIsWrittenTheMomentItChanges) {
    EXPECT_EQ(File(), "");
    Click(controls_.arrivalSwitch);
    EXPECT_EQ(File(), "[pjtx]\r\npjtx=1\r\n");
    // Ticking auto-query keeps the minutes in use as well.
    const std::string minutes = controls_.minutes->text().toStdString();
    Click(controls_.autoQuery);
    const std::string autoOn = "[zdcx]\r\nzdcx=1\r\n[zdcxsj]\r\nzdcxsj=" + minutes + "\r\n";
    EXPECT_EQ(File(), "[pjtx]\r\npjtx=1\r\n" + autoOn);
    Click(controls_.alwaysOnTop);
    EXPECT_EQ(File(), "[pjtx]\r\npjtx=1\r\n" + autoOn + "[zzzq]\r\nzzzq=1\r\n");
    EXPECT_TRUE(toolkit::StaysOnTop(window_));
    Click(controls_.arrivalSwitch);
    Click(controls_.autoQuery);
    Click(controls_.alwaysOnTop);
    EXPECT_EQ(File(), "[pjtx]\r\npjtx=0\r\n[zdcx]\r\nzdcx=0\r\n[zdcxsj]\r\nzdcxsj=" + minutes +
                          "\r\n[zzzq]\r\nzzzq=0\r\n");
    EXPECT_FALSE(toolkit::StaysOnTop(window_));
    // The minutes are written as they are typed.
    controls_.minutes->clear();
    QTest::keyClicks(controls_.minutes, QStringLiteral("7.5"));
    EXPECT_NE(File().find("[zdcxsj]\r\nzdcxsj=7.5\r\n"), std::string::npos);
}

TEST_F(AutoQuerySettingsTest, FirstStartWithoutASettingsFile) {
    {
        const QSignalBlocker quiet(controls_.arrivalSwitch);  // as a box left ticked
        controls_.arrivalSwitch->setChecked(true);
    }
    settings_->ReadAtStartUp();
    EXPECT_EQ(controls_.minutes->text(), QString());
    EXPECT_FALSE(controls_.arrivalSwitch->isChecked());
    EXPECT_FALSE(QFile::exists(settingsPath_));
    Click(controls_.arrivalSwitch);
    EXPECT_EQ(File(), "[pjtx]\r\npjtx=1\r\n");
}

TEST_F(AutoQuerySettingsTest, StartUpResumesAutoQueryThatWasOnWithTheStoredMinutes) {
    ASSERT_TRUE(files::WriteFileAtomically(
        settingsPath_,
        "[zdcx]\r\nzdcx=1\r\n[zdcxsj]\r\nzdcxsj= 10 \r\n[pjtx]\r\npjtx=1\r\n"
        "[zzzq]\r\nzzzq=1\r\n"));
    settings_->ReadAtStartUp();
    EXPECT_EQ(controls_.minutes->text(), QStringLiteral("10"));
    EXPECT_TRUE(controls_.arrivalSwitch->isChecked());
    EXPECT_TRUE(controls_.autoQuery->isChecked());
    EXPECT_TRUE(controls_.timer->isActive());
    EXPECT_EQ(settings_->AutoQueryPeriod(), 600);
    EXPECT_EQ(settings_->AutoQueryCountdown(), 600);
    EXPECT_TRUE(controls_.remaining->isVisibleTo(&window_));
    EXPECT_FALSE(controls_.alwaysOnTop->isChecked());
    EXPECT_FALSE(toolkit::StaysOnTop(window_));

    // zzzq takes effect only when a route window closes.
    settings_->RestoreOnTopFromSettings();
    EXPECT_TRUE(controls_.alwaysOnTop->isChecked());
    EXPECT_TRUE(toolkit::StaysOnTop(window_));
    EXPECT_TRUE(window_.isVisible());

    ASSERT_TRUE(files::WriteFileAtomically(settingsPath_, "[zzzq]\r\nzzzq=0\r\n"));
    settings_->RestoreOnTopFromSettings();
    EXPECT_FALSE(controls_.alwaysOnTop->isChecked());
    EXPECT_FALSE(toolkit::StaysOnTop(window_));
}

TEST_F(AutoQuerySettingsTest, StartUpLeavesAutoQueryOffWhenItWasOffOrHasNoMinutes) {
    for (const char* file : {"[zdcx]\r\nzdcx=0\r\n[zdcxsj]\r\nzdcxsj=5\r\n", "[zdcx]\r\nzdcx=1\r\n",
                             "[zdcx]\r\nzdcx=1\r\n[zdcxsj]\r\nzdcxsj=0\r\n"}) {
        ASSERT_TRUE(files::WriteFileAtomically(settingsPath_, file));
        settings_->ReadAtStartUp();
        EXPECT_FALSE(controls_.autoQuery->isChecked()) << file;
        EXPECT_FALSE(controls_.timer->isActive()) << file;
    }
}

TEST_F(AutoQuerySettingsTest, BackToQueryWindowHidesThePanel) {
    ASSERT_TRUE(controls_.panel->isVisible());
    QTest::mousePress(controls_.backToQueryWindow, Qt::RightButton, {}, QPoint(5, 5));
    EXPECT_TRUE(controls_.panel->isVisible());
    QTest::mousePress(controls_.backToQueryWindow, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(controls_.panel->isVisible());
}

// The same panel inside the real QueryWindow: start-up, the file, and the
// countdown starting a real batch run.
class AutoQueryInWindowTest : public QueryWindowFixture {
protected:
    void TearDown() override {
        toolkit::SetTimeScaleDivisorForTesting(1);
        QueryWindowFixture::TearDown();
    }
    QString SettingsPath() const { return dir_.filePath(QStringLiteral("softset.ini")); }
    static void Click(QCheckBox* box) {
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
    }

    static inline std::atomic<int> workers_{0};
    static engine::RowOutcome CountingWorker(engine::QueryHost&, const engine::ServiceSettings&,
                                             int, engine::PermitRelease release) {
        ++workers_;
        release();
        return {};
    }
};

TEST_F(AutoQueryInWindowTest, FirstStartWithoutASettingsFile) {
    QueryWindow& window = Open();
    window.show();
    EXPECT_EQ(window.AutoQueryMinutesBox()->text(), QString());
    EXPECT_FALSE(window.ArrivalCheck()->isChecked());
    EXPECT_FALSE(window.AutoQueryCheck()->isChecked());
    EXPECT_FALSE(window.OnTopCheck()->isChecked());
    EXPECT_FALSE(window.AutoQueryTimer()->isActive());
    EXPECT_EQ(window.CountdownLabel()->text(), QStringLiteral("距离自动查询还剩0秒"));
    EXPECT_FALSE(window.SettingsPanel()->isVisible());
    EXPECT_FALSE(QFile::exists(SettingsPath()));

    window.SettingsPanel()->show();
    Click(window.ArrivalCheck());
    EXPECT_EQ(files::ReadFileBytes(SettingsPath()), "[pjtx]\r\npjtx=1\r\n");
    // The minutes box is empty: ticking auto-query is refused.
    Click(window.AutoQueryCheck());
    EXPECT_FALSE(window.AutoQueryCheck()->isChecked());
    EXPECT_EQ(LastNoticeText(), text::Gbk("自动查询间隔无效，请输入大于0的分钟数！"));
    EXPECT_EQ(notices_.back().kind, 3);
    EXPECT_EQ(files::ReadFileBytes(SettingsPath()), "[pjtx]\r\npjtx=1\r\n[zdcx]\r\nzdcx=0\r\n");

    // "返回查询窗口" closes the panel.
    QTest::mousePress(window.BackLabel(), Qt::LeftButton);
    EXPECT_FALSE(window.SettingsPanel()->isVisible());
}

TEST_F(AutoQueryInWindowTest, StartUpResumesAutoQueryAndShowsTheCountdownOnlyWhileItRuns) {
    ASSERT_TRUE(files::WriteFileAtomically(
        SettingsPath(),
        "[zdcx]\r\nzdcx=1\r\n[ZDCXSJ]\r\nZdcxsj=10\r\n[pjtx]\r\npjtx=1\r\n"
        "[zzzq]\r\nzzzq=1\r\n"));
    QueryWindow& window = Open();
    window.show();
    EXPECT_EQ(window.AutoQueryMinutesBox()->text(), QStringLiteral("10"));
    EXPECT_TRUE(window.ArrivalCheck()->isChecked());
    EXPECT_TRUE(window.AutoQueryCheck()->isChecked());
    EXPECT_TRUE(window.AutoQueryTimer()->isActive());
    EXPECT_TRUE(window.CountdownLabel()->isVisible());
    EXPECT_FALSE(window.OnTopCheck()->isChecked());
    EXPECT_FALSE(toolkit::StaysOnTop(window));
    // Switched off, the countdown is no longer shown.
    window.SettingsPanel()->show();
    QTest::mouseClick(window.AutoQueryCheck(), Qt::LeftButton);
    EXPECT_FALSE(window.AutoQueryTimer()->isActive());
    EXPECT_FALSE(window.CountdownLabel()->isVisible());
}

TEST_F(AutoQueryInWindowTest, NoCountdownIsShownWhileAutoQueryIsOff) {
    QueryWindow& window = Open();
    window.show();
    EXPECT_FALSE(window.AutoQueryCheck()->isChecked());
    EXPECT_FALSE(window.CountdownLabel()->isVisible());
}

TEST_F(AutoQueryInWindowTest, CountdownAtZeroStartsARunWhoseEndReloadsThePeriod) {
    QueryWindow& window = Open();
    window.show();
    window.SettingsPanel()->show();
    window.MainList()->Model().AppendRows({{"1", "SF1001"}});
    window.Batch().SetWorkerRoutineForTesting(&CountingWorker);
    window.Batch().SetStartSpacingForTesting(std::chrono::milliseconds(1));
    workers_ = 0;

    // The countdown's own rules: the service's minimum set aside.
    window.Settings()->SetRunLimits([] { return 1; },
                                    [&window] { return window.Batch().IsRunning(); });
    window.AutoQueryMinutesBox()->setText(QStringLiteral("0.05"));  // 3 seconds
    Click(window.AutoQueryCheck());
    ASSERT_TRUE(window.AutoQueryCheck()->isChecked());
    EXPECT_EQ(window.AutoQueryPeriod(), 3);
    EXPECT_EQ(window.AutoQueryTimer()->interval(), 1000);
    // Driven by hand so no tick of the real timer gets in between.
    window.AutoQueryTimer()->stop();
    window.Settings()->CountdownStep();
    window.Settings()->CountdownStep();
    EXPECT_EQ(window.CountdownLabel()->text(), QStringLiteral("距离自动查询还剩1秒"));
    EXPECT_EQ(workers_, 0);
    window.AutoQueryMinutesBox()->setText(QStringLiteral("1"));
    window.Settings()->CountdownStep();
    EXPECT_EQ(window.CountdownLabel()->text(), QStringLiteral("距离自动查询还剩0秒"));

    EXPECT_TRUE(QTest::qWaitFor([] { return workers_ == 1; }, kWaitMs));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window.Batch().IsRunning(); }, kWaitMs));
    // The end of the run restarts the timer and reloads the period of the
    // tick, not the minutes typed since.
    EXPECT_TRUE(window.AutoQueryTimer()->isActive());
    EXPECT_LE(window.AutoQueryCountdown(), 3);
    EXPECT_GE(window.AutoQueryCountdown(), 1);
    EXPECT_EQ(LastNoticeText(), text::Gbk("单号查询完毕！"));
}

// In the window, with the default service: 0.017 minutes typed (about a
// second) counts as one minute, the user is told, the file keeps 0.017.
TEST_F(AutoQueryInWindowTest, TheDefaultServiceIsAskedAtMostOnceAMinute) {
    QueryWindow& window = Open();
    window.show();
    window.SettingsPanel()->show();
    window.AutoQueryMinutesBox()->setFocus();
    QTest::keyClicks(window.AutoQueryMinutesBox(), QStringLiteral("0.017"));
    Click(window.AutoQueryCheck());
    ASSERT_TRUE(window.AutoQueryCheck()->isChecked());
    EXPECT_EQ(window.AutoQueryPeriod(), 60);
    EXPECT_EQ(window.AutoQueryCountdown(), 60);
    EXPECT_NE(LastNoticeText().find(text::Gbk("不能少于1分钟")), std::string::npos);
    EXPECT_NE(files::ReadFileBytes(SettingsPath()).find("[zdcxsj]\r\nzdcxsj=0.017\r\n"),
              std::string::npos);
}

// 快递100 is asked at most once an hour: switched to while 自动查询 counts
// down a minute, the countdown starts over at an hour at once (and says so),
// rather than running every minute until the next start. A service changed
// in softset.ini by hand takes its floor when the next run ends.
TEST_F(AutoQueryInWindowTest, AServiceChosenWhileCountingTakesItsFloorAtOnce) {
    QueryWindow& window = Open();
    window.show();
    window.SettingsPanel()->show();
    window.AutoQueryMinutesBox()->setText(QStringLiteral("1"));
    Click(window.AutoQueryCheck());
    ASSERT_TRUE(window.AutoQueryCheck()->isChecked());
    ASSERT_EQ(window.AutoQueryPeriod(), 60);
    window.Settings()->CountdownStep();
    ASSERT_EQ(window.AutoQueryCountdown(), 59);

    QComboBox* kind = window.ServiceAccount()->KindBox();
    notices_.clear();
    kind->setCurrentIndex(kind->findData(QStringLiteral("kuaidi100")));
    EXPECT_EQ(window.AutoQueryPeriod(), 3600);
    EXPECT_EQ(window.AutoQueryCountdown(), 3600);
    EXPECT_TRUE(window.AutoQueryTimer()->isActive());
    EXPECT_NE(LastNoticeText().find(text::Gbk("不能少于60分钟")), std::string::npos);
    // Back to the default service: the hour stays until it is ticked again
    // (asking less often is always allowed).
    kind->setCurrentIndex(kind->findData(QStringLiteral("default")));
    EXPECT_EQ(window.AutoQueryPeriod(), 3600);

    Click(window.AutoQueryCheck());
    Click(window.AutoQueryCheck());
    ASSERT_EQ(window.AutoQueryPeriod(), 60);
    ASSERT_TRUE(files::IniFile::WriteKey(SettingsPath(), "service_kind", "service_kind", "kuaidi100"));
    window.ResetAutoQueryCountdown();
    EXPECT_EQ(window.AutoQueryPeriod(), 3600);
    EXPECT_EQ(window.AutoQueryCountdown(), 3600);
}

TEST_F(AutoQueryInWindowTest, ASettingsFileThatCannotBeReadIsNeverReplaced) {
    using test_support::UnreadableFile;
    const std::string settings =
        "[service_host]\r\nservice_host=127.0.0.1:9\r\n[service_sign]\r\nservice_sign=S\r\n"
        "[service_login]\r\nservice_login=me\r\n[pjtx]\r\npjtx=0\r\n";
    for (const auto kind : {UnreadableFile::Kind::NoPermission, UnreadableFile::Kind::Folder}) {
        SCOPED_TRACE(UnreadableFile::Name(kind));
        if (kind == UnreadableFile::Kind::NoPermission) {
            ASSERT_TRUE(files::WriteFileAtomically(SettingsPath(), settings));
        }
        UnreadableFile unreadable(SettingsPath(), kind);
        ASSERT_TRUE(unreadable.Holds());
        notices_.clear();
        QueryWindow& window = Open();
        window.show();
        window.SettingsPanel()->show();
        // The switch works, the file is not written, and that is said once.
        Click(window.ArrivalCheck());
        EXPECT_TRUE(window.ArrivalCheck()->isChecked());
        Click(window.ArrivalCheck());
        EXPECT_FALSE(window.ArrivalCheck()->isChecked());
        Click(window.ArrivalCheck());
        EXPECT_TRUE(window.ArrivalCheck()->isChecked());
        ASSERT_EQ(notices_.size(), 1u);
        EXPECT_EQ(notices_[0].kind, 3);
        EXPECT_NE(notices_[0].text.find("softset.ini"), std::string::npos);

        unreadable.MakeReadable();
        if (kind == UnreadableFile::Kind::NoPermission) {
            EXPECT_EQ(files::ReadFileBytes(SettingsPath()), settings);
            EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files),
                      QStringList{QStringLiteral("softset.ini")});
        } else {
            EXPECT_TRUE(QFileInfo(SettingsPath()).isDir());
            EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files), QStringList());
        }
        window_.reset();
        ASSERT_TRUE(QFileInfo(SettingsPath()).isDir() ? QDir(SettingsPath()).removeRecursively()
                                                      : QFile::remove(SettingsPath()));
    }
}

TEST_F(AutoQueryInWindowTest, ServiceSettingsAreReadAfterAUtf8Bom) {
    ASSERT_TRUE(files::WriteFileAtomically(
        SettingsPath(),
        "\xEF\xBB\xBF[service_host]\r\nservice_host=127.0.0.1:9\r\n"
        "[service_sign]\r\nservice_sign=S\r\n[service_login]\r\nservice_login=me\r\n"));
    QueryWindow& window = Open();
    const engine::ServiceSettings service = window.ReadServiceSettings();
    EXPECT_EQ(service.host, "127.0.0.1:9");
    EXPECT_EQ(service.sign, "S");
    EXPECT_EQ(service.login, "me");
}

}  // namespace
}  // namespace quillo::ui
