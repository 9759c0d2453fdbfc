#include "engine/json/json_document.h"

#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>

#include <nlohmann/json.hpp>

#include "text/gbk_text.h"

namespace quillo::engine {
namespace {

using Json = nlohmann::ordered_json;

// True when arrays and objects in `utf8` nest deeper than kMaxDepth. The
// parser itself is iterative, but copying, comparing and writing a value
// recurse once per level, so a value that deep is never built. Brackets
// inside strings do not count. On a text that is valid JSON up to some point
// this count is exact up to that point, so the parser never builds more
// levels than counted here.
bool NestsTooDeep(std::string_view utf8) {
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        if (inString) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        switch (c) {
        case '"':
            inString = true;
            break;
        case '[':
        case '{':
            if (++depth > JsonDocument::kMaxDepth) return true;
            break;
        case ']':
        case '}':
            if (depth > 0) --depth;
            break;
        default:
            break;
        }
    }
    return false;
}

bool IsNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c == '_';
}

// Walks `path` from `root`. Returns nullptr for nothing: a malformed path, a
// missing member, an index past the end, or a step applied to a value of the
// wrong kind.
const Json* Resolve(const Json& root, std::string_view path, bool leadingIndex) {
    const Json* value = &root;
    std::size_t i = 0;
    const std::size_t n = path.size();

    // Applies every "[n]" at i; false when one is malformed.
    const auto indexes = [&]() {
        while (i < n && path[i] == '[') {
            ++i;
            const std::size_t digitsStart = i;
            std::size_t index = 0;
            bool tooLarge = false;
            while (i < n && path[i] >= '0' && path[i] <= '9') {
                if (index > (SIZE_MAX - 9) / 10) tooLarge = true;
                if (!tooLarge) index = index * 10 + static_cast<std::size_t>(path[i] - '0');
                ++i;
            }
            if (i == digitsStart || i >= n || path[i] != ']') return false;
            ++i;
            if (value != nullptr && value->is_array() && !tooLarge && index < value->size()) {
                value = &(*value)[index];
            } else {
                value = nullptr;
            }
        }
        return true;
    };
    // Applies the member name at i; false when there is none.
    const auto member = [&]() {
        const std::size_t start = i;
        while (i < n && IsNameChar(path[i])) ++i;
        if (i == start) return false;
        if (value != nullptr && value->is_object()) {
            const auto found = value->find(std::string(path.substr(start, i - start)));
            value = found != value->end() ? &*found : nullptr;
        } else {
            value = nullptr;
        }
        return true;
    };

    if (n == 0) return nullptr;
    if (path[0] == '[') {
        if (!leadingIndex || !indexes()) return nullptr;
    } else if (!member() || !indexes()) {
        return nullptr;
    }
    while (i < n) {
        if (path[i] != '.') return nullptr;
        ++i;
        if (!member() || !indexes()) return nullptr;
    }
    return value;
}

std::size_t Utf8Length(unsigned char lead) {
    if (lead >= 0xF0) return 4;
    if (lead >= 0xE0) return 3;
    if (lead >= 0xC0) return 2;
    return 1;
}

char32_t DecodeUtf8(std::string_view ch) {
    const auto b = [&](std::size_t k) { return static_cast<char32_t>(static_cast<unsigned char>(ch[k])); };
    switch (ch.size()) {
    case 2:
        return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
    case 3:
        return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
    case 4:
        return ((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) |
               (b(3) & 0x3F);
    default:
        return 0xFFFD;
    }
}

void AppendUnicodeEscape(char32_t cp, std::string& out) {
    static constexpr char kHex[] = "0123456789abcdef";
    const auto unit = [&](char32_t u) {
        out += "\\u";
        for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kHex[(u >> shift) & 0xF]);
    };
    if (cp >= 0x10000) {
        cp -= 0x10000;
        unit(0xD800 + (cp >> 10));
        unit(0xDC00 + (cp & 0x3FF));
    } else {
        unit(cp);
    }
}

// Appends the GBK form of a run of non-ASCII UTF-8 characters. A character
// that GBK cannot hold, or that would come back from GBK as another one, is
// written as a \u escape instead; the run lies inside a JSON string, where
// that escape means the same character.
void AppendJsonRunAsGbk(std::string_view run, std::string& out) {
    std::string gbk = text::Utf8ToGbk(run);
    if (text::GbkToUtf8(gbk) == run) {
        out += gbk;
        return;
    }
    for (std::size_t i = 0; i < run.size();) {
        std::size_t len = Utf8Length(static_cast<unsigned char>(run[i]));
        if (len > run.size() - i) len = run.size() - i;
        const std::string_view ch = run.substr(i, len);
        gbk = text::Utf8ToGbk(ch);
        if (text::GbkToUtf8(gbk) == ch) {
            out += gbk;
        } else {
            AppendUnicodeEscape(DecodeUtf8(ch), out);
        }
        i += len;
    }
}

