/*
 * Builds one digest message by adding quoted parcel lines, section after section, while a running
 * count of UTF-8 bytes stays within the limit. DigestMarkdown decides what goes in; LineOf lays
 * out one parcel and Flat cleans every text taken from the caller. Nothing is kept between calls.
 */
#include "engine/robots/robot_digest.h"

#include "text/gbk_text.h"

namespace quillo::engine {
namespace {

using text::Gbk;

// One line of a chat message: no line breaks, no markdown of its own, and a
// long scan text cut to `maxChars` characters.
std::string Flat(std::string_view text, std::size_t maxChars = 200) {
    std::string out;
    std::size_t chars = 0;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = text::CharLength(text, at);
        if (++chars > maxChars) {
            out += "...";
            break;
        }
        const char c = text[at];
        // The tests on `c` apply to one-byte characters only: the second byte of a GBK character
        // can equal '[', ']' or '`', and replacing it would break that character.
        if (length == 1 && (c == '\r' || c == '\n' || c == '\t')) {
            out += ' ';
        } else if (length == 1 && (c == '*' || c == '#' || c == '`' || c == '<' || c == '>' ||
                                   c == '[' || c == ']')) {
            out += ' ';
        } else {
            out.append(text.substr(at, length));
        }
        at += length;
    }
    return out;
}

// GBK length would undercount: ten Chinese characters take 20 bytes in GBK and 30 in UTF-8.
std::size_t Utf8Size(std::string_view gbk) { return text::GbkToUtf8(gbk).size(); }

std::string LineOf(const DigestLine& line) {
    std::string out = "> " + Flat(line.number, 40);
    if (!line.customer.empty()) out += " " + Flat(line.customer, 20);
    out += Gbk(" · ") + Flat(line.carrier, 20);
    if (!line.age.empty()) out += Gbk(" · 已") + Flat(line.age, 20);
    if (!line.latest.empty()) out += Gbk(" · ") + Flat(line.latest, 60);
    out += '\n';
    return out;
}

}  // namespace

std::string DigestMarkdown(std::string_view heading, const std::vector<DigestSection>& sections,
                           std::size_t limitBytes) {
    std::size_t total = 0;
    for (const DigestSection& section : sections) total += section.lines.size();
    if (total == 0) return {};

    std::string out = "### " + Flat(heading) + "\n";
    std::size_t used = Utf8Size(out);
    std::size_t shown = 0;
    // Room kept for the closing count, so it always fits.
    const auto closing = [](std::size_t left) {
        return Gbk("……另有") + std::to_string(left) + Gbk("单未列出，请在Quillo的问题件里查看\n");
    };
    // `total` has at least as many digits as whatever number is left over in the end, so this is
    // the longest the closing line can be.
    const std::size_t reserve = Utf8Size(closing(total));
    bool full = false;
    for (const DigestSection& section : sections) {
        if (section.lines.empty() || full) continue;
        const std::string title = "**" + Flat(section.title, 20) + " " +
                                  std::to_string(section.lines.size()) + Gbk("单**\n");
        const std::size_t titleSize = Utf8Size(title);
        const std::string first = LineOf(section.lines.front());
        // A title goes in only together with its first line, so no section ends up as a bare
        // heading. The count in it is that of the whole section, even if lines are cut later.
        if (used + titleSize + Utf8Size(first) + reserve > limitBytes) {
            full = true;
            break;
        }
        out += title;
        used += titleSize;
        for (const DigestLine& line : section.lines) {
            const std::string text = LineOf(line);
            const std::size_t size = Utf8Size(text);
            if (used + size + reserve > limitBytes) {
                full = true;
                break;
            }
            out += text;
            used += size;
            ++shown;
        }
    }
    if (shown < total) out += closing(total - shown);
    return out;
}

}  // namespace quillo::engine
