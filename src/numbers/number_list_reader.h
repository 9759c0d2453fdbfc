// The number list file (dat.dat): one line per row, the number, "&", the
// remark and CR LF, GBK, no escaping. Reading cuts lines on CR LF, and also
// on a lone LF or CR (a list written by an editor of another system). The
// number is the line up to its first "&" at a GBK character boundary, the
// remark everything after it ("&" included), so every line keeps what it
// holds. A zero byte, which no text can hold, becomes "?" and the reader
// says the line was changed. No Qt here, so the rules can be exercised on
// their own.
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

    // The line ReadLine read last, counted from 1 (empty lines too).
    std::size_t LineNumber() const { return lineNumber_; }
    // Whether that line could not be kept whole (a zero byte in it).
    bool LastLineChanged() const { return lastLineChanged_; }

private:
    std::string_view text_;
    std::size_t position_ = 0;
    std::size_t lineNumber_ = 0;
    bool lastLineChanged_ = false;
};

// Every row of a number list, in file order.
std::vector<NumberRow> ParseNumberList(std::string_view bytes);

// Appends the line of one row: number, "&", remark, CR LF.
void AppendNumberLine(std::string& out, std::string_view number, std::string_view remark);

// The file text of `rows`; no rows give no bytes.
std::string FormatNumberList(const std::vector<NumberRow>& rows);

}  // namespace quillo::numbers
