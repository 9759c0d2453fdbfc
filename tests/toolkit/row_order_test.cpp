// Sorting a list by a column title: the order per kind of column, the click
// cycle, and that every row number the view gives is the model's.
#include "toolkit/row_order.h"

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QTest>

#include "engine/waybill_columns.h"
#include "text/gbk_text.h"
#include "toolkit/waybill_list_view.h"

namespace quillo::toolkit {
namespace {

using engine::kColumnCount;
using text::Gbk;

// Rows as (序号, number, carrier, latest scan time, status), UTF-8.
struct Row {
    const char* running;
    const char* number;
    const char* carrier;
    const char* lastTime;
    const char* status;
};

const std::vector<Row>& Rows() {
    static const std::vector<Row> rows = {
        {"1", "B2", "中通速递", "2024-03-09 10:00:00", "已签收"},
        {"2", "A10", "申通快递", "2024-03-10 08:00:00", "运输中"},
        {"10", "A9", "顺丰速运", "运单号已过期", "查询失败"},
        {"3", "C1", "圆通速递", "2023-12-31 23:59:59", "正在派件中"},
        {"20", "B1", "韵达快递", "", ""},
        {"4", "A1", "中通速递", "2024-03-09 10:00:00", "已签收"},
    };
    return rows;
}

void Fill(WaybillTableModel& model) {
    std::vector<WaybillTableModel::Cells> cells;
    for (const Row& row : Rows()) {
        WaybillTableModel::Cells c;
        c[engine::kColumnNumber] = row.running;
        c[engine::kColumnWaybill] = row.number;
        c[engine::kColumnCarrier] = Gbk(row.carrier);
        c[engine::kColumnLastTime] = Gbk(row.lastTime);
        c[engine::kColumnStatus] = Gbk(row.status);
        cells.push_back(c);
    }
    model.AppendRows(std::move(cells));
}

std::vector<std::string> NumbersShown(const WaybillListView& view) {
    std::vector<std::string> numbers;
    for (int row : view.RowsInViewOrder()) {
        numbers.emplace_back(view.Model().Cell(row, engine::kColumnWaybill));
    }
    return numbers;
}

TEST(RowOrderTest, EachKindOfColumnSortsAsItsContent) {
    WaybillListView view(true);
    Fill(view.Model());
    const struct {
        int column;
        Qt::SortOrder order;
        std::vector<std::string> numbers;
    } cases[] = {
        // 序号 as numbers: 1 2 3 4 10 20, not 1 10 2 20 3 4.
        {engine::kColumnNumber, Qt::AscendingOrder, {"B2", "A10", "C1", "A1", "A9", "B1"}},
        {engine::kColumnNumber, Qt::DescendingOrder, {"B1", "A9", "A1", "C1", "A10", "B2"}},
        // Times as times; texts that are no time come first; equal times keep list order.
        {engine::kColumnLastTime, Qt::AscendingOrder, {"A9", "B1", "C1", "B2", "A1", "A10"}},
        {engine::kColumnLastTime, Qt::DescendingOrder, {"A10", "B2", "A1", "C1", "A9", "B1"}},
        // Carriers in pinyin order: shen, shun, yuan, yun, zhong.
        {engine::kColumnCarrier, Qt::AscendingOrder, {"A10", "A9", "C1", "B1", "B2", "A1"}},
        // Numbers in the text column: A1 < A9 < A10.
        {engine::kColumnWaybill, Qt::AscendingOrder, {"A1", "A9", "A10", "B1", "B2", "C1"}},
    };
    for (const auto& c : cases) {
        view.SortBy(c.column, c.order);
        EXPECT_EQ(NumbersShown(view), c.numbers) << c.column << " " << c.order;
    }
    // The model keeps its rows in list order.
    EXPECT_EQ(view.Model().Cell(0, engine::kColumnWaybill), "B2");
    view.SortBy(engine::kColumnCarrier, std::nullopt);
    EXPECT_EQ(NumbersShown(view), (std::vector<std::string>{"B2", "A10", "A9", "C1", "B1", "A1"}));
}

TEST(RowOrderTest, TitleClicksCycleAscendingDescendingListOrder) {
    WaybillListView view(true);
    Fill(view.Model());
    view.resize(1000, 300);
    QHeaderView* header = view.horizontalHeader();
    const auto click = [&](int column) {
        const int x = header->sectionViewportPosition(column) + 5;
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, 5));
    };
    click(engine::kColumnNumber);
    EXPECT_EQ(view.SortColumn(), engine::kColumnNumber);
    EXPECT_EQ(view.SortOrder(), Qt::AscendingOrder);
    EXPECT_TRUE(header->isSortIndicatorShown());
    click(engine::kColumnNumber);
    EXPECT_EQ(view.SortOrder(), Qt::DescendingOrder);
    EXPECT_EQ(NumbersShown(view).front(), "B1");
    click(engine::kColumnNumber);
    EXPECT_EQ(view.SortColumn(), -1);
    EXPECT_FALSE(header->isSortIndicatorShown());
    EXPECT_EQ(NumbersShown(view).front(), "B2");
    click(engine::kColumnCarrier);
    EXPECT_EQ(view.SortColumn(), engine::kColumnCarrier);
    EXPECT_EQ(view.SortOrder(), Qt::AscendingOrder);
}

TEST(RowOrderTest, SelectionAndRowNumbersAreTheModelsWhileSorted) {
    WaybillListView view(true);
    Fill(view.Model());
    view.SortBy(engine::kColumnWaybill, Qt::AscendingOrder);  // A1 A9 A10 B1 B2 C1
    EXPECT_EQ(view.ModelRowAt(0), 5);
    EXPECT_EQ(view.ViewRowOf(5), 0);
    view.SelectRow(2);  // model row 2 is A9, shown second
    EXPECT_EQ(view.SelectedRow(), 2);
    view.AddRowToSelection(5);
    EXPECT_EQ(view.SelectedRows(), (std::vector<int>{2, 5}));
    EXPECT_EQ(view.SelectedRowsInViewOrder(), (std::vector<int>{5, 2}));
    // A changed cell does not move its row; a new row comes after the sorted ones.
    view.Model().SetCell(5, engine::kColumnWaybill, "Z9");
    EXPECT_EQ(view.ModelRowAt(0), 5);
    view.Model().AppendRow();
    EXPECT_EQ(view.ModelRowAt(6), 6);
    // Removing rows keeps the mapping right.
    view.Model().TakeRows(0, 2);
    EXPECT_EQ(view.Model().RowCount(), 5);
    std::vector<int> rows = view.RowsInViewOrder();
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST(RowOrderTest, TimeKeysOrderAsTimes) {
    EXPECT_LT(*TimeSortKey("2023-12-31 23:59:59"), *TimeSortKey("2024-01-01 00:00:00"));
    EXPECT_FALSE(TimeSortKey("2024-01-01"));
    EXPECT_FALSE(TimeSortKey(Gbk("运单号已过期")));
    EXPECT_FALSE(TimeSortKey("2024-01-01T00:00:00"));
}

}  // namespace
}  // namespace quillo::toolkit
