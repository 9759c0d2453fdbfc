#include "interop/export_sheet.h"

#include "engine/waybill_columns.h"
#include "text/gbk_text.h"

namespace quillo::interop {

void AddDetailColumns(
    ExportSheet& sheet,
    std::function<const numbers::NumberDetails*(std::size_t row)> detailsOf) {
    bool any = false;
    for (std::size_t row = 0; row < sheet.rowCount && !any; ++row) {
        const numbers::NumberDetails* details = detailsOf(row);
        any = details != nullptr && (!details->recipient.empty() || !details->order_id.empty() ||
                                     !details->phone_tail.empty());
    }
    if (!any) return;
    const std::size_t first = sheet.headers.size();
    for (const char* title : {"收件人", "订单号", "电话后四位"}) sheet.headers.push_back(text::Gbk(title));
    sheet.cell = [cell = std::move(sheet.cell), detailsOf = std::move(detailsOf), first](
                     std::size_t row, std::size_t column) -> std::string_view {
        if (column < first) return cell(row, column);
        const numbers::NumberDetails* details = detailsOf(row);
        if (details == nullptr) return {};
        switch (column - first) {
            case 0:
                return details->recipient;
            case 1:
                return details->order_id;
            case 2:
                return details->phone_tail;
            default:
                return {};
        }
    };
}

std::string HeaderTitle(std::string_view title) {
    if (!title.empty() && title.back() == ')') {
        const std::size_t open = text::Find(title, "(");
        if (open != std::string_view::npos && open > 0) return std::string(title.substr(0, open));
    }
    return std::string(title);
}

std::string RouteWithLineBreaks(std::string_view route) {
    // One walk over the characters; the marker is compared only where a
    // character equals its first byte (long routes make this the hot loop of
    // an export).
    const std::string& marker = engine::RouteLineMarker();
    std::string lines;
    lines.reserve(route.size());
    std::size_t copied = 0;
    std::size_t i = 0;
    while (i < route.size()) {
        if (static_cast<unsigned char>(route[i]) >= 0x80) {
            i += 2;
        } else if (route[i] == marker[0] && route.compare(i, marker.size(), marker) == 0) {
            lines.append(route.substr(copied, i - copied));
            lines += '\n';
            i += marker.size();
            copied = i;
        } else {
            ++i;
        }
    }
    if (copied < route.size()) lines.append(route.substr(copied));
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
