// Text files written by other programs: UTF-8 (with or without BOM), UTF-16
// with BOM, or GBK.
#pragma once

#include <string>
#include <string_view>

namespace quillo::files {

// The file's text as GBK: a UTF-16 file (BOM) or a file that is valid UTF-8
// is converted; anything else is taken as GBK already. A UTF-8 BOM is dropped.
std::string TextFileToGbk(std::string_view bytes);

}  // namespace quillo::files
