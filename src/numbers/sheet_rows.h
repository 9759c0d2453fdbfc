// Rows of cells as a file reader or a paste hands them over: GBK texts, each
// row with its place in the source (the sheet row or the line a user sees),
// and which of its cells lost characters GBK cannot hold (they became '?').
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace quillo::numbers {

using Cells = std::vector<std::string>;

struct SheetRow {
    std::size_t line = 0;  // 1-based row of the sheet, or line of the text
    Cells cells;
    // Columns whose text lost characters in the conversion to GBK, ascending.
    std::vector<std::size_t> lossyCells;

    bool IsLossy(std::size_t column) const {
        for (std::size_t lossy : lossyCells) {
            if (lossy == column) return true;
        }
        return false;
    }
};

// A number and its remark.
using NumberRow = std::pair<std::string, std::string>;

}  // namespace quillo::numbers
