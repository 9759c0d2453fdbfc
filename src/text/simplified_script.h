// Traditional Chinese script read as simplified, for the readings that look
// for simplified words in a scan text (the texts of Taiwan and Hong Kong
// carriers and of cross-border shipments). Only what is read is converted:
// cells and notices keep the text as the service gave it.
//
// The conversion is OpenCC's: its Taiwan and Hong Kong variant tables, then
// its traditional-to-simplified phrases and characters (the tw2s and hk2s
// data). A native build links libopencc and reads its data files; a cross
// build carries the same tables, generated from OpenCC's data at build time
// and applied the way OpenCC applies them.
#pragma once

#include <string>
#include <string_view>

namespace quillo::text {

// UTF-8 -> UTF-8 in simplified script, by the converter of this build. A
// text without traditional characters comes back as it was, apart from the
// few characters OpenCC itself rewrites.
std::string ToSimplifiedScript(std::string_view utf8);

// GBK -> GBK through ToSimplifiedScript. Bytes that are not GBK read as '?'.
std::string ToSimplifiedScriptGbk(std::string_view gbk);

// The converter over the generated tables (library quillo_script_table):
// what a cross build uses, and what a native build's tests hold against the
// library's.
std::string TableToSimplifiedScript(std::string_view utf8);

}  // namespace quillo::text
