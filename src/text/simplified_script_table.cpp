// OpenCC's conversion over the generated tables, step for step as the
// library does it: the text is cut into segments by the longest phrase at
// each place (characters that start no phrase stay together in one
// segment); then each step of the chain rewrites each segment, taking at
// each place the longest key of the first dictionary of its group that has
// one, and its first value.
#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "text/script_tables.h"
#include "text/simplified_script.h"

namespace quillo::text {
namespace {

std::size_t Utf8Length(unsigned char lead) {
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    return 1;
}

class Dictionary {
public:
    explicit Dictionary(std::string_view text) {
        std::size_t start = 0;
        while (start < text.size()) {
            std::size_t end = text.find('\n', start);
            if (end == std::string_view::npos) end = text.size();
            const std::string_view line = text.substr(start, end - start);
            start = end + 1;
            const std::size_t tab = line.find('\t');
            if (tab == std::string_view::npos || tab == 0) continue;
            const std::string_view values = line.substr(tab + 1);
            const std::string_view first = values.substr(0, values.find(' '));
            entries_.emplace(std::string(line.substr(0, tab)), std::string(first));
            maxKeyBytes_ = std::max(maxKeyBytes_, tab);
        }
    }

    // The value of the longest key that `text` starts with, and its length.
    const std::string* MatchPrefix(std::string_view text, std::size_t& keyBytes) const {
        std::vector<std::size_t> boundaries;
        for (std::size_t at = 0; at < text.size();) {
            at += Utf8Length(static_cast<unsigned char>(text[at]));
            if (at > text.size() || at > maxKeyBytes_) break;
            boundaries.push_back(at);
        }
        for (auto it = boundaries.rbegin(); it != boundaries.rend(); ++it) {
            const auto found = entries_.find(std::string(text.substr(0, *it)));
            if (found != entries_.end()) {
                keyBytes = *it;
                return &found->second;
            }
        }
        return nullptr;
    }

private:
    std::unordered_map<std::string, std::string> entries_;
    std::size_t maxKeyBytes_ = 0;
};

using Group = std::vector<const Dictionary*>;

const std::string* MatchPrefix(const Group& group, std::string_view text, std::size_t& keyBytes) {
    for (const Dictionary* dictionary : group) {
        if (const std::string* value = dictionary->MatchPrefix(text, keyBytes)) return value;
    }
    return nullptr;
}

struct Tables {
    Dictionary twPhrases{script_tables::kTwVariantPhrases};
    Dictionary tw{script_tables::kTwVariants};
    Dictionary hkPhrases{script_tables::kHkVariantPhrases};
    Dictionary hk{script_tables::kHkVariants};
    Dictionary phrases{script_tables::kPhrases};
    Dictionary characters{script_tables::kCharacters};
    std::vector<Group> chain{{&twPhrases, &tw}, {&hkPhrases, &hk}, {&phrases, &characters}};
};

const Tables& TheTables() {
    static const Tables tables;
    return tables;
}

std::vector<std::string> Segments(const Dictionary& phrases, std::string_view text) {
    std::vector<std::string> segments;
    std::string pending;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t keyBytes = 0;
        if (phrases.MatchPrefix(text.substr(at), keyBytes) != nullptr) {
            if (!pending.empty()) segments.push_back(std::move(pending));
            pending.clear();
            segments.emplace_back(text.substr(at, keyBytes));
            at += keyBytes;
        } else {
            const std::size_t length =
                std::min(Utf8Length(static_cast<unsigned char>(text[at])), text.size() - at);
            pending.append(text.substr(at, length));
            at += length;
        }
    }
    if (!pending.empty()) segments.push_back(std::move(pending));
    return segments;
}

std::string Convert(const Group& group, std::string_view segment) {
    std::string out;
    for (std::size_t at = 0; at < segment.size();) {
        std::size_t keyBytes = 0;
        if (const std::string* value = MatchPrefix(group, segment.substr(at), keyBytes)) {
            out += *value;
            at += keyBytes;
        } else {
            const std::size_t length =
                std::min(Utf8Length(static_cast<unsigned char>(segment[at])), segment.size() - at);
            out.append(segment.substr(at, length));
            at += length;
        }
    }
    return out;
}

}  // namespace

std::string TableToSimplifiedScript(std::string_view utf8) {
    // OpenCC reads a text up to its first zero byte.
    utf8 = utf8.substr(0, utf8.find('\0'));
    const Tables& tables = TheTables();
    std::vector<std::string> segments = Segments(tables.phrases, utf8);
    for (const Group& group : tables.chain) {
        for (std::string& segment : segments) segment = Convert(group, segment);
    }
    std::string out;
    for (const std::string& segment : segments) out += segment;
    return out;
}

}  // namespace quillo::text
