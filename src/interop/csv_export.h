// CSV export: GBK, every field quoted, CR LF after each row.
//
// Two guards keep a spreadsheet from changing what it opens:
// - a cell that starts like a formula (= + - @, TAB, CR) gets a leading "'",
//   so it is shown as text and never run;
// - a cell of only digits (a waybill number, a phone number) is written as
//   the formula ="<digits>", whose result is text: a spreadsheet keeps every
//   digit and the leading zeros instead of showing 7.51543E+13. The running
//   number column stays a plain number.
#pragma once

#include <QString>
#include <functional>
#include <string>
#include <string_view>

#include "files/atomic_file_writer.h"
#include "interop/export_sheet.h"

namespace quillo::interop {

// One field, quoted, with the guards above (`plainNumber` skips the digits guard).
void AppendCsvField(std::string& out, std::string_view cell, bool plainNumber = false);

// The whole file: the header row, then one row per sheet row.
std::string FormatCsv(const ExportSheet& sheet);

// Writes the same text to `path`, a megabyte at a time, under a temporary
// name renamed over the target at the end, as WriteXlsx writes its workbook.
files::FileStatus WriteCsv(const QString& path, const ExportSheet& sheet);

}  // namespace quillo::interop
