// The sheet an export writes: the visible list's columns with the route,
// the remark and the text colour of each row's main row.
#include <memory>

#include "engine/waybill_columns.h"
#include "interop/export_sheet.h"
#include "parcels/parcel_rows.h"
#include "query_window/window/query_window.h"
#include "text/gbk_text.h"
#include "toolkit/waybill_list_view.h"

namespace quillo::ui {

namespace {

constexpr std::uint32_t kDefaultColour = 0xFF000000;

}  // namespace

interop::ExportSheet QueryWindow::VisibleListSheet(bool withRunningNumber) const {
    const toolkit::WaybillTableModel& shown = VisibleList()->Model();
    const toolkit::WaybillTableModel& main = mainList_->Model();
    // Main row of each shown row: the row each copy came from, wherever it
    // is now (-1 when it has left the list).
    std::shared_ptr<const std::vector<int>> mainRows;
    if (&shown != &main) {
        auto rows = std::make_shared<std::vector<int>>(static_cast<std::size_t>(shown.RowCount()));
        for (int row = 0; row < shown.RowCount(); ++row) {
            (*rows)[static_cast<std::size_t>(row)] = main.Rows().IndexOf(shown.OriginOf(row));
        }
        mainRows = std::move(rows);
    }
    // The sheet's rows are the shown rows in the order they are shown.
    const auto viewOrder =
        std::make_shared<const std::vector<int>>(VisibleList()->RowsInViewOrder());
    const auto mainRow = [mainRows, viewOrder](std::size_t place) {
        const int row = (*viewOrder)[place];
        return mainRows ? (*mainRows)[static_cast<std::size_t>(row)] : row;
    };

    std::vector<int> columns;
    for (int column = withRunningNumber ? engine::kColumnNumber : engine::kColumnWaybill;
         column <= engine::kColumnRoute; ++column) {
        columns.push_back(column);
    }
    interop::ExportSheet sheet;
    for (int column : columns) {
        sheet.headers.push_back(
            column == engine::kColumnRoute
                ? text::Gbk("走件流程")
                : interop::HeaderTitle(
                      engine::WaybillColumns()[static_cast<std::size_t>(column)].title));
    }
    sheet.rowCount = static_cast<std::size_t>(shown.RowCount());
    sheet.routeColumn = columns.size() - 1;
    if (withRunningNumber) sheet.countColumn = 0;
    sheet.cell = [&shown, &main, columns, mainRow, viewOrder](
                     std::size_t row, std::size_t index) -> std::string_view {
        const int column = columns[index];
        if (column == engine::kColumnRemark) return main.Cell(mainRow(row), column);
        return shown.Cell((*viewOrder)[row], column);
    };
    sheet.routeInStore = [&shown, viewOrder](std::size_t row) {
        return shown.Rows().RawCell((*viewOrder)[row], engine::kColumnRoute) ==
               parcels::ParcelRows::NotLoaded();
    };
    sheet.textColour = [&main, mainRow](std::size_t row) -> std::optional<std::uint32_t> {
        if (main.Colours() == nullptr) return std::nullopt;
        const auto entry = main.Colours()->Get(mainRow(row));
        if (!entry || entry->text == kDefaultColour) return std::nullopt;
        return entry->text;
    };
    return sheet;
}

}  // namespace quillo::ui
