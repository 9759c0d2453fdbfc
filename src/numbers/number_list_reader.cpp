#include "numbers/number_list_reader.h"

#include <algorithm>

#include "text/gbk_text.h"

namespace quillo::numbers {

namespace {
constexpr std::string_view kCrLf = "\r\n";
}  // namespace

NumberListReader::NumberListReader(std::string_view bytes) : text_(bytes) {}

std::size_t NumberListReader::MaxRowsLeft() const {
    std::size_t lineEnds = 0;
    for (std::size_t i = position_; i < text_.size(); ++i) {
        if (text_[i] == '\n' || text_[i] == '\r') ++lineEnds;
    }
    return lineEnds + 1;
}

bool NumberListReader::ReadLine(NumberRow& row) {
    // The line ends at the first CR or LF, CR LF counting as one line end.
    // Neither byte can be the second byte of a GBK character: one after a
    // lead byte ends a cut character and the line with it.
    std::size_t end = text_.find_first_of("\r\n", position_);
    if (end == std::string_view::npos) end = text_.size();
    std::string_view line = text_.substr(position_, end - position_);
    position_ = end;
    if (position_ < text_.size()) {
        position_ += text_.compare(position_, kCrLf.size(), kCrLf) == 0 ? kCrLf.size() : 1;
    }
    ++lineNumber_;
    lastLineChanged_ = false;
    if (line.empty()) return false;
    // The number ends at the first "&" that starts a character; the remark
    // is all the rest, "&" included, so a remark holding "&" reads back as
    // it was saved.
    std::size_t separator = 0;
    while (separator < line.size() && line[separator] != '&') {
        separator += text::CharLength(line, separator);
    }
    separator = std::min(separator, line.size());
    row.first.assign(line.substr(0, separator));
    row.second.assign(separator < line.size() ? line.substr(separator + 1) : std::string_view());
    // A text holds no zero byte: each becomes "?", so the line keeps its
    // length and its place, and the caller can say it was changed.
    for (std::string* field : {&row.first, &row.second}) {
        for (char& c : *field) {
            if (c == '\0') {
                c = '?';
                lastLineChanged_ = true;
            }
        }
    }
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

}  // namespace quillo::numbers
