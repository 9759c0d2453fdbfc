#include "interop/clipboard_table.h"

#include "engine/waybill_columns.h"
#include "text/gbk_text.h"

namespace quillo::interop {
namespace {

// One line per row whatever a record holds.
std::string OneLine(std::string_view gbk) {
    std::string utf8 = text::GbkToUtf8(gbk);
    for (char& c : utf8) {
        if (c == '\t' || c == '\r' || c == '\n') c = ' ';
    }
    return utf8;
}

void AppendEscaped(std::string& out, std::string_view utf8) {
    for (const char c : utf8) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
}

// A cell a spreadsheet keeps as the text it is: LibreOffice reads sdnum
// (language 2052, Simplified Chinese; format "@", text), Excel and WPS read
// mso-number-format.
constexpr std::string_view kTextCell = R"(<td sdnum="2052;0;@" style="mso-number-format:'\@'">)";

}  // namespace

const std::vector<std::string>& ResultColumnTitles() {
    static const std::vector<std::string> titles = {"运单号",   "快递公司", "最后扫描时间",
                                                    "最后记录", "最后状态", "备注"};
    return titles;
}

ClipboardTable FormatResultTable(const std::vector<std::vector<std::string>>& rows) {
    ClipboardTable table;
    table.html =
        "<html><head><meta http-equiv=\"content-type\" content=\"text/html; charset=utf-8\">"
        "</head><body><table>";
    for (std::size_t row = 0; row < rows.size(); ++row) {
        if (row > 0) table.text += '\n';
        table.html += "<tr>";
        for (std::size_t column = 0; column < rows[row].size(); ++column) {
            const std::string cell = OneLine(rows[row][column]);
            if (column > 0) table.text += '\t';
            table.text += cell;
            table.html += kTextCell;
            AppendEscaped(table.html, cell);
            table.html += "</td>";
        }
        table.html += "</tr>";
    }
    table.html += "</table></body></html>";
    return table;
}

std::string CustomerReply(const CustomerReplyRow& row) {
    const engine::TrackStatusTexts& statuses = engine::TrackStatus();
    const bool known = !row.status.empty() && row.status != statuses.queryFailed &&
                       row.carrier != statuses.queryFailed;
    std::string reply = "您的包裹（";
    if (known && !row.carrier.empty()) reply += OneLine(row.carrier) + " ";
    reply += OneLine(row.waybill) + "）目前：";
    if (!known) return reply + "暂时还查不到物流信息，请稍后再查。";
    reply += OneLine(row.status);
    if (!row.lastContent.empty()) reply += "，最新：" + OneLine(row.lastContent);
    if (!row.lastTime.empty()) reply += "，时间 " + OneLine(row.lastTime);
    const std::string_view courierMark = !row.courierPhone.empty() ? row.courierPhone : row.courierName;
    if (!courierMark.empty() && row.lastContent.find(courierMark) == std::string_view::npos) {
        reply += "，" + OneLine(row.courierRole) + OneLine(row.courierName);
        if (!row.courierPhone.empty()) reply += "，电话 " + OneLine(row.courierPhone);
    }
    return reply + "。";
}

}  // namespace quillo::interop
