// The ArrivalPopup's behaviour through its real controls: shown only with the
// arrival switch ticked, opaque on each notice, the one-second wait inside an
// append, the fade steps with the pointer on and off, "×" and the copy switch.
#include "query_window/popups/arrival_popup.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include "query_window/popups/arrival_popup_behaviour.h"
#include "query_window/window/query_window.h"
#include "query_window_fixture.h"
#include "text/gbk_text.h"
#include "toolkit/stay_on_top.h"
#include "toolkit/time_scale.h"

namespace quillo::ui {
namespace {

constexpr int kWaitMs = 30000;

class ArrivalPopupTest : public ::testing::Test {
protected:
    void SetUp() override {
        SilenceOpacityWarnings();
        toolkit::SetTimeScaleDivisorForTesting(10);  // the show pause is 100 ms
        arrivalSwitch_ = new QCheckBox(&queryWindow_);
        behaviour_ = new ArrivalPopupBehaviour(popup_, *arrivalSwitch_, queryWindow_, &popup_);
        QCursor::setPos(0, 0);
    }
    void TearDown() override { toolkit::SetTimeScaleDivisorForTesting(1); }

    // The offscreen platform draws no opacity and says so on every change;
    // the window still keeps the value, which is what these tests read.
    static void SilenceOpacityWarnings() {
        static const QtMessageHandler defaultHandler = qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext& context, const QString& message) {
                if (message.startsWith(QStringLiteral("This plugin does not support"))) return;
                defaultHandler(type, context, message);
            });
    }

    void Notice() { popup_.AppendNotice(notice_); }
    double Opacity() const { return popup_.windowOpacity(); }
    // A point of the popup's margin, where no control lies.
    QPoint Margin() const { return popup_.mapToGlobal(QPoint(2, 100)); }

    const std::string notice_ = text::Gbk("单号SF1001\r\n正在派件中\r\n");
    QWidget queryWindow_;
    ArrivalPopup popup_;
    QCheckBox* arrivalSwitch_;
    ArrivalPopupBehaviour* behaviour_;
};

TEST_F(ArrivalPopupTest, SwitchOffCollectsNoticesWithoutShowing) {
    Notice();
    EXPECT_EQ(popup_.NoticeText(), notice_);
    EXPECT_FALSE(popup_.isVisible());
    EXPECT_FALSE(popup_.FadeTimer()->isActive());
    // Ticking the switch later shows nothing until the next notice.
    arrivalSwitch_->setChecked(true);
    QApplication::processEvents();
    EXPECT_FALSE(popup_.isVisible());
    Notice();
    EXPECT_TRUE(popup_.isVisible());
    EXPECT_EQ(popup_.NoticeText(), notice_ + notice_);
}

TEST_F(ArrivalPopupTest, NoticeShowsItOpaqueAfterAPumpedPauseThenFadesEveryMinute) {
    arrivalSwitch_->setChecked(true);
    int servedDuringPause = 0;
    QTimer::singleShot(0, [&] { ++servedDuringPause; });
    QElapsedTimer clock;
    clock.start();
    Notice();
    EXPECT_GE(clock.elapsed(), 100);  // the append waited for the showing steps
    EXPECT_EQ(servedDuringPause, 1);  // and events were served meanwhile
    EXPECT_TRUE(popup_.isVisible());
    EXPECT_DOUBLE_EQ(Opacity(), 1.0);
    EXPECT_EQ(behaviour_->FadeLevel(), 255);
    EXPECT_TRUE(popup_.FadeTimer()->isActive());
    toolkit::SetTimeScaleDivisorForTesting(1);
    Notice();
    EXPECT_EQ(popup_.FadeTimer()->interval(), 60000);

    // Emptying the box (a run starts) changes nothing of the showing popup.
    popup_.ClearNotices();
    EXPECT_TRUE(popup_.isVisible());
    EXPECT_EQ(behaviour_->FadeLevel(), 255);
}

TEST_F(ArrivalPopupTest, FadeStepsWithThePointerOffAndOnThePopup) {
    arrivalSwitch_->setChecked(true);
    Notice();
    behaviour_->FadeStep();
    EXPECT_EQ(behaviour_->FadeLevel(), 254);
    EXPECT_NEAR(Opacity(), 254.0 / 255, 0.002);

    QCursor::setPos(Margin());
    ASSERT_EQ(QApplication::widgetAt(QCursor::pos()), &popup_);
    behaviour_->FadeStep();
    EXPECT_DOUBLE_EQ(Opacity(), 1.0);
    EXPECT_EQ(behaviour_->FadeLevel(), 254);

    // On a control of the popup is not on the popup itself.
    QCursor::setPos(popup_.NoticeBox()->mapToGlobal(QPoint(20, 20)));
    behaviour_->FadeStep();
    EXPECT_EQ(behaviour_->FadeLevel(), 253);

    QCursor::setPos(0, 0);
    behaviour_->FadeStep();
    EXPECT_EQ(behaviour_->FadeLevel(), 252);
    EXPECT_NEAR(Opacity(), 252.0 / 255, 0.002);

    // A new notice restarts the fade from opaque.
    Notice();
    EXPECT_EQ(behaviour_->FadeLevel(), 255);
    EXPECT_DOUBLE_EQ(Opacity(), 1.0);
}

