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
// a column.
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

private:
    WaybillTableModel* model_;
};

}  // namespace quillo::toolkit
