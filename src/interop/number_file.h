// Reads a file of waybill numbers into rows of cells: a workbook (by its zip
// signature, whatever its name; a legacy or encrypted workbook is named as
// such), CSV by name, anything else TAB-separated text. The file's size is
// checked before it is read.
#pragma once

#include <QString>

#include "interop/sheet_read.h"
#include "numbers/number_intake.h"

namespace quillo::interop {

SheetRead ReadNumberFile(const QString& path, const ReadLimits& limits = {},
                         const ReadControl& control = {});

// The numbers of a file, picked as its rows are read (what
// numbers::PickNumbersFromRows gives for ReadNumberFile's rows). Once the
// first rows chose the columns, only those columns of later rows are read
// into text and charged against the limits, and no row is held: a long
// export of our own, routes and all, is read back whole.
struct NumbersRead {
    std::string error;  // GBK, for the notice; empty when the file was read
    bool cancelled = false;
    numbers::PickedNumbers picked;

    bool Ok() const { return error.empty() && !cancelled; }
};
NumbersRead ReadNumbersFromFile(const QString& path, const ReadLimits& limits = {},
                                const ReadControl& control = {});

}  // namespace quillo::interop
