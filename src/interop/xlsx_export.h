// XLSX export over libxlsxwriter: one sheet, the header row bold and frozen,
// every cell a text cell (so long numbers keep their digits and leading
// zeros), the route column wrapped with real line breaks, each row in its
// text colour, and column widths from the texts they hold.
#pragma once

#include <QString>

#include "interop/export_sheet.h"

namespace quillo::interop {

// Writes `sheet` to `path`. The workbook is written beside the target under
// a temporary name and renamed over it at the end, so a failure leaves an
// existing file as it was. False when anything failed.
bool WriteXlsx(const QString& path, const ExportSheet& sheet);

}  // namespace quillo::interop