// GBK form of JSON text written by the parser library (valid UTF-8, no zero
// bytes, non-ASCII characters only inside strings) that reads back as the
// same value.
std::string JsonTextToGbk(std::string_view json) {
    std::string gbk = text::Utf8ToGbk(json);
    if (text::GbkToUtf8(gbk) == json) return gbk;
    gbk.clear();
    for (std::size_t i = 0; i < json.size();) {
        if (static_cast<unsigned char>(json[i]) < 0x80) {
            gbk.push_back(json[i]);
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < json.size() && static_cast<unsigned char>(json[end]) >= 0x80) ++end;
        AppendJsonRunAsGbk(json.substr(i, end - i), gbk);
        i = end;
    }
    return gbk;
}

std::string JsonText(const Json& value) {
    return JsonTextToGbk(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

std::string NumberText(const Json& value) {
    if (value.is_number_integer() && !value.is_number_unsigned()) {
        return std::to_string(value.get<std::int64_t>());
    }
    if (value.is_number_unsigned()) return std::to_string(value.get<std::uint64_t>());
    // A whole number prints without a decimal point as long as a double holds
    // it exactly; beyond that, and for fractions, the library's shortest form
    // that reads back as the same double ("1.5", "1e+300").
    const double d = value.get<double>();
    if (std::isfinite(d) && std::trunc(d) == d && std::fabs(d) < 9007199254740992.0) {
        return std::to_string(static_cast<std::int64_t>(d));
    }
    return value.dump();
}

std::string ValueText(const Json& value, bool asJson) {
    if (asJson) return JsonText(value);
    switch (value.type()) {
    case Json::value_t::string:
        return text::Utf8ToGbk(value.get_ref<const std::string&>());
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
        return NumberText(value);
    case Json::value_t::boolean:
        return value.get<bool>() ? "true" : "false";
    case Json::value_t::object:
    case Json::value_t::array:
        return JsonText(value);
    default:
        return {};
    }
}

}  // namespace

struct JsonDocument::Impl {
    Json root = Json::object();
};

JsonDocument::JsonDocument() noexcept {
    try {
        impl_ = std::make_unique<Impl>();
    } catch (...) {
        // Without memory for a root the document answers every query empty.
    }
}

JsonDocument::~JsonDocument() = default;
JsonDocument::JsonDocument(JsonDocument&& other) noexcept = default;
JsonDocument& JsonDocument::operator=(JsonDocument&& other) noexcept = default;

bool JsonDocument::parse(std::string_view text) noexcept {
    if (!impl_) return false;
    impl_->root = nullptr;
    if (text.empty()) return false;
    try {
        const std::string utf8 = text::GbkToUtf8(text);
        // A raw zero byte is never JSON, but the parser library takes it for
        // the end of the text and would accept "[1]" followed by anything.
        if (utf8.find('\0') != std::string::npos || NestsTooDeep(utf8)) return false;
        Json value = Json::parse(utf8, nullptr, /*allow_exceptions=*/false,
                                 /*ignore_comments=*/false);
        if (value.is_discarded()) return false;
        impl_->root = std::move(value);
        return !impl_->root.is_null();
    } catch (...) {
        impl_->root = nullptr;
        return false;
    }
}

void JsonDocument::clear() noexcept {
    if (!impl_) return;
    try {
        impl_->root = Json::object();
    } catch (...) {
        impl_->root = nullptr;
    }
}

std::string JsonDocument::getText(std::string_view path, bool asJson) const noexcept {
    if (!impl_ || path.empty()) return {};
    try {
        const Json* value = Resolve(impl_->root, path, /*leadingIndex=*/true);
        return value != nullptr ? ValueText(*value, asJson) : std::string();
    } catch (...) {
        return {};
    }
}

int JsonDocument::count(std::string_view path) const noexcept {
    if (!impl_) return 0;
    try {
        const Json* value =
            path.empty() ? &impl_->root : Resolve(impl_->root, path, /*leadingIndex=*/false);
        if (value == nullptr || !(value->is_array() || value->is_object())) return 0;
        return value->size() > static_cast<std::size_t>(INT_MAX) ? INT_MAX
                                                                   : static_cast<int>(value->size());
    } catch (...) {
        return 0;
    }
}

std::string JsonDocument::getMemberText(int index, std::string_view path,
                                        bool asJson) const noexcept {
    if (!impl_ || index < 0) return {};
    try {
        const Json* value =
            path.empty() ? &impl_->root : Resolve(impl_->root, path, /*leadingIndex=*/false);
        if (value == nullptr || !value->is_array()) return {};
        const auto i = static_cast<std::size_t>(index);
        return i < value->size() ? ValueText((*value)[i], asJson) : std::string();
    } catch (...) {
        return {};
    }
}

JsonDocument::Kind JsonDocument::kind(std::string_view path) const noexcept {
    if (!impl_) return Kind::Nothing;
    try {
        const Json* value =
            path.empty() ? &impl_->root : Resolve(impl_->root, path, /*leadingIndex=*/true);
        if (value == nullptr) return Kind::Nothing;
        if (value->is_null()) return Kind::Null;
        if (value->is_boolean()) return Kind::Boolean;
        if (value->is_number()) return Kind::Number;
        if (value->is_string()) return Kind::String;
        if (value->is_array()) return Kind::Array;
        return Kind::Object;
    } catch (...) {
        return Kind::Nothing;
    }
}

}  // namespace quillo::engine
