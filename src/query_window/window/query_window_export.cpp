// The sheet an export writes: the visible list's columns with the route,
// the remark and the text colour of each row's main row.
#include <memory>
#include <unordered_map>

#include "engine/waybill_columns.h"
#include "interop/export_sheet.h"
#include "query_window/window/query_window.h"
#include "text/gbk_text.h"
#include "toolkit/waybill_list_view.h"

namespace quillo::ui {

namespace {

constexpr std::uint32_t kDefaultColour = 0xFF000000;

// For each row of the filtered list, the main row it was copied from (-1
// when the main list has changed since). Rows are matched on the columns a
// filter copies; among equal rows the first unused one is taken.
std::vector<int> MainRowsOf(const toolkit::WaybillTableModel& filtered,
                            const toolkit::WaybillTableModel& main) {
    std::unordered_map<std::string_view, std::vector<int>> byNumber;
    for (int row = 0; row < main.RowCount(); ++row) {
        byNumber[main.Cell(row, engine::kColumnWaybill)].push_back(row);
    }
    std::vector<bool> used(static_cast<std::size_t>(main.RowCount()), false);
    std::vector<int> rows(static_cast<std::size_t>(filtered.RowCount()), -1);
    for (int row = 0; row < filtered.RowCount(); ++row) {
        const auto candidates = byNumber.find(filtered.Cell(row, engine::kColumnWaybill));
        if (candidates == byNumber.end()) continue;
        for (int candidate : candidates->second) {
            if (used[static_cast<std::size_t>(candidate)]) continue;
            bool same = true;
            for (int column = engine::kColumnCarrier; same && column <= engine::kColumnStatus;
                 ++column) {
                same = main.Cell(candidate, column) == filtered.Cell(row, column);
            }
            // The route last: it may have to be fetched.
            if (!same || main.Cell(candidate, engine::kColumnRoute) !=
                             filtered.Cell(row, engine::kColumnRoute)) {
                continue;
            }
            used[static_cast<std::size_t>(candidate)] = true;
            rows[static_cast<std::size_t>(row)] = candidate;
            break;
        }
    }
    return rows;
}

}  // namespace

interop::ExportSheet QueryWindow::VisibleListSheet(bool withRunningNumber) const {
    const toolkit::WaybillTableModel& shown = VisibleList()->Model();
    const toolkit::WaybillTableModel& main = mainList_->Model();
    // Main row of each shown row.
    std::shared_ptr<const std::vector<int>> mainRows;
    if (&shown != &main) mainRows = std::make_shared<std::vector<int>>(MainRowsOf(shown, main));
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
    sheet.textColour = [&main, mainRow](std::size_t row) -> std::optional<std::uint32_t> {
        if (main.Colours() == nullptr) return std::nullopt;
        const auto entry = main.Colours()->Get(mainRow(row));
        if (!entry || entry->text == kDefaultColour) return std::nullopt;
        return entry->text;
    };
    return sheet;
}

}  // namespace quillo::ui
