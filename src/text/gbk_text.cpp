#include "text/gbk_text.h"

#include <algorithm>
#include <cstring>

#include "text/gbk_codec.h"

namespace quillo::text {
namespace {

using Converter = detail::GbkCodec;

Converter& ToGbk() {
    thread_local Converter converter(Converter::Direction::Utf8ToGbk);
    return converter;
}

Converter& ToUtf8() {
    thread_local Converter converter(Converter::Direction::GbkToUtf8);
    return converter;
}

Converter& Gb18030ToUtf8Converter() {
    thread_local Converter converter(Converter::Direction::Gb18030ToUtf8);
    return converter;
}

Converter& Utf8ToGb18030Converter() {
    thread_local Converter converter(Converter::Direction::Utf8ToGb18030);
    return converter;
}

// How many bytes of the UTF-8 sequence at s[0..n) are well formed: the whole
// sequence's length when it is complete, else how far its start is valid
// (0 when s[0] cannot start a sequence). `length` receives the length the
// lead byte announces.
std::size_t Utf8ValidPrefix(const unsigned char* s, std::size_t n, std::size_t& length) {
    const unsigned char b = s[0];
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    if (b < 0x80) {
        length = 1;
        return 1;
    } else if (b >= 0xC2 && b <= 0xDF) {
        length = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        length = 3;
        if (b == 0xE0) lo = 0xA0;  // no overlong forms
        if (b == 0xED) hi = 0x9F;  // no surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
        length = 4;
        if (b == 0xF0) lo = 0x90;
        if (b == 0xF4) hi = 0x8F;  // nothing past U+10FFFF
    } else {
        length = 0;
        return 0;
    }
    std::size_t i = 1;
    while (i < length && i < n) {
        const unsigned char c = s[i];
        const bool ok = i == 1 ? (c >= lo && c <= hi) : (c >= 0x80 && c <= 0xBF);
        if (!ok) break;
        ++i;
    }
    return i;
}

// Length of the well-formed UTF-8 sequence at s[0..n), or 0 when it is not one.
std::size_t Utf8SequenceLength(const unsigned char* s, std::size_t n) {
    std::size_t length = 0;
    const std::size_t valid = Utf8ValidPrefix(s, n, length);
    return valid == length ? length : 0;
}

// Bytes to skip for the maximal ill-formed subpart at s (at least 1): a
// valid lead byte with the start of its sequence, cut off early, counts once.
std::size_t Utf8InvalidLength(const unsigned char* s, std::size_t n) {
    std::size_t length = 0;
    return std::max<std::size_t>(Utf8ValidPrefix(s, n, length), 1);
}

bool IsLead(unsigned char b) { return b >= 0x81 && b <= 0xFE; }
bool IsTrail(unsigned char b) { return b >= 0x40 && b <= 0xFE && b != 0x7F; }

// The UTF-8 of every two-byte GBK character, asked of the codec once: a route of
// hundreds of characters then costs table look-ups instead of codec calls
// (the hot loop of an export). A pair the codec refuses has no entry.
class PairTable {
public:
    PairTable() {
        Converter conv(Converter::Direction::GbkToUtf8);
        if (!conv.ok()) return;
        for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
            for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
                if (trail == 0x7F) continue;
                const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
                const char* in = pair;
                std::size_t inLeft = 2;
                std::string out;
                if (!conv.Convert(in, inLeft, out) || out.empty() || out.size() > 3) continue;
                Entry& entry = entries_[Index(static_cast<unsigned char>(lead),
                                              static_cast<unsigned char>(trail))];
                std::memcpy(entry.bytes, out.data(), out.size());
                entry.length = static_cast<unsigned char>(out.size());
            }
        }
    }

    // Appends the UTF-8 of a run of two-byte characters; false (appending
    // nothing) when the run holds anything else.
    bool Append(const char* run, std::size_t length, std::string& out) const {
        if (length % 2 != 0) return false;
        const std::size_t start = out.size();
        for (std::size_t i = 0; i < length; i += 2) {
            const auto lead = static_cast<unsigned char>(run[i]);
            const auto trail = static_cast<unsigned char>(run[i + 1]);
            if (!IsLead(lead) || !IsTrail(trail) || entries_[Index(lead, trail)].length == 0) {
                out.resize(start);
                return false;
            }
            const Entry& entry = entries_[Index(lead, trail)];
            out.append(entry.bytes, entry.length);
        }
        return true;
    }

private:
    struct Entry {
        char bytes[3] = {};
        unsigned char length = 0;
    };
    static std::size_t Index(unsigned char lead, unsigned char trail) {
        return static_cast<std::size_t>(lead - 0x81) * 0xBF + (trail - 0x40);
    }
    Entry entries_[0x7E * 0xBF];
};

