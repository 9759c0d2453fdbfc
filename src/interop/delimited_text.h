// Rows of cells from CSV, TSV and plain text files.
//
// The encoding: UTF-16 or UTF-8 by its byte-order mark; without one, UTF-8
// when the bytes are valid UTF-8 and hold a character beyond ASCII (a
// Chinese character, or only characters GBK holds), GBK otherwise. A file with a zero byte is not
// text, and a quote never closed would swallow every row after it: both fail with a message.
#pragma once

#include <string>
#include <string_view>

#include "interop/sheet_read.h"

namespace quillo::interop {

// Splits the file's text into rows (at LF, CR LF or a lone CR) and each row
// into cells at `delimiter`. A cell that starts with '"' is quoted: it runs
// to the closing quote, "" stands for one quote, and it may hold delimiters
// and line breaks. What our own CSV export adds to keep a spreadsheet from
// changing a cell is taken off again: ="…" around digits gives the digits,
// "'" before a cell that starts like a formula is dropped. Rows without any
// text are left out; each row keeps its place in the file.
SheetRead ReadDelimitedText(std::string_view bytes, char delimiter, const ReadLimits& limits = {},
                            const ReadControl& control = {});
// The same rows handed to `sink` as they are read, with only the columns it
// chose after the first rows (the SheetRead's rows stay empty).
SheetRead ReadDelimited(std::string_view bytes, char delimiter, RowSink& sink,
                        const ReadLimits& limits = {}, const ReadControl& control = {});

}  // namespace quillo::interop
