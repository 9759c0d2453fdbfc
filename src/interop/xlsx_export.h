// XLSX export over libxlsxwriter: one sheet (more when the rows do not fit
// one: each further sheet takes the next 1 048 575 rows under the same
// header, so every row is written), the header row bold and frozen,
// every cell a text cell (so long numbers keep their digits and leading
// zeros), the route column wrapped with real line breaks, each row in its
// text colour, and column widths from the texts they hold.
#pragma once

#include <QString>

#include "files/atomic_file_writer.h"
#include "interop/export_sheet.h"

namespace quillo::interop {

// Writes `sheet` to `path`. The workbook is written beside the target under
// a temporary name and renamed over it at the end, so a failure leaves an
// existing file as it was; a target we may not write is refused. The error
// of the first call that failed, if any; the folder's stale temporary files
// of the same target are removed first.
files::FileStatus WriteXlsx(const QString& path, const ExportSheet& sheet);

// The rows one sheet of `sheet` takes, and how many sheets its rows fill (at
// least one).
std::size_t XlsxRowsPerSheet(const ExportSheet& sheet);
std::size_t XlsxSheetCount(const ExportSheet& sheet);

}  // namespace quillo::interop