const PairTable& Pairs() {
    static const PairTable table;
    return table;
}

}  // namespace

std::string Utf8ToGbk(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
    const std::size_t n = utf8.size();
    Converter& conv = ToGbk();
    std::size_t i = 0;
    while (i < n) {
        // ASCII runs need no converter.
        if (s[i] < 0x80) {
            if (s[i] == 0) return out;
            out.push_back(static_cast<char>(s[i]));
            ++i;
            continue;
        }
        // A run of well-formed multi-byte characters goes through the codec.
        std::size_t runEnd = i;
        while (runEnd < n && s[runEnd] >= 0x80) {
            const std::size_t len = Utf8SequenceLength(s + runEnd, n - runEnd);
            if (len == 0) break;
            runEnd += len;
        }
        if (runEnd == i) {
            out.push_back('?');
            i += Utf8InvalidLength(s + i, n - i);
            continue;
        }
        const char* in = utf8.data() + i;
        std::size_t inLeft = runEnd - i;
        while (inLeft > 0) {
            if (conv.ok() && conv.Convert(in, inLeft, out)) break;
            // Not in GBK: one '?' per UTF-16 unit.
            const auto* c = reinterpret_cast<const unsigned char*>(in);
            const std::size_t len = Utf8SequenceLength(c, inLeft);
            const std::size_t skip = len == 0 ? 1 : len;
            out.append(skip == 4 ? "??" : "?");
            in += skip;
            inLeft -= skip;
        }
        i = runEnd;
    }
    return out;
}

bool IsValidUtf8(std::string_view bytes) {
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t len = Utf8SequenceLength(s + i, bytes.size() - i);
        if (len == 0) return false;
        i += len;
    }
    return true;
}

std::string GbkToUtf8(std::string_view gbk) {
    static constexpr char kReplacement[] = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(gbk.size() * 3 / 2);
    Converter& conv = ToUtf8();
    const char* in = gbk.data();
    std::size_t inLeft = gbk.size();
    while (inLeft > 0) {
        const auto b = static_cast<unsigned char>(*in);
        if (b < 0x80) {
            out.push_back(*in);
            ++in;
            --inLeft;
            continue;
        }
        // A character beyond GBK, in the four bytes GB18030 gives it (a
        // digit after a lead byte: never GBK).
        if (inLeft >= 4 && in[1] >= '0' && in[1] <= '9' &&
            IsFourByteCharacter(std::string_view(in, inLeft), 0)) {
            const char* four = in;
            std::size_t fourLeft = 4;
            Converter& wide = Gb18030ToUtf8Converter();
            if (!wide.ok() || !wide.Convert(four, fourLeft, out)) out.append(kReplacement);
            in += 4;
            inLeft -= 4;
            continue;
        }
        // Convert the run up to the next ASCII byte that is not a trail byte
        // (or the next four-byte character).
        std::size_t runLen = 0;
        while (runLen < inLeft) {
            const auto c = static_cast<unsigned char>(in[runLen]);
            if (c < 0x80) break;
            if (runLen + 1 < inLeft && in[runLen + 1] >= '0' && in[runLen + 1] <= '9' &&
                IsFourByteCharacter(std::string_view(in, inLeft), runLen)) {
                break;
            }
            runLen += (IsLead(c) && runLen + 1 < inLeft) ? 2 : 1;
        }
        const char* runIn = in;
        std::size_t runLeft = runLen;
        // GBK has no shift state: a run of well-formed pairs converts pair by
        // pair exactly as the codec converts it whole.
        if (Pairs().Append(runIn, runLeft, out)) runLeft = 0;
        while (runLeft > 0) {
            if (conv.ok() && conv.Convert(runIn, runLeft, out)) break;
            const auto c = static_cast<unsigned char>(*runIn);
            std::size_t skip = 1;
            if (IsLead(c) && runLeft >= 2 && IsTrail(static_cast<unsigned char>(runIn[1]))) skip = 2;
            out.append(kReplacement);
            runIn += skip;
            runLeft -= skip;
        }
        in += runLen;
        inLeft -= runLen;
    }
    return out;
}

bool IsFourByteCharacter(std::string_view text, std::size_t pos) {
    if (pos + 4 > text.size()) return false;
    const auto at = [&](std::size_t i) { return static_cast<unsigned char>(text[pos + i]); };
    return at(0) >= 0x81 && at(0) <= 0xFE && at(1) >= 0x30 && at(1) <= 0x39 && at(2) >= 0x81 &&
           at(2) <= 0xFE && at(3) >= 0x30 && at(3) <= 0x39;
}

std::size_t CharLength(std::string_view text, std::size_t pos) {
    const auto b = static_cast<unsigned char>(text[pos]);
    if (b < 0x80) return 1;
    if (IsFourByteCharacter(text, pos)) return 4;
    return pos + 1 < text.size() ? 2 : 1;
}