TEST_F(ArrivalPopupTest, FadedOutCompletelyItHidesAndComesBackWithTheNextNotice) {
    arrivalSwitch_->setChecked(true);
    toolkit::SetTimeScaleDivisorForTesting(60000);  // one step per millisecond
    Notice();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !popup_.isVisible(); }, kWaitMs));
    EXPECT_EQ(behaviour_->FadeLevel(), 0);
    EXPECT_FALSE(popup_.FadeTimer()->isActive());
    EXPECT_EQ(popup_.NoticeText(), notice_);  // hiding keeps the text

    toolkit::SetTimeScaleDivisorForTesting(1);
    Notice();
    EXPECT_TRUE(popup_.isVisible());
    EXPECT_DOUBLE_EQ(Opacity(), 1.0);
    EXPECT_EQ(behaviour_->FadeLevel(), 255);
}

TEST_F(ArrivalPopupTest, CloseHidesAndTakesTheQueryWindowOffTop) {
    QCheckBox onTopBox(&queryWindow_);
    onTopBox.setChecked(true);
    toolkit::SetStaysOnTop(queryWindow_, true);
    queryWindow_.show();
    arrivalSwitch_->setChecked(true);
    Notice();

    QTest::mousePress(popup_.CloseLabel(), Qt::LeftButton);
    EXPECT_FALSE(popup_.isVisible());
    EXPECT_FALSE(popup_.FadeTimer()->isActive());
    EXPECT_FALSE(toolkit::StaysOnTop(queryWindow_));
    EXPECT_TRUE(queryWindow_.isVisible());
    EXPECT_TRUE(onTopBox.isChecked());
    EXPECT_TRUE(arrivalSwitch_->isChecked());
}

TEST_F(ArrivalPopupTest, CopySwitchTogglesSelectableNotices) {
    EXPECT_FALSE(popup_.NoticeBox()->isEnabled());
    QTest::mouseClick(popup_.CopySwitch(), Qt::LeftButton);
    EXPECT_TRUE(popup_.NoticeBox()->isEnabled());
    QTest::mouseClick(popup_.CopySwitch(), Qt::LeftButton);
    EXPECT_FALSE(popup_.NoticeBox()->isEnabled());
}

// The popup as the QueryWindow creates and feeds it.
class ArrivalPopupInWindowTest : public QueryWindowFixture {
protected:
    void SetUp() override {
        QueryWindowFixture::SetUp();
        toolkit::SetTimeScaleDivisorForTesting(10);
    }
    void TearDown() override {
        toolkit::SetTimeScaleDivisorForTesting(1);
        QueryWindowFixture::TearDown();
    }
    static void Click(QCheckBox* box) {
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
    }
    const std::string notice_ = text::Gbk("单号SF1001\r\n已到达最后网点\r\n");
};

TEST_F(ArrivalPopupInWindowTest, ShownInTheCornerOnlyWithTheSwitchTicked) {
    QueryWindow& window = Open();
    window.show();
    ArrivalPopup& popup = *window.Popup();
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(popup.frameGeometry().topLeft(),
              QPoint(screen.right() + 1 - 273, work.bottom() + 1 - 170));

    window.AppendArrivalNotice(notice_);
    EXPECT_FALSE(popup.isVisible());
    EXPECT_EQ(popup.NoticeText(), notice_);

    window.SettingsPanel()->show();
    Click(window.ArrivalCheck());
    window.AppendArrivalNotice(notice_);
    EXPECT_TRUE(popup.isVisible());
    EXPECT_DOUBLE_EQ(popup.windowOpacity(), 1.0);

    // A run starting empties the box and leaves the popup up.
    window.ClearArrivalNotices();
    EXPECT_TRUE(popup.isVisible());
    EXPECT_EQ(popup.NoticeText(), "");
}

TEST_F(ArrivalPopupInWindowTest, CloseTakesTheWindowOffTopButLeavesTheBoxAndTheFile) {
    QueryWindow& window = Open();
    window.show();
    window.SettingsPanel()->show();
    Click(window.ArrivalCheck());
    Click(window.OnTopCheck());
    ASSERT_TRUE(toolkit::StaysOnTop(window));
    const QString settingsPath = dir_.filePath(QStringLiteral("softset.ini"));
    const std::string file = files::ReadFileBytes(settingsPath);
    EXPECT_EQ(file, "[pjtx]\r\npjtx=1\r\n[zzzq]\r\nzzzq=1\r\n");

    window.AppendArrivalNotice(notice_);
    ASSERT_TRUE(window.Popup()->isVisible());
    QTest::mousePress(window.Popup()->CloseLabel(), Qt::LeftButton);
    EXPECT_FALSE(window.Popup()->isVisible());
    EXPECT_FALSE(toolkit::StaysOnTop(window));
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.OnTopCheck()->isChecked());
    EXPECT_EQ(files::ReadFileBytes(settingsPath), file);
}

}  // namespace
}  // namespace quillo::ui
