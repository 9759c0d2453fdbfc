// The list control: a report-style view of a WaybillTableModel with the ten
// columns of the waybill table (titles, widths and alignment as defined there;
// the route column has width 0 and is never visible). It owns its model.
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
#pragma once

#include <QTableView>
#include <cstdint>
#include <string>
#include <vector>

#include "toolkit/waybill_table_model.h"

namespace quillo::toolkit {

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
    // Makes `row` the current selection and scrolls it into view.
    void SelectRow(int row);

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

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void FitRecordColumns();
    int ShareOfSpare(int column) const;

    WaybillTableModel* model_;
    int designWidths_[2] = {0, 0};  // of columns 4 and 6
    bool fitting_ = false;
};

}  // namespace quillo::toolkit
