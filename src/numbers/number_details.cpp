#include "numbers/number_details.h"

#include <charconv>
#include <vector>

#include "text/gbk_text.h"

namespace quillo::numbers {

namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kHeaderName = "Quillo number details";

bool IsBreaking(char c) { return c == '\t' || c == '\r' || c == '\n' || c == '\0'; }

// Cuts `text` to at most `limit` bytes without splitting a GBK character.
void CutAtCharacter(std::string& text, std::size_t limit) {
    if (text.size() <= limit) return;
    std::size_t end = 0;
    while (end < text.size()) {
        const std::size_t next = end + text::CharLength(text, end);
        if (next > limit) break;
        end = next;
    }
    text.resize(end);
}

void AppendField(std::string& out, std::string_view value) {
    out.push_back('\t');
    out.append(CleanDetailValue(value));
}

// A text field: cleaned and cut as GBK, written as UTF-8 (TAB, CR, LF and NUL
// are the same bytes in both and gone by then).
void AppendTextField(std::string& out, std::string_view value) {
    out.push_back('\t');
    out.append(text::GbkToUtf8(CleanDetailValue(value)));
}

// The fields of one line, cut at TAB. TAB (0x09) is never the second byte of
// a GBK character, so the bytes can be cut as they are.
std::vector<std::string_view> Fields(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    while (true) {
        const std::size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string_view::npos ? tab : tab - start));
        if (tab == std::string_view::npos) break;
        start = tab + 1;
    }
    return fields;
}

}  // namespace

std::string DescribeDetails(const NumberDetails& details) {
    std::string out;
    const auto line = [&out](const char* title, const std::string& value) {
        if (value.empty()) return;
        if (!out.empty()) out += '\n';
        out += text::Gbk(title) + value;
    };
    line("收件人：", details.recipient);
    line("订单号：", details.order_id);
    line("电话尾号：", details.phone_tail);
    line("回访：", details.follow_up);
    return out;
}

std::string PhoneTail(std::string_view phone) {
    std::string tail;
    for (std::size_t i = phone.size(); i > 0 && tail.size() < 4; --i) {
        const char c = phone[i - 1];
        if (c >= '0' && c <= '9') tail.insert(tail.begin(), c);
    }
    return tail.size() == 4 ? tail : std::string();
}

std::string CleanDetailValue(std::string_view value) {
    std::string clean(value);
    for (char& c : clean) {
        if (IsBreaking(c)) c = ' ';
    }
    clean = text::TrimSpaces(clean);
    CutAtCharacter(clean, kMaxDetailBytes);
    // The cut may end the value on a space, which a second reading would
    // take off: the value would no longer be the key it was stored under.
    return text::TrimSpaces(clean);
}

bool MergeDetails(NumberDetails& into, const NumberDetails& from) {
    bool changed = false;
    const auto take = [&changed](std::string& to, const std::string& value) {
        if (!value.empty() && to != value) {
            to = value;
            changed = true;
        }
    };
    take(into.carrier, from.carrier);
    take(into.phone_tail, from.phone_tail);
    take(into.recipient, from.recipient);
    take(into.order_id, from.order_id);
    take(into.entered_at, from.entered_at);
    take(into.handling, from.handling);
    take(into.follow_up, from.follow_up);
    take(into.handled_as, from.handled_as);
    return changed;
}

std::string FormatNumberDetails(const NumberDetailsMap& details) {
    std::string out(kDetailsFileHeader);
    out.append(kCrLf);
    for (const auto& [number, fields] : details) {
        if (fields.Empty()) continue;
        const std::string cleanNumber = CleanDetailValue(number);
        if (cleanNumber.empty()) continue;
        out.append(cleanNumber);
        AppendTextField(out, fields.carrier);
        // Only ever the tail, whatever a caller put here.
        AppendField(out, PhoneTail(fields.phone_tail));
        AppendTextField(out, fields.recipient);
        AppendTextField(out, fields.order_id);
        // The later fields only when one of them is there.
        if (!fields.entered_at.empty() || !fields.handling.empty() || !fields.follow_up.empty() ||
            !fields.handled_as.empty()) {
            AppendField(out, fields.entered_at);
            AppendField(out, fields.handling);
            AppendField(out, fields.follow_up);
            AppendField(out, fields.handled_as);
        }
        out.append(kCrLf);
    }
    return out;
}

ParsedNumberDetails ParseNumberDetails(std::string_view bytes) {
    ParsedNumberDetails parsed;
    if (bytes.empty()) return parsed;
    std::size_t position = 0;
    bool first = true;
    while (position < bytes.size()) {
        std::size_t end = bytes.find_first_of("\r\n", position);
        if (end == std::string_view::npos) end = bytes.size();
        const std::string_view line = bytes.substr(position, end - position);
        position = end;
        if (position < bytes.size()) {
            position += bytes.compare(position, kCrLf.size(), kCrLf) == 0 ? kCrLf.size() : 1;
        }
        if (first) {
            first = false;
            const std::vector<std::string_view> header = Fields(line);
            int version = 0;
            if (header.size() < 2 || header[0] != kHeaderName) {
                parsed.recognised = false;
                return parsed;
            }
            const auto [end, error] = std::from_chars(
                header[1].data(), header[1].data() + header[1].size(), version);
            if (error != std::errc() || end != header[1].data() + header[1].size() ||
                version < 1) {
                parsed.recognised = false;
                return parsed;
            }
            parsed.version = version;
            continue;
        }
        const std::vector<std::string_view> fields = Fields(line);
        std::string number = CleanDetailValue(fields[0]);
        if (number.empty()) continue;
        NumberDetails details;
        // From version 2 on the texts are UTF-8 (held as GBK, with what GBK
        // lacks in its GB18030 form); version 1 wrote GBK.
        const bool utf8 = parsed.version >= 2;
        const auto field = [&fields, utf8](std::size_t i) {
            if (i >= fields.size()) return std::string();
            return CleanDetailValue(utf8 ? text::Utf8ToGb18030(fields[i]) : std::string(fields[i]));
        };
        details.carrier = field(1);
        details.phone_tail = PhoneTail(field(2));
        details.recipient = field(3);
        details.order_id = field(4);
        if (parsed.version >= 3) {
            details.entered_at = field(5);
            if (details.entered_at.find_first_not_of("0123456789") != std::string::npos ||
                details.entered_at.size() > 12) {
                details.entered_at.clear();
            }
            details.handling = field(6);
            details.follow_up = field(7);
            details.handled_as = field(8);
        }
        if (details.Empty()) continue;
        parsed.details.insert_or_assign(std::move(number), std::move(details));
    }
    return parsed;
}

}  // namespace quillo::numbers
