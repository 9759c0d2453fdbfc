// Rows of the first sheet of an .xlsx workbook, read with minizip and
// QXmlStreamReader a chunk at a time. Cells come back as GBK text the way a
// spreadsheet shows them: shared and inline strings as written (with their
// _xHHHH_ escapes decoded), numbers without exponent (75286210300457, not
// 7.5286210300457E+13), numbers in a zero-padded format with their leading
// zeros, dates as 2024-05-01 (and time).
//
// The workbook is found through _rels/.rels and its own relations. Broken
// XML in any part read, a document type declaration (entities), a part
// that fails its check sum, or a limit crossed fails the whole read with a
// message: never a partial sheet.
#pragma once

#include <string>
#include <string_view>

#include "interop/sheet_read.h"

namespace quillo::interop {

// The rows of the first sheet that hold any text, each as its cells from
// column A on (empty cells between are empty fields).
SheetRead ReadXlsxRows(std::string_view bytes, const ReadLimits& limits = {},
                       const ReadControl& control = {});
// The same rows handed to `sink` as they are read, with only the columns it
// chose after the first rows (the SheetRead's rows stay empty).
SheetRead ReadXlsx(std::string_view bytes, RowSink& sink, const ReadLimits& limits = {},
                   const ReadControl& control = {});

// True for a compound document: a legacy .xls, or an encrypted workbook.
bool IsCompoundDocument(std::string_view bytes);

// A number cell's text as a spreadsheet shows it under the given format
// (format id and code, as in the workbook's styles).
std::string ShownNumber(std::string_view value, int formatId, std::string_view formatCode,
                        bool date1904 = false);

}  // namespace quillo::interop
