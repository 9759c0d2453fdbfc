// A whole batch run from "查一下" against the loopback tracking service: the
// table fills and every row gets the colour of its status.
#include "demo_service.h"
#include "demo_trace.h"
#include "files/ini_file.h"
#include "query_window_fixture.h"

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
        const std::string& number = model.Cell(row, engine::kColumnWaybill);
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

}  // namespace
}  // namespace quillo::ui
