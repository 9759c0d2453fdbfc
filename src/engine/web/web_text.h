// Letter-case helpers for the web routines. They walk GBK characters, so the
// trail byte of a two-byte character is never taken for an ASCII letter.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quillo::engine::web_text {

// ASCII letters lower-cased; two-byte characters left as they are.
std::string AsciiLower(std::string_view text);

// Position of the first occurrence of `keyword` at or after `from` that starts
// on a character boundary, ASCII letter case ignored; npos when there is none.
// `from` must be a boundary.
std::size_t FindIgnoreCase(std::string_view text, std::string_view keyword, std::size_t from = 0);

}  // namespace quillo::engine::web_text
