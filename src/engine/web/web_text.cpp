#include "engine/web/web_text.h"

#include "text/gbk_text.h"

namespace quillo::engine::web_text {
namespace {

char LowerByte(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::string AsciiLower(std::string_view text) {
    std::string out(text);
    for (std::size_t i = 0; i < out.size();) {
        const std::size_t len = text::CharLength(out, i);
        if (len == 1) out[i] = LowerByte(out[i]);
        i += len;
    }
    return out;
}

std::size_t FindIgnoreCase(std::string_view text, std::string_view keyword, std::size_t from) {
    if (keyword.size() > text.size()) return std::string_view::npos;
    for (std::size_t i = from; i + keyword.size() <= text.size(); i += text::CharLength(text, i)) {
        bool same = true;
        for (std::size_t k = 0; k < keyword.size() && same; ++k) {
            same = LowerByte(text[i + k]) == LowerByte(keyword[k]);
        }
        if (same) return i;
    }
    return std::string_view::npos;
}

}  // namespace quillo::engine::web_text
