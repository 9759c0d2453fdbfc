// The lines of the recognition's data files (data/extended_status_rules.txt,
// data/scan_grammar.txt): one entry a line, '#' starts a comment line, fields
// are separated by spaces or TABs; CR LF and LF line ends both read.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quillo::engine::table_text {

inline std::vector<std::string> Fields(std::string_view text) {
    std::vector<std::string> fields;
    std::size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
        std::size_t end = at;
        while (end < text.size() && text[end] != ' ' && text[end] != '\t') ++end;
        if (end > at) fields.emplace_back(text.substr(at, end - at));
        at = end;
    }
    return fields;
}

// Calls visit(line) for every line that is neither empty nor a comment.
template <typename Visit>
void EachLine(std::string_view text, Visit visit) {
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line[0] == '#') continue;
        visit(line);
    }
}

}  // namespace quillo::engine::table_text
