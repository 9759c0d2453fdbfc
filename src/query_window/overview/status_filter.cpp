#include "query_window/overview/status_filter.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>
#include <utility>

#include "engine/waybill_columns.h"
#include "text/gbk_text.h"
#include "toolkit/choice_button.h"
#include "toolkit/qt_text.h"
#include "toolkit/waybill_list_view.h"

namespace quillo::ui {
namespace {

class ListViewFilterLists : public FilterLists {
public:
    ListViewFilterLists(toolkit::WaybillListView& mainList, toolkit::WaybillListView& filteredList)
        : main_(mainList), filtered_(filteredList) {}

    int MainRowCount() override { return main_.Model().RowCount(); }
    std::string MainCell(int row, int column) override {
        return std::string(main_.Model().Cell(row, column));
    }
    std::string MainRoute(int row) override {
        return std::string(main_.Model().RawCell(row, engine::kColumnRoute));
    }
    std::uint8_t MainMarks(int row) override { return main_.Model().Rows().Marks(row); }
    void SetFilteredRows(std::vector<Cells> rows, const std::vector<int>& mainRows) override {
        toolkit::WaybillTableModel& filtered = filtered_.Model();
        filtered.DeleteAllRows();
        filtered.AppendRows(std::move(rows));
        filtered.CopiedFrom(main_.Model().Rows(), mainRows);
    }
    void ShowFilteredList(bool filtered) override {
        main_.setVisible(!filtered);
        filtered_.setVisible(filtered);
    }

private:
    toolkit::WaybillListView& main_;
    toolkit::WaybillListView& filtered_;
};

}  // namespace

void StatusFilter::FillFilteredList(FilterLists& lists, const RowTest& test) {
    FillFilteredList(lists, test, RowKey());
}

void StatusFilter::FillFilteredList(FilterLists& lists, const RowTest& test, const RowKey& key) {
    std::vector<int> passing;
    const int rowCount = lists.MainRowCount();
    for (int row = 0; row < rowCount; ++row) {
        if (test(lists, row)) passing.push_back(row);
    }
    if (key) {
        std::vector<std::pair<std::int64_t, int>> keyed;
        keyed.reserve(passing.size());
        for (int row : passing) keyed.emplace_back(key(lists, row), row);
        std::stable_sort(keyed.begin(), keyed.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (size_t i = 0; i < keyed.size(); ++i) passing[i] = keyed[i].second;
    }
    std::vector<FilterLists::Cells> rows;
    rows.reserve(passing.size());
    for (int row : passing) {
        FilterLists::Cells cells;
        // Numbered in the filtered list's own order; the remark stays empty.
        cells[engine::kColumnNumber] = std::to_string(rows.size() + 1);
        for (int column = engine::kColumnWaybill; column <= engine::kColumnStatus; ++column) {
            cells[column] = lists.MainCell(row, column);
        }
        cells[engine::kColumnRoute] = lists.MainRoute(row);
        rows.push_back(std::move(cells));
    }
    lists.SetFilteredRows(std::move(rows), passing);
    lists.ShowFilteredList(true);
}

void StatusFilter::FillFilteredList(toolkit::WaybillListView& mainList,
                                    toolkit::WaybillListView& filteredList, const RowTest& test) {
    ListViewFilterLists lists(mainList, filteredList);
    FillFilteredList(lists, test);
}

void StatusFilter::FillFilteredList(toolkit::WaybillListView& mainList,
                                    toolkit::WaybillListView& filteredList, const RowTest& test,
                                    const RowKey& key) {
    ListViewFilterLists lists(mainList, filteredList);
    FillFilteredList(lists, test, key);
}

void StatusFilter::ShowWholeTable(toolkit::WaybillListView& mainList,
                                  toolkit::WaybillListView& filteredList) {
    ListViewFilterLists lists(mainList, filteredList);
    lists.ShowFilteredList(false);
}

StatusFilter::RowTest StatusFilter::StatusEquals(std::string status) {
    return [status = std::move(status)](FilterLists& lists, int row) {
        return text::Equals(lists.MainCell(row, engine::kColumnStatus), status);
    };
}

StatusFilter::RowTest StatusFilter::LastRecordContains(std::string keyword) {
    // Contains() finds nothing in an empty text and finds the empty keyword
    // in any other: exactly "every row that has a last record".
    return [keyword = std::move(keyword)](FilterLists& lists, int row) {
        return text::Contains(lists.MainCell(row, engine::kColumnLastContent), keyword);
    };
}

}  // namespace quillo::ui
