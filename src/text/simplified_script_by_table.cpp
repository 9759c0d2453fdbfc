// A cross build has no libopencc: it converts with the tables generated from
// OpenCC's data.
#include "text/gbk_text.h"
#include "text/simplified_script.h"

namespace quillo::text {

std::string ToSimplifiedScript(std::string_view utf8) { return TableToSimplifiedScript(utf8); }

std::string ToSimplifiedScriptGbk(std::string_view gbk) {
    return Utf8ToGbk(ToSimplifiedScript(GbkToUtf8(gbk)));
}

}  // namespace quillo::text
