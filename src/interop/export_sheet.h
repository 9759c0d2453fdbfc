// What an export writes: a header row and rows of GBK cells, read through
// callbacks so that a long list is not copied first. One column may be the
// route, whose "[换行]" markers become line breaks in the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "numbers/number_details.h"

namespace quillo::interop {

struct ExportSheet {
    static constexpr std::size_t kNoColumn = static_cast<std::size_t>(-1);

    std::vector<std::string> headers;  // GBK, one per column
    std::size_t rowCount = 0;
    // The GBK text of a cell, valid until the next call.
    std::function<std::string_view(std::size_t row, std::size_t column)> cell;
    // The row's text colour as 0x00BBGGRR; none for the default colour.
    std::function<std::optional<std::uint32_t>(std::size_t row)> textColour;
    // A column of route text, or kNoColumn.
    std::size_t routeColumn = kNoColumn;
    // A column of running numbers, written as plain numbers, or kNoColumn.
    std::size_t countColumn = kNoColumn;
    // Rows a workbook sheet takes before the next sheet starts; 0 for as
    // many as a sheet holds under its header (1 048 575).
    std::size_t rowsPerSheet = 0;
    // Asked before each row is written (with its index); true stops the
    // write, which then fails with ECANCELED and leaves the target as it was.
    std::function<bool(std::size_t row)> stop;
    // True for a row whose route is still in the results store (not read
    // into the list): an export job reads it when the row is written,
    // instead of copying it first. Optional.
    std::function<bool(std::size_t row)> routeInStore;
};

// The customer behind each number as extra columns at the end of `sheet`:
// 收件人, 订单号 and 电话后四位, added only when a row has any of them (the
// import reads them back by these titles). `detailsOf` gives a row's
// details, or null; it must outlive the sheet.
void AddDetailColumns(
    ExportSheet& sheet,
    std::function<const numbers::NumberDetails*(std::size_t row)> detailsOf);

// A column title as a file's header shows it: without a trailing hint in
// brackets, such as "(双击查看详细走件流程)".
std::string HeaderTitle(std::string_view title);

// A route with its "[换行]" markers as LF line breaks, without a last empty line.
std::string RouteWithLineBreaks(std::string_view route);

// True for a non-empty text of only the digits 0-9.
bool AllDigits(std::string_view text);

}  // namespace quillo::interop
