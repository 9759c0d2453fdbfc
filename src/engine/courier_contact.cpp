#include "engine/courier_contact.h"

#include <array>
#include <vector>

#include "engine/waybill_columns.h"
#include "text/gbk_text.h"

namespace quillo::engine {
namespace {

using text::Gbk;

// UTF-8 text as code points, and back; scan texts are short.
std::u32string Decode(std::string_view utf8) {
    std::u32string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        int length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        if (i + length > utf8.size()) break;
        char32_t point = length == 1 ? c : length == 2 ? c & 0x1F : length == 3 ? c & 0x0F : c & 0x07;
        for (int k = 1; k < length; ++k) point = (point << 6) | (utf8[i + k] & 0x3F);
        out += point;
        i += length;
    }
    return out;
}

std::string Encode(std::u32string_view points) {
    std::string out;
    for (const char32_t p : points) {
        if (p < 0x80) {
            out += static_cast<char>(p);
        } else if (p < 0x800) {
            out += static_cast<char>(0xC0 | (p >> 6));
            out += static_cast<char>(0x80 | (p & 0x3F));
        } else if (p < 0x10000) {
            out += static_cast<char>(0xE0 | (p >> 12));
            out += static_cast<char>(0x80 | ((p >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (p & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (p >> 18));
            out += static_cast<char>(0x80 | ((p >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((p >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (p & 0x3F));
        }
    }
    return out;
}

bool IsHan(char32_t c) { return c >= 0x4E00 && c <= 0x9FFF; }
bool IsDigit(char32_t c) { return c >= U'0' && c <= U'9'; }
bool IsLetter(char32_t c) { return (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z'); }

// Between the role word and the name.
bool IsLeadIn(char32_t c) {
    static const std::u32string kLeadIn = U" 　:：【[（(“\"'是为<《";
    return kLeadIn.find(c) != std::u32string::npos;
}

bool StartsWith(std::u32string_view text, std::u32string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// Words that follow a role word but are no name.
bool StartsWithNonName(std::u32string_view text) {
    static const std::array<std::u32string_view, 22> kWords = {
        U"正在", U"已", U"将", U"会", U"电话", U"手机", U"联系", U"派送", U"派件", U"配送",
        U"开始", U"出发", U"尽快", U"在", U"于", U"为您", U"给您", U"信息", U"姓名", U"号码",
        U"的", U"准备"};
    for (const std::u32string_view word : kWords) {
        if (StartsWith(text, word)) return true;
    }
    return false;
}

// A name right at `text`: 2 to 4 Han characters (a surname and 师傅, 先生 …
// included) or a run of Latin letters; the name ends at anything else.
std::u32string NameAt(std::u32string_view text) {
    if (StartsWithNonName(text)) return {};
    std::size_t length = 0;
    if (!text.empty() && IsHan(text[0])) {
        while (length < text.size() && length < 5 && IsHan(text[length])) {
            // A name runs into the next words of the text unless something
            // ends it; stop before the words that tell what happens next.
            if (length >= 2 && StartsWithNonName(text.substr(length))) break;
            ++length;
        }
        if (length < 2 || length > 4) return {};
    } else {
        while (length < text.size() && length < 20 && (IsLetter(text[length]) || text[length] == U' ')) {
            ++length;
        }
        while (length > 0 && text[length - 1] == U' ') --length;
        if (length < 2) return {};
    }
    return std::u32string(text.substr(0, length));
}

// A phone somewhere in `text`: a mobile (11 digits from 1, the middle four
// maybe masked with *), or a landline with its area code (0xx-xxxxxxxx).
std::u32string PhoneIn(std::u32string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i > 0 && IsDigit(text[i - 1])) continue;
        if (text[i] == U'1' && i + 11 <= text.size()) {
            bool mobile = true;
            for (std::size_t k = 1; k < 11 && mobile; ++k) {
                const char32_t c = text[i + k];
                mobile = IsDigit(c) || (k >= 3 && k <= 6 && c == U'*');
            }
            if (mobile && (i + 11 == text.size() || !IsDigit(text[i + 11]))) {
                return std::u32string(text.substr(i, 11));
            }
        }
        if (text[i] == U'0') {
            std::size_t end = i;
            int digits = 0;
            bool dash = false;
            while (end < text.size() && (IsDigit(text[end]) || (text[end] == U'-' && !dash))) {
                if (text[end] == U'-') {
                    dash = true;
                } else {
                    ++digits;
                }
                ++end;
            }
            if (dash && digits >= 10 && digits <= 12 && text[end - 1] != U'-') {
                return std::u32string(text.substr(i, end - i));
            }
        }
    }
    return {};
}

const std::array<std::u32string_view, 5> kRoles = {U"派件员", U"快递员", U"配送员", U"派送员",
                                                   U"投递员"};

}  // namespace

std::optional<CourierContact> CourierIn(std::string_view scanText) {
    const std::u32string text = Decode(text::GbkToUtf8(scanText));
    for (std::size_t at = 0; at < text.size(); ++at) {
        for (const std::u32string_view role : kRoles) {
            if (!StartsWith(std::u32string_view(text).substr(at), role)) continue;
            std::size_t from = at + role.size();
            while (from < text.size() && IsLeadIn(text[from])) ++from;
            const std::u32string name = NameAt(std::u32string_view(text).substr(from));
            // The phone belongs to this courier when it comes before the next
            // role word, within the same few dozen characters.
            std::size_t end = std::min(text.size(), from + name.size() + 40);
            for (const std::u32string_view other : kRoles) {
                const std::size_t next = text.find(other, from);
                if (next != std::u32string::npos) end = std::min(end, next);
            }
            const std::u32string phone =
                PhoneIn(std::u32string_view(text).substr(from, end - from));
            if (name.empty() && phone.empty()) continue;
            return CourierContact{Gbk(Encode(role)), Gbk(Encode(name)), Gbk(Encode(phone))};
        }
    }
    return std::nullopt;
}

std::optional<CourierContact> CourierOfRoute(std::string_view routeText) {
    for (const std::string& record : text::Split(routeText, RouteLineMarker())) {
        if (auto courier = CourierIn(record)) return courier;
    }
    return std::nullopt;
}

std::string CourierLine(const CourierContact& courier) {
    std::string line = courier.role;
    if (!courier.name.empty()) line += " " + courier.name;
    if (!courier.phone.empty()) line += " " + courier.phone;
    return line;
}

}  // namespace quillo::engine
