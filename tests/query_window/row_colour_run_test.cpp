// A whole batch run from "查一下" against the loopback tracking service: the
// table fills and every row gets the colour of its status.
#include <QLabel>
#include <QToolButton>
#include <cstdlib>

#include "demo_service.h"
#include "demo_trace.h"
#include "engine/extended_status_rules.h"
#include "engine/status_families.h"
#include "files/ini_file.h"
#include "query_window/overview/status_line.h"
#include "query_window/popups/arrival_popup.h"
#include "query_window_fixture.h"
#include "toolkit/contrast.h"
#include "toolkit/time_scale.h"

namespace quillo::ui {
namespace {

using RowColourRunTest = QueryWindowFixture;

TEST_F(RowColourRunTest, RowsAreColouredByStatusAfterARun) {
    demo::DemoService service;
    ASSERT_TRUE(service.start(0));
    const QString ini = dir_.filePath(QStringLiteral("softset.ini"));
    ASSERT_TRUE(files::IniFile::WriteKey(ini, "service_host", "service_host", service.host()));
    ASSERT_TRUE(files::IniFile::WriteKey(ini, "service_sign", "service_sign",
                                         "0123456789ABCDEF0123456789ABCDEF"));
    ASSERT_TRUE(files::IniFile::WriteKey(ini, "service_login", "service_login", "13800138000"));

    Open();
    window_->Batch().SetStartSpacingForTesting(std::chrono::milliseconds(5));
    QStringList numbers;
    const std::vector<std::string> demoNumbers = demo::DemoNumbers();
    for (const std::string& number : demoNumbers) numbers << QString::fromStdString(number);
    Paste(numbers.join(QStringLiteral("\n")));
    Click(window_->StartButton());

    // The unknown number fails: the end notice counts it.
    const std::string done = Gbk("单号查询完毕，其中1单查询失败。");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (const auto& notice : notices_) {
                if (notice.text == done) return true;
            }
            return false;
        },
        120000));
    QCoreApplication::processEvents();

    const toolkit::WaybillTableModel& model = window_->MainList()->Model();
    ASSERT_EQ(model.RowCount(), static_cast<int>(demoNumbers.size()));
    EXPECT_EQ(window_->ProgressMaximum(), model.RowCount());
    EXPECT_EQ(window_->ProgressPosition(), model.RowCount());
    int coloured = 0;
    for (int row = 0; row < model.RowCount(); ++row) {
        const std::string_view number = model.Cell(row, engine::kColumnWaybill);
        const demo::DemoTrace trace = demo::SyntheticTrace(number);
        const auto entry = model.Colours()->Get(row);
        const QVariant foreground = model.index(row, 3).data(Qt::ForegroundRole);
        if (!trace.known) {
            EXPECT_EQ(model.Cell(row, engine::kColumnStatus), engine::TrackStatus().queryFailed);
            ASSERT_TRUE(entry.has_value()) << number;
            EXPECT_EQ(entry->text, engine::kColourBlack) << number;
            continue;
        }
        EXPECT_FALSE(model.Cell(row, engine::kColumnCarrier).empty()) << number;
        const auto& scenario = demo::DemoScenarios()[static_cast<size_t>(trace.scenario)];
        EXPECT_EQ(model.Cell(row, engine::kColumnStatus), text::Utf8ToGbk(scenario.status))
            << number;
        if (scenario.colour) {
            ASSERT_TRUE(entry.has_value()) << number;
            EXPECT_EQ(entry->text, *scenario.colour) << number;
            EXPECT_EQ(foreground.value<QBrush>().color(),
                      toolkit::WaybillTableModel::ColourOf(*scenario.colour))
                << number;
            ++coloured;
        } else {
            EXPECT_FALSE(entry.has_value()) << number;
        }
        // The filtered list never gets colours.
    }
    EXPECT_GE(coloured, 4);
    // The secondary list has no colour table at all.
    EXPECT_FALSE(window_->FilteredList()->Model().IsColoured());
    // The run's numbers were saved on "查一下", without results.
    EXPECT_EQ(Dat().find(Gbk("已签收")), std::string::npos);
}

