// The quick filters of the QueryWindow. A filter never hides rows of the main
// list: it copies the matching rows into the second list, which lies exactly
// over the first, and shows that one instead. The copy is a snapshot; later
// query results reach the main list only. Each copy keeps the id of the row
// it came from (an edit of its remark, an export, reach that row) and the
// query state that row had (a kept older result shows as it does there).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/waybill_columns.h"

namespace quillo::toolkit {
class WaybillListView;
}

namespace quillo::ui {

class QueryWindow;

// What the filters need of the two lists. Texts are GBK.
class FilterLists {
public:
    virtual ~FilterLists() = default;

    virtual int MainRowCount() = 0;
    virtual std::string MainCell(int row, int column) = 0;
    // The route as the main list holds it: a route not loaded yet stays so
    // in the copy, which loads it the same way when it is read.
    virtual std::string MainRoute(int row) { return MainCell(row, engine::kColumnRoute); }
    // The query state of a main row (parcels::QueryMark bits).
    virtual std::uint8_t MainMarks(int /*row*/) { return 0; }
    using Cells = std::array<std::string, engine::kColumnCount>;
    // Replaces every row of the filtered list: rows[i] copied from main row
    // mainRows[i].
    virtual void SetFilteredRows(std::vector<Cells> rows, const std::vector<int>& mainRows) = 0;
    // Shows the filtered list and hides the main list (true), or the reverse.
    virtual void ShowFilteredList(bool filtered) = 0;
};

class StatusFilter {
public:
    // Decides for row `row` of the main list whether it is copied.
    using RowTest = std::function<bool(FilterLists& lists, int row)>;

    // Refills the filtered list with the rows of the main list that pass
    // `test`, in order, numbered "1", "2", ... in column 0; columns 1 to 7 and
    // 9 (the route) are copied, the remark (8) is not. Then the filtered list
    // is shown, also when it is empty.
    static void FillFilteredList(FilterLists& lists, const RowTest& test);
    // The same, with the passing rows in ascending order of `key` (equal keys
    // in table order).
    using RowKey = std::function<std::int64_t(FilterLists& lists, int row)>;
    static void FillFilteredList(FilterLists& lists, const RowTest& test, const RowKey& key);
    static void FillFilteredList(toolkit::WaybillListView& mainList,
                                 toolkit::WaybillListView& filteredList, const RowTest& test,
                                 const RowKey& key);
    // The same on the QueryWindow's two list controls.
    static void FillFilteredList(toolkit::WaybillListView& mainList,
                                 toolkit::WaybillListView& filteredList, const RowTest& test);
    // "显示全部": the main list visible, the filtered list hidden with its rows.
    static void ShowWholeTable(toolkit::WaybillListView& mainList,
                               toolkit::WaybillListView& filteredList);

    // Column 7 equals `status` byte for byte.
    static RowTest StatusEquals(std::string status);
    // Column 6 (the last record) contains `keyword` at a character boundary,
    // letter case mattering; an empty keyword matches every row that has a
    // last record.
    static RowTest LastRecordContains(std::string keyword);
};

}  // namespace quillo::ui
