#include "toolkit/ini_file.h"

#include <vector>

#include "text/gbk_text.h"
#include "toolkit/file_bytes.h"

namespace quillo::toolkit {

namespace {

struct Line {
    std::string_view content;     // without the line end
    std::string_view terminator;  // "\r\n", "\n" or empty on a last line
};

std::vector<Line> SplitLines(std::string_view text) {
    std::vector<Line> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t lf = text.find('\n', start);
        if (lf == std::string_view::npos) {
            lines.push_back({text.substr(start), {}});
            break;
        }
        size_t end = lf;
        if (end > start && text[end - 1] == '\r') --end;
        lines.push_back({text.substr(start, end - start), text.substr(end, lf + 1 - end)});
        start = lf + 1;
    }
    return lines;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && (IsBlank(s.back()) || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    }
    return true;
}

// The section name of a header line, or false when the line is no header.
bool SectionHeader(std::string_view content, std::string_view& name) {
    const std::string_view trimmed = Trim(content);
    if (trimmed.empty() || trimmed.front() != '[') return false;
    const size_t close = trimmed.find(']');
    name = Trim(trimmed.substr(1, close == std::string_view::npos ? std::string_view::npos
                                                                  : close - 1));
    return true;
}

// The key of a "key=value" line, or false.
bool KeyLine(std::string_view content, std::string_view& key, std::string_view& value) {
    const size_t eq = content.find('=');
    if (eq == std::string_view::npos) return false;
    key = Trim(content.substr(0, eq));
    value = Trim(content.substr(eq + 1));
    return true;
}

// Index of the first header of `section`, or lines.size().
size_t FindSection(const std::vector<Line>& lines, std::string_view section) {
    const std::string_view wanted = Trim(section);
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string_view name;
        if (SectionHeader(lines[i].content, name) && SameName(name, wanted)) return i;
    }
    return lines.size();
}

size_t SectionEnd(const std::vector<Line>& lines, size_t header) {
    for (size_t i = header + 1; i < lines.size(); ++i) {
        std::string_view name;
        if (SectionHeader(lines[i].content, name)) return i;
    }
    return lines.size();
}

std::string CutValue(std::string_view value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
    }
    if (value.size() <= IniFile::kMaxValueBytes) return std::string(value);
    size_t end = 0;
    while (end < value.size()) {
        const size_t next = end + text::CharLength(value, end);
        if (next > IniFile::kMaxValueBytes) break;
        end = next;
    }
    return std::string(value.substr(0, end));
}

}  // namespace

std::string IniFile::ReadKeyFromText(std::string_view text, std::string_view section,
                                     std::string_view key) {
    const std::vector<Line> lines = SplitLines(text);
    const size_t header = FindSection(lines, section);
    if (header == lines.size()) return {};
    const size_t end = SectionEnd(lines, header);
    const std::string_view wanted = Trim(key);
    for (size_t i = header + 1; i < end; ++i) {
        std::string_view name, value;
        if (KeyLine(lines[i].content, name, value) && SameName(name, wanted)) {
            return CutValue(value);
        }
    }
    return {};
}

std::string IniFile::WriteKeyToText(std::string_view text, std::string_view section,
                                    std::string_view key, std::string_view value) {
    static constexpr std::string_view kCrLf = "\r\n";
    const std::vector<Line> lines = SplitLines(text);
    const std::string_view wantedSection = Trim(section);
    const std::string_view wantedKey = Trim(key);
    const size_t header = FindSection(lines, wantedSection);

    std::string out;
    out.reserve(text.size() + section.size() + key.size() + value.size() + 8);
    if (header == lines.size()) {
        out.append(text);
        if (!out.empty() && out.back() != '\n') out.append(kCrLf);
        out.append("[").append(wantedSection).append("]").append(kCrLf);
        out.append(wantedKey).append("=").append(value).append(kCrLf);
        return out;
    }

    const size_t end = SectionEnd(lines, header);
    size_t keyIndex = lines.size();
    size_t lastFilled = header;
    for (size_t i = header + 1; i < end; ++i) {
        std::string_view name, oldValue;
        if (KeyLine(lines[i].content, name, oldValue) && SameName(name, wantedKey)) {
            keyIndex = i;
            break;
        }
        if (!Trim(lines[i].content).empty()) lastFilled = i;
    }

    for (size_t i = 0; i < lines.size(); ++i) {
        if (i == keyIndex) {
            std::string_view name, oldValue;
            KeyLine(lines[i].content, name, oldValue);
            out.append(name).append("=").append(value);
            out.append(lines[i].terminator.empty() ? kCrLf : lines[i].terminator);
            continue;
        }
        out.append(lines[i].content);
        if (keyIndex == lines.size() && i == lastFilled) {
            out.append(lines[i].terminator.empty() ? kCrLf : lines[i].terminator);
            out.append(wantedKey).append("=").append(value).append(kCrLf);
        } else {
            out.append(lines[i].terminator);
        }
    }
    return out;
}

std::string IniFile::ReadKey(const QString& path, std::string_view section,
                             std::string_view key) {
    return ReadKeyFromText(ReadFileBytes(path), section, key);
}

bool IniFile::WriteKey(const QString& path, std::string_view section, std::string_view key,
                       std::string_view value) {
    const std::string before = ReadFileBytes(path);
    return WriteFileAtomically(path, WriteKeyToText(before, section, key, value));
}

}  // namespace quillo::toolkit
