#include "query_window/number_list_reader.h"

#include "text/gbk_text.h"

namespace quillo::ui {

namespace {
constexpr std::string_view kCrLf = "\r\n";
}  // namespace

NumberListReader::NumberListReader(std::string_view bytes)
    : text_(bytes.substr(0, bytes.find('\0'))) {}

bool NumberListReader::ReadLine(NumberRow& row) {
    const std::size_t end = text::Find(text_, kCrLf, position_);
    const std::string_view line =
        text_.substr(position_, end == std::string_view::npos ? std::string_view::npos
                                                               : end - position_);
    position_ = end == std::string_view::npos ? text_.size() : end + kCrLf.size();
    if (line.empty()) return false;
    std::vector<std::string> fields = text::Split(line, "&");
    row.second = fields.size() == 2 ? std::move(fields[1]) : std::string();
    row.first = fields.empty() ? std::string() : std::move(fields[0]);
    return true;
}

std::vector<NumberRow> ParseNumberList(std::string_view bytes) {
    std::vector<NumberRow> rows;
    NumberListReader reader(bytes);
    NumberRow row;
    while (!reader.AtEnd()) {
        if (reader.ReadLine(row)) rows.push_back(std::move(row));
    }
    return rows;
}

void AppendNumberLine(std::string& out, std::string_view number, std::string_view remark) {
    out.append(number);
    out.push_back('&');
    out.append(remark);
    out.append(kCrLf);
}

std::string FormatNumberList(const std::vector<NumberRow>& rows) {
    std::size_t size = 0;
    for (const NumberRow& row : rows) size += row.first.size() + row.second.size() + 3;
    std::string out;
    out.reserve(size);
    for (const NumberRow& row : rows) AppendNumberLine(out, row.first, row.second);
    return out;
}

}  // namespace quillo::ui
