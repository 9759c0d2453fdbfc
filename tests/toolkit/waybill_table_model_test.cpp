#include "toolkit/waybill_table_model.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QBrush>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <thread>
#include <vector>

#include "engine/query_host.h"
#include "toolkit/gui_thread_call.h"
#include "toolkit/waybill_list_view.h"

namespace quillo::toolkit {
namespace {

using Cells = WaybillTableModel::Cells;

Cells Row(std::string number, std::string remark = {}) {
    Cells cells;
    cells[engine::kColumnWaybill] = std::move(number);
    cells[engine::kColumnRemark] = std::move(remark);
    return cells;
}

TEST(WaybillTableModelTest, PassesTheModelTesterThroughEveryChange) {
    WaybillTableModel model(true);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.AppendRow();
    model.AppendRows({Row("A"), Row("B"), Row("C")});
    model.AppendRows(2, [](size_t i, Cells& cells) { cells[1] = "F" + std::to_string(i); });
    EXPECT_EQ(model.Cell(5, 1), "F1");
    model.SetCell(1, engine::kColumnStatus, "x");
    model.SetRowColour(2, engine::kColourRed, engine::kColourDefault);
    QCoreApplication::processEvents();
    auto taken = model.TakeRows(1, 2);
    model.InsertRows(1, std::move(taken));
    model.RenumberRows();
    model.DeleteAllRows();
    EXPECT_EQ(model.rowCount(), 0);
}

TEST(WaybillTableModelTest, HeadersAndAlignmentFollowTheColumnTable) {
    WaybillTableModel model(false);
    EXPECT_EQ(model.columnCount(), 10);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("序号"));
    EXPECT_EQ(model.headerData(6, Qt::Horizontal).toString(),
              QStringLiteral("最后记录(双击查看详细走件流程)"));
    EXPECT_EQ(model.headerData(9, Qt::Horizontal).toString(), QString());
    model.AppendRow();
    const auto align = [&](int column) {
        return model.index(0, column).data(Qt::TextAlignmentRole).value<Qt::Alignment>() &
               Qt::AlignHorizontal_Mask;
    };
    EXPECT_EQ(align(0), Qt::AlignLeft);
    EXPECT_EQ(align(1), Qt::AlignHCenter);
    EXPECT_EQ(align(8), Qt::AlignLeft);

