// Rows of cells as a file reader or a paste hands them over: GBK texts, each
// row with its place in the source (the sheet row or the line a user sees),
// and which of its cells hold characters GBK cannot hold. Those characters
// are in their four-byte GB18030 form (text::Utf8ToGb18030), so a customer's
// name keeps them; what goes into GBK-only files (a remark) turns them into
// '?'.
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
    // Columns whose text holds characters beyond GBK (or lost an invalid
    // sequence to a '?'), ascending.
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
