// Rows of the first sheet of an .xlsx workbook, read with minizip and
// QXmlStreamReader. Cells come back as GBK text the way a spreadsheet shows
// them: shared and inline strings as written, numbers without exponent
// (75286210300457, not 7.5286210300457E+13), numbers in a zero-padded format
// with their leading zeros, dates as 2024-05-01 (and time).
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "interop/delimited_text.h"

namespace quillo::interop {

// The first sheet's rows that hold any text, each as its cells from column
// A on (empty cells between are empty fields). Nothing when `bytes` is not
// a workbook we can read (not a zip, no sheet, broken XML, or too large).
std::optional<std::vector<Fields>> ReadXlsxRows(std::string_view bytes);

// A number cell's text as a spreadsheet shows it under the given format
// (format id and code, as in the workbook's styles).
std::string ShownNumber(std::string_view value, int formatId, std::string_view formatCode,
                        bool date1904 = false);

}  // namespace quillo::interop
