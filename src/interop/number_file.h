// Reads a file of waybill numbers into rows of cells: a workbook (by its zip
// signature, whatever its name; a legacy or encrypted workbook is named as
// such), CSV by name, anything else TAB-separated text. The file's size is
// checked before it is read.
#pragma once

#include <QString>

#include "interop/sheet_read.h"

namespace quillo::interop {

SheetRead ReadNumberFile(const QString& path, const ReadLimits& limits = {},
                         const ReadControl& control = {});

}  // namespace quillo::interop