    WaybillListView view(false);
    EXPECT_EQ(view.columnWidth(1), 150);
    EXPECT_EQ(view.columnWidth(6), 200);
    EXPECT_TRUE(view.isColumnHidden(9));
}

TEST(WaybillTableModelTest, CellsKeepBytesThatAreNotGbk) {
    WaybillTableModel model(false);
    const std::string odd = "\x81\x20\xFF\x80Z";  // not valid GBK
    model.AppendRows({Row(odd, "\xB1\xB8")});
    EXPECT_EQ(model.Cell(0, engine::kColumnWaybill), odd);
    EXPECT_EQ(model.index(0, engine::kColumnRemark).data().toString(), QStringLiteral("备"));
    EXPECT_EQ(model.Cell(5, 1), "");
    EXPECT_EQ(model.FindRow(engine::kColumnWaybill, odd), 0);
    EXPECT_EQ(model.FindRow(engine::kColumnWaybill, "\x81\x20"), -1);
}

TEST(WaybillTableModelTest, ListShowsAtMostAThousandCharactersOfACell) {
    const std::string chinese = "\xB1\xB8";  // 备, two bytes
    const auto repeat = [](const std::string& piece, int times) {
        std::string out;
        for (int i = 0; i < times; ++i) out += piece;
        return out;
    };
    const QString ellipsis(QChar(0x2026));
    struct Case {
        const char* name;
        std::string cell;
        QString shown;
    };
    const std::vector<Case> cases = {
        {"short", "YT1", QStringLiteral("YT1")},
        {"1000 two-byte characters: all", repeat(chinese, 1000), QString(1000, QChar(0x5907))},
        {"1001 one-byte characters: 1000 and the mark", std::string(1001, 'x'),
         QString(1000, QLatin1Char('x')) + ellipsis},
        {"cut between characters, never inside one", "A" + repeat(chinese, 1500),
         QStringLiteral("A") + QString(999, QChar(0x5907)) + ellipsis},
        {"a megabyte", std::string(1'000'000, '7'), QString(1000, QLatin1Char('7')) + ellipsis},
    };
    WaybillTableModel model(false);
    for (const Case& c : cases) {
        model.AppendRows({Row("N", c.cell)});
        const QModelIndex index = model.index(model.rowCount() - 1, engine::kColumnRemark);
        EXPECT_EQ(index.data(Qt::DisplayRole).toString(), c.shown) << c.name;
        EXPECT_EQ(index.data(Qt::ToolTipRole).toString(), c.shown) << c.name;
        // The cell itself, and what an editor gets, stay whole.
        EXPECT_EQ(model.Cell(model.rowCount() - 1, engine::kColumnRemark), c.cell) << c.name;
        EXPECT_EQ(index.data(Qt::EditRole).toString().size(),
                  static_cast<qsizetype>(c.cell.size() -
                                         std::count(c.cell.begin(), c.cell.end(), '\xB1')))
            << c.name;
    }
}

TEST(WaybillTableModelTest, ColourRefBecomesForegroundAndDefaultStaysDefault) {
    EXPECT_EQ(WaybillTableModel::ColourOf(0xFF0090), QColor(0x90, 0x00, 0xFF));
    EXPECT_EQ(WaybillTableModel::ColourOf(0x0000FF), QColor(0xFF, 0, 0));
    EXPECT_FALSE(WaybillTableModel::ColourOf(engine::kColourDefault).isValid());

    WaybillTableModel model(true);
    model.AppendRows({Row("A"), Row("B"), Row("C")});
    model.SetRowColour(1, engine::kColourBlue, engine::kColourDefault);
    EXPECT_FALSE(model.index(0, 0).data(Qt::ForegroundRole).isValid());
    EXPECT_EQ(model.index(1, 5).data(Qt::ForegroundRole).value<QBrush>().color(), QColor(0, 0, 255));
    EXPECT_FALSE(model.index(1, 5).data(Qt::BackgroundRole).isValid());
    // Setting row 9 of a shorter table makes positions 0..9, only 9 set.
    model.SetRowColour(9, engine::kColourRed, engine::kColourDefault);
    EXPECT_EQ(model.Colours()->Size(), 10);
    EXPECT_FALSE(model.Colours()->Get(8).has_value());
    model.SetRowColour(1, engine::kColourBlack, engine::kColourDefault);
    EXPECT_EQ(model.index(1, 0).data(Qt::ForegroundRole).value<QBrush>().color(), QColor(0, 0, 0));

    WaybillTableModel secondary(false);
    secondary.AppendRow();
    secondary.SetRowColour(0, engine::kColourRed, engine::kColourDefault);
    EXPECT_FALSE(secondary.index(0, 0).data(Qt::ForegroundRole).isValid());
}

TEST(WaybillTableModelTest, ColoursFromWorkerThreadsArePostedAndBatched) {
    WaybillTableModel model(true);
    std::vector<Cells> rows(200);
    model.AppendRows(std::move(rows));
    QSignalSpy changed(&model, &WaybillTableModel::dataChanged);
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t) {
        workers.emplace_back([&model, t] {
            for (int row = t; row < 200; row += 4) {
                model.SetRowColour(row, engine::kColourRed, engine::kColourDefault);
            }
        });
    }
    for (auto& worker : workers) worker.join();
    // Nothing was sent while the GUI thread was busy here: the repaint is posted.
    EXPECT_EQ(changed.count(), 0);
    QCoreApplication::processEvents();
    ASSERT_GE(changed.count(), 1);
    EXPECT_LE(changed.count(), 4);
    for (int row = 0; row < 200; ++row) {
        ASSERT_TRUE(model.Colours()->Get(row).has_value()) << row;
    }
}

TEST(GuiThreadCallTest, RunsOnTheGuiThreadAndReturnsTheValue) {
    QThread* gui = QCoreApplication::instance()->thread();
    EXPECT_EQ(CallOnGuiThread([] { return 7; }), 7);
    QThread* ranOn = nullptr;
    std::string value;
    std::thread worker([&] {
        value = CallOnGuiThread([&] {
            ranOn = QThread::currentThread();
            return std::string("gbk");
        });
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return ranOn != nullptr; }, 30000));
    worker.join();
    EXPECT_EQ(ranOn, gui);
    EXPECT_EQ(value, "gbk");
}

TEST(WaybillListViewTest, AnyThreadCellAccessGoesThroughTheGuiThread) {
    WaybillListView view(true);
    view.Model().AppendRows({Row("A")});
    int count = -1;
    std::string cell;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        count = view.RowCountAnyThread();
        view.SetCellAnyThread(0, engine::kColumnStatus, "S");
        cell = view.GetCellAnyThread(0, engine::kColumnStatus);
        done = true;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 30000));
    worker.join();
    EXPECT_EQ(count, 1);
    EXPECT_EQ(cell, "S");
    EXPECT_EQ(view.Model().Cell(0, engine::kColumnStatus), "S");
}

}  // namespace
}  // namespace quillo::toolkit
