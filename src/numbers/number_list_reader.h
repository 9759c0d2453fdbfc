// The number list file (dat.dat): one line per row, the number, "&", the
// remark and CR LF, GBK, no escaping. Reading cuts lines on CR LF, and also
// on a lone LF or CR (a list written by an editor of another system), and
// each line on "&" at GBK character boundaries; a line of exactly two parts is
// a number and its remark, any other line only a number. A zero byte ends the
// text of its line; the lines after it are read as usual. No Qt here, so the
// rules can be exercised on their own.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "numbers/sheet_rows.h"

namespace quillo::numbers {

// Reads the rows of a number list one line at a time, so that a caller can
// serve its events between lines of a long file.
class NumberListReader {
public:
    // `bytes` must outlive the reader.
    explicit NumberListReader(std::string_view bytes);

    // At most this many rows are left (for reserving room).
    std::size_t MaxRowsLeft() const;
    bool AtEnd() const { return position_ >= text_.size(); }

    // Reads the next line into `row`. An empty line holds no row: false, and
    // `row` is left as it was.
    bool ReadLine(NumberRow& row);

private:
    std::string_view text_;
    std::size_t position_ = 0;
};

// Every row of a number list, in file order.
std::vector<NumberRow> ParseNumberList(std::string_view bytes);

// Appends the line of one row: number, "&", remark, CR LF.
void AppendNumberLine(std::string& out, std::string_view number, std::string_view remark);

// The file text of `rows`; no rows give no bytes.
std::string FormatNumberList(const std::vector<NumberRow>& rows);

}  // namespace quillo::numbers