// With "扩展状态识别" and the arrival prompt on: every row of the 异常 family
// is drawn in the family's own colour and told in the "问题件提醒" popup, never
// in the arrival popup, which keeps the arrivals and deliveries; the status
// line's 异常 count wears the same colour.
TEST_F(RowColourRunTest, ExceptionsHaveTheirOwnColourAndTheirOwnNotice) {
    demo::DemoServiceOptions options;
    options.extendedWordings = true;
    demo::DemoService service(options);
    ASSERT_TRUE(service.start(0));
    const QString ini = dir_.filePath(QStringLiteral("softset.ini"));
    ASSERT_TRUE(files::IniFile::WriteKey(ini, "service_host", "service_host", service.host()));
    ASSERT_TRUE(files::IniFile::WriteKey(ini, "service_sign", "service_sign",
                                         "0123456789ABCDEF0123456789ABCDEF"));
    ASSERT_TRUE(files::IniFile::WriteKey(ini, "service_login", "service_login", "13800138000"));
    ASSERT_TRUE(files::IniFile::WriteKey(ini, "kzztsb", "kzztsb", "1"));
    ASSERT_TRUE(files::IniFile::WriteKey(ini, "pjtx", "pjtx", "1"));

    Open();
    window_->show();
    window_->Batch().SetStartSpacingForTesting(std::chrono::milliseconds(5));
    toolkit::SetTimeScaleDivisorForTesting(1000);  // the popups' one-second pause
    QStringList numbers;
    const std::vector<std::string> demoNumbers = demo::ExtendedDemoNumbers();
    for (const std::string& number : demoNumbers) numbers << QString::fromStdString(number);
    Paste(numbers.join(QStringLiteral("\n")));
    Click(window_->StartButton());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (const auto& notice : notices_) {
                if (notice.text == Gbk("单号查询完毕！")) return true;
            }
            return false;
        },
        120000));
    QCoreApplication::processEvents();
    toolkit::SetTimeScaleDivisorForTesting(1);

    ArrivalPopup& arrivals = *window_->Popup();
    ArrivalPopup& exceptions = *window_->ExceptionPopup();
    EXPECT_EQ(exceptions.TitleLabel()->text(), QStringLiteral("问题件提醒"));
    EXPECT_EQ(arrivals.TitleLabel()->text(), QStringLiteral("跟踪件已到达目的地网点"));
    const toolkit::WaybillTableModel& model = window_->MainList()->Model();
    int exceptionRows = 0, arrivalRows = 0;
    for (int row = 0; row < model.RowCount(); ++row) {
        const std::string_view number = model.Cell(row, engine::kColumnWaybill);
        const std::string_view status = model.Cell(row, engine::kColumnStatus);
        const bool inArrivals = arrivals.NoticeText().find(number) != std::string::npos;
        const bool inExceptions = exceptions.NoticeText().find(number) != std::string::npos;
        if (engine::StatusFamilies::Of(status) == engine::StatusFamily::Exception) {
            ++exceptionRows;
            ASSERT_TRUE(model.Colours()->Get(row).has_value()) << number;
            EXPECT_EQ(model.Colours()->Get(row)->text, engine::kColourException) << number;
            EXPECT_TRUE(inExceptions) << number;
            EXPECT_FALSE(inArrivals) << number;
        } else {
            EXPECT_FALSE(inExceptions) << number;
            if (inArrivals) ++arrivalRows;
        }
    }
    EXPECT_EQ(exceptionRows, 4);  // 签收异常 twice, 拒绝签收, 退回
    EXPECT_GE(arrivalRows, 3);    // 待取件 twice, 正在派件中
    EXPECT_TRUE(arrivals.isVisible());
    EXPECT_TRUE(exceptions.isVisible());
    EXPECT_FALSE(arrivals.frameGeometry().intersects(exceptions.frameGeometry()));

    // The status line's 异常 count: the family's colour, readable on the line.
    QToolButton* count = window_->Status()->FamilyButton(engine::StatusFamily::Exception);
    const QColor shown = count->palette().color(QPalette::ButtonText);
    EXPECT_EQ(shown,
              toolkit::ReadableOn(toolkit::WaybillTableModel::ColourOf(engine::kColourException),
                                  window_->StatusLabel()->palette().color(QPalette::Window)));
    EXPECT_GE(
        toolkit::ContrastRatio(shown, window_->StatusLabel()->palette().color(QPalette::Window)),
        4.5);
    EXPECT_EQ(count->text(), QStringLiteral("异常 4"));
}

// The 异常 colour reads at 4.5:1 or better on the light and the dark skin, as
// the list draws it (lightened on a dark base), and stays apart from the
// colours of the other statuses there.
TEST(ExceptionColourTest, ReadableOnLightAndDarkAndApartFromTheOthers) {
    const QColor exception = toolkit::WaybillTableModel::ColourOf(engine::kColourException);
    for (const QColor& base :
         {QColor(Qt::white), QColor(0xe3, 0xec, 0xf7), QColor(0x1e, 0x22, 0x27),
          QColor(0x2a, 0x2a, 0x2a), QColor(Qt::black)}) {
        const QColor drawn = toolkit::ReadableOn(exception, base);
        EXPECT_GE(toolkit::ContrastRatio(drawn, base), 4.5) << base.name().toStdString();
        for (const std::uint32_t other : {engine::kColourRed, engine::kColourBlue,
                                          engine::kColourPurple, engine::kColourPickupPoint}) {
            const QColor otherDrawn =
                toolkit::ReadableOn(toolkit::WaybillTableModel::ColourOf(other), base);
            // Hues at least 30 degrees apart.
            const int apart = std::abs(drawn.hslHue() - otherDrawn.hslHue());
            EXPECT_GE(std::min(apart, 360 - apart), 30)
                << base.name().toStdString() << " " << otherDrawn.name().toStdString();
        }
    }
}

}  // namespace
}  // namespace quillo::ui