std::string Utf8ToGb18030(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
    const std::size_t n = utf8.size();
    Converter& conv = Utf8ToGb18030Converter();
    std::size_t i = 0;
    while (i < n) {
        if (s[i] < 0x80) {
            if (s[i] == 0) return out;
            out.push_back(static_cast<char>(s[i]));
            ++i;
            continue;
        }
        const std::size_t length = Utf8SequenceLength(s + i, n - i);
        if (length == 0) {
            out.push_back('?');
            i += Utf8InvalidLength(s + i, n - i);
            continue;
        }
        // A character GBK holds keeps its GBK bytes (GB18030 moved a few of
        // them to four bytes); only the others take GB18030's.
        const char* in = utf8.data() + i;
        std::size_t inLeft = length;
        const std::size_t before = out.size();
        Converter& gbk = ToGbk();
        if (!gbk.ok() || !gbk.Convert(in, inLeft, out)) {
            out.resize(before);
            in = utf8.data() + i;
            inLeft = length;
            if (!conv.ok() || !conv.Convert(in, inLeft, out)) {
                out.resize(before);
                out.push_back('?');
            }
        }
        i += length;
    }
    return out;
}

std::string Gb18030ToGbk(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (IsFourByteCharacter(text, i)) {
            // One '?' per UTF-16 unit, as a conversion to GBK gives: the
            // four-byte forms from 0x90 on lie beyond the BMP.
            out += static_cast<unsigned char>(text[i]) >= 0x90 ? "??" : "?";
            i += 4;
            continue;
        }
        out += text[i];
        ++i;
    }
    return out;
}

bool HasFourByteCharacter(std::string_view text) {
    const std::size_t n = text.size();
    for (std::size_t i = 0; i + 3 < n; ++i) {
        if (static_cast<unsigned char>(text[i]) < 0x81) continue;
        const char next = text[i + 1];
        if (next >= '0' && next <= '9') {
            if (IsFourByteCharacter(text, i)) return true;
        } else {
            ++i;  // a GBK pair
        }
    }
    return false;
}

namespace {
bool IsSpaceAt(std::string_view text, std::size_t pos, std::size_t len) {
    if (len == 1) return text[pos] == ' ';
    return static_cast<unsigned char>(text[pos]) == 0xA1 &&
           static_cast<unsigned char>(text[pos + 1]) == 0xA1;
}
}  // namespace

std::string RemoveSpaces(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t len = CharLength(text, i);
        const bool cutLead = len == 1 && static_cast<unsigned char>(text[i]) >= 0x80;
        if (!cutLead && !IsSpaceAt(text, i, len)) out.append(text.substr(i, len));
        i += len;
    }
    return out;
}

std::string TrimSpaces(std::string_view text) {
    // Walks the whole text: a trail byte may look like a space.
    std::size_t begin = std::string_view::npos;
    std::size_t end = 0;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t len = CharLength(text, i);
        if (!IsSpaceAt(text, i, len)) {
            if (begin == std::string_view::npos) begin = i;
            end = i + len;
        }
        i += len;
    }
    if (begin == std::string_view::npos) return {};
    return std::string(text.substr(begin, end - begin));
}

std::size_t Find(std::string_view text, std::string_view keyword, std::size_t from) {
    if (keyword.empty()) return text.empty() ? std::string_view::npos : from;
    for (std::size_t i = from; i < text.size(); i += CharLength(text, i)) {
        if (text.size() - i < keyword.size()) break;
        if (std::memcmp(text.data() + i, keyword.data(), keyword.size()) == 0) return i;
    }
    return std::string_view::npos;
}

bool Contains(std::string_view text, std::string_view keyword) {
    if (text.empty()) return false;
    return Find(text, keyword) != std::string_view::npos;
}

std::vector<std::string> Split(std::string_view text, std::string_view separator) {
    std::vector<std::string> parts;
    if (text.empty()) return parts;
    if (separator.empty()) {
        parts.emplace_back(text);
        return parts;
    }
    std::size_t start = 0;
    while (true) {
        const std::size_t at = Find(text, separator, start);
        if (at == std::string_view::npos) {
            if (start < text.size()) parts.emplace_back(text.substr(start));
            break;
        }
        parts.emplace_back(text.substr(start, at - start));
        start = at + separator.size();
    }
    return parts;
}

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
    if (from.empty()) return std::string(text);
    std::string out;
    out.reserve(text.size());
    std::size_t start = 0;
    while (true) {
        const std::size_t at = Find(text, from, start);
        if (at == std::string_view::npos) break;
        out.append(text.substr(start, at - start));
        out.append(to);
        start = at + from.size();
    }
    out.append(text.substr(start));
    return out;
}

}  // namespace quillo::text
