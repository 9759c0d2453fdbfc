// The list control: a report-style view of a WaybillTableModel with the ten
// columns of the waybill table (titles, widths and alignment as defined there;
// the route column has width 0 and is never visible), then any extra columns
// its model is given. It owns its model.
//
// The selected row of the list that has the keyboard focus is drawn in the
// default selection colours; a selected row of a list without focus keeps its
// own text colour.
//
// Rows are selected singly or several at once (Shift/Ctrl-click, Ctrl+A). The
// remark column takes what room the other columns leave, so the columns fill
// the list exactly and there is no horizontal scrolling until the user widens
// a column. A list wider (or narrower) than its design width of 1125 pixels
// gives the difference to the two record columns (4 and 6), half each; they
// never get narrower than kMinimumRecordWidth.
//
// Coloured rows keep a readable contrast (4.5:1) against the background they
// are drawn on: a colour too faint for it is drawn a shade darker or lighter.
//
// A click on a column title sorts the shown rows by that column, a second
// click reverses, a third shows the list order again. Sorting changes only
// what the view shows: the model keeps its rows in list order, and every row
// number this class takes or gives is a row of the model.
#pragma once

#include <QTableView>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "toolkit/waybill_table_model.h"

namespace quillo::toolkit {

class WaybillRowFilter;
class WaybillSortProxy;

class WaybillListView : public QTableView {
    Q_OBJECT
public:
    WaybillListView(bool coloured, QWidget* parent = nullptr);

    WaybillTableModel& Model() { return *model_; }
    const WaybillTableModel& Model() const { return *model_; }

    // The selected row (the first, when several are), or -1.
    int SelectedRow() const;
    // Every selected row, ascending.
    std::vector<int> SelectedRows() const;
    // Every selected row, in the order the list shows them.
    std::vector<int> SelectedRowsInViewOrder() const;
    // Makes `row` the current selection and scrolls it into view.
    void SelectRow(int row);
    // Adds `row` to the selection.
    void AddRowToSelection(int row);

    // ---- live views
    // Shows only the rows of the list that pass `test` (nothing: every
    // row). The rows stay those of the list — number, remark, colour — and
    // a row is tested again whenever its cells change; the selection stays
    // on the rows that remain.
    using RowTest = std::function<bool(int row)>;
    void ShowOnly(RowTest test);
    // True while ShowOnly holds a test.
    bool ShowsPart() const;
    // Rows the list shows.
    int ShownRowCount() const;

    // ---- sorting
    // Sorts by `column` in `order`; nothing shows the list order again.
    void SortBy(int column, std::optional<Qt::SortOrder> order);
    // Sorts by ranks given per model row (rank 0 first), shown as an
    // ascending sort of `column`.
    void SortByRanks(int column, std::vector<int> ranks);
    int SortColumn() const { return sortColumn_; }  // -1: list order
    Qt::SortOrder SortOrder() const { return sortOrder_; }
    // The model rows in the order the list shows them.
    std::vector<int> RowsInViewOrder() const;
    // The row the list shows at `viewRow`, and the reverse; -1 outside.
    int ModelRowAt(int viewRow) const;
    int ViewRowOf(int modelRow) const;
    // The view's index of a model cell.
    QModelIndex ViewIndex(int row, int column) const;

    // Any thread (through the GUI thread for everything but the colour).
    int RowCountAnyThread();
    std::string GetCellAnyThread(int row, int column);
    void SetCellAnyThread(int row, int column, const std::string& text);
    void SetRowColourAnyThread(int row, std::uint32_t textColour, std::uint32_t background);

    static constexpr int kDesignWidth = 1125;
    static constexpr int kMinimumRecordWidth = 80;
    // The width a column has at the design width: what the user chose for
    // it (stored and restored this way, whatever the list's width).
    int DesignColumnWidth(int column) const;
    void SetDesignColumnWidth(int column, int width);
    // True while the record columns are being fitted to the list's width.
    bool Fitting() const { return fitting_; }

signals:
    void sortChanged();
    // ShowOnly changed which rows pass (the rows a run writes come and go
    // through the model's own signals).
    void shownRowsChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // Title clicks: ascending, descending, list order.
    void CycleSort(int column);
    void FitRecordColumns();
    int ShareOfSpare(int column) const;

    WaybillTableModel* model_;
    WaybillRowFilter* filter_;
    WaybillSortProxy* proxy_;
    int sortColumn_ = -1;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
    int designWidths_[2] = {0, 0};  // of columns 4 and 6
    bool fitting_ = false;
};

}  // namespace quillo::toolkit
