// The order of the rows of a list sorted by one column: times as times,
// 序号 as numbers, every other text by the zh_CN collator (pinyin order).
// Rows whose keys are equal keep their list order, in both directions.
#pragma once

#include <QtCore/qnamespace.h>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace quillo::toolkit {

class WaybillTableModel;

// How a column's cells compare.
enum class SortKind { Number, Time, Text };
SortKind SortKindOf(int column);

// A scan time "YYYY-MM-DD hh:mm:ss" as a number that orders as the time does
// (text::ScanTimeKey); nothing for any other text or a date that is not real.
std::optional<std::int64_t> TimeSortKey(std::string_view text);

// rank[row] = the row's place (0 first) when the rows are sorted by `column`
// in `order`.
std::vector<int> SortRanks(const WaybillTableModel& model, int column, Qt::SortOrder order);

}  // namespace quillo::toolkit
