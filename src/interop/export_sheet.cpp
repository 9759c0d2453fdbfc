#include "interop/export_sheet.h"

#include "engine/waybill_columns.h"
#include "text/gbk_text.h"

namespace quillo::interop {

std::string HeaderTitle(std::string_view title) {
    if (!title.empty() && title.back() == ')') {
        const std::size_t open = text::Find(title, "(");
        if (open != std::string_view::npos && open > 0) return std::string(title.substr(0, open));
    }
    return std::string(title);
}

std::string RouteWithLineBreaks(std::string_view route) {
    std::string lines = text::ReplaceAll(route, engine::RouteLineMarker(), "\n");
    while (!lines.empty() && lines.back() == '\n') lines.pop_back();
    return lines;
}

bool AllDigits(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

}  // namespace quillo::interop
