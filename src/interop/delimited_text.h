// Rows of fields from CSV, TSV and plain text files (GBK text).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quillo::interop {

using Fields = std::vector<std::string>;

// Splits `gbk` into rows (at LF, CR LF or a lone CR) and each row into
// fields at `delimiter`. A field that starts with '"' is quoted: it runs to
// the closing quote, "" stands for one quote, and it may hold delimiters and
// line breaks. A field ="..." (how a spreadsheet is told to keep digits as
// text) gives the text inside the quotes. Rows without any text are dropped.
std::vector<Fields> ReadDelimitedRows(std::string_view gbk, char delimiter);

}  // namespace quillo::interop
