#include "files/ini_file.h"

#include <QFile>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "files/file_bytes.h"
#include "text/gbk_text.h"

namespace quillo::files {

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// One line of a file: [start, contentEnd) is the content without the line
// end, [contentEnd, next) the line end ("\r\n", "\n" or empty on a last line).
struct Line {
    std::string_view content;
    size_t start = 0;
    size_t contentEnd = 0;
    size_t next = 0;
    bool HasTerminator() const { return next > contentEnd; }
};

// Walks the lines of a text without keeping them, so a file of millions of
// lines costs no memory beyond its bytes. A leading UTF-8 BOM is not part of
// the first line.
class LineCursor {
public:
    explicit LineCursor(std::string_view text)
        : text_(text),
          position_(text.substr(0, kUtf8Bom.size()) == kUtf8Bom ? kUtf8Bom.size() : 0) {}

    bool Next(Line& line) {
        if (position_ >= text_.size()) return false;
        line.start = position_;
        const size_t lf = text_.find('\n', position_);
        if (lf == std::string_view::npos) {
            line.contentEnd = line.next = text_.size();
        } else {
            line.contentEnd = (lf > position_ && text_[lf - 1] == '\r') ? lf - 1 : lf;
            line.next = lf + 1;
        }
        line.content = text_.substr(line.start, line.contentEnd - line.start);
        position_ = line.next;
        return true;
    }

private:
    std::string_view text_;
    size_t position_;
};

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
    name = Trim(
        trimmed.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
    return true;
}

std::string OneLine(std::string_view text) {
    std::string line(text);
    for (char& c : line) {
        if (c == '\r' || c == '\n') c = ' ';
    }
    return line;
}

// The key of a "key=value" line, or false.
bool KeyLine(std::string_view content, std::string_view& key, std::string_view& value) {
    const size_t eq = content.find('=');
    if (eq == std::string_view::npos) return false;
    key = Trim(content.substr(0, eq));
    value = Trim(content.substr(eq + 1));
    return true;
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
    const std::string_view wantedSection = Trim(section);
    const std::string_view wantedKey = Trim(key);
    LineCursor cursor(text);
    Line line;
    bool inSection = false;
    while (cursor.Next(line)) {
        std::string_view name, value;
        if (SectionHeader(line.content, name)) {
            // Only the first header of a section counts.
            if (inSection) return {};
            inSection = SameName(name, wantedSection);
        } else if (inSection && KeyLine(line.content, name, value) && SameName(name, wantedKey)) {
            return CutValue(value);
        }
    }
    return {};
}

std::string IniFile::WriteKeyToText(std::string_view text, std::string_view section,
                                    std::string_view key, std::string_view rawValue) {
    static constexpr std::string_view kCrLf = "\r\n";
    // A line break in a value (a multi-line paste, a folder whose name holds
    // one) would add lines, or whole sections, to the file: each CR and LF
    // is written as a space. Neither can be the second byte of a GBK
    // character. Names get the same.
    const std::string value = OneLine(rawValue);
    const std::string sectionName = OneLine(section);
    const std::string keyName = OneLine(key);
    const std::string_view wantedSection = Trim(sectionName);
    const std::string_view wantedKey = Trim(keyName);

    // Where the section is, where its key is, and its last line that is not blank.
    bool sectionFound = false;
    bool keyFound = false;
    Line keyLine, lastFilled;
    LineCursor cursor(text);
    Line line;
    while (cursor.Next(line)) {
        std::string_view name, oldValue;
        if (SectionHeader(line.content, name)) {
            if (sectionFound) break;
            if (SameName(name, wantedSection)) {
                sectionFound = true;
                lastFilled = line;
            }
            continue;
        }
        if (!sectionFound) continue;
        if (KeyLine(line.content, name, oldValue) && SameName(name, wantedKey)) {
            keyFound = true;
            keyLine = line;
            break;
        }
        if (!Trim(line.content).empty()) lastFilled = line;
    }

    std::string out;
    out.reserve(text.size() + section.size() + key.size() + value.size() + 8);
    if (!sectionFound) {
        out.append(text);
        if (!out.empty() && out.back() != '\n') out.append(kCrLf);
        out.append("[").append(wantedSection).append("]").append(kCrLf);
        out.append(wantedKey).append("=").append(value).append(kCrLf);
        return out;
    }
    if (keyFound) {
        std::string_view name, oldValue;
        KeyLine(keyLine.content, name, oldValue);
        out.append(text.substr(0, keyLine.start));
        out.append(name).append("=").append(value);
        if (keyLine.HasTerminator()) {
            out.append(text.substr(keyLine.contentEnd));
        } else {
            out.append(kCrLf);
        }
        return out;
    }
    out.append(text.substr(0, lastFilled.contentEnd));
    if (lastFilled.HasTerminator()) {
        out.append(text.substr(lastFilled.contentEnd, lastFilled.next - lastFilled.contentEnd));
    } else {
        out.append(kCrLf);
    }
    out.append(wantedKey).append("=").append(value).append(kCrLf);
    out.append(text.substr(lastFilled.next));
    return out;
}

namespace {

// softset.ini is read for every setting; it is parsed once into a map and read
// again only when the file changes (size, time or identity: FileStampOf).

// The map's key of a section's key: both names in lower case, the section's
// length first. Names are compared byte for byte, zero bytes included, as the
// text reader compares them, so no two pairs of names share a map key.
std::string MapKey(std::string_view section, std::string_view key) {
    std::string out = std::to_string(section.size());
    out.reserve(out.size() + section.size() + key.size() + 1);
    out.push_back(':');
    for (char c : section) out.push_back(LowerAscii(c));
    for (char c : key) out.push_back(LowerAscii(c));
    return out;
}

struct ParsedIni {
    FileStamp stamp;
    std::unordered_map<std::string, std::string> values;
};

std::unordered_map<std::string, std::string> ParseIni(std::string_view text) {
    std::unordered_map<std::string, std::string> values;
    std::unordered_set<std::string> sectionsSeen;
    std::string section;
    bool reading = false;  // in the first block of a section
    LineCursor cursor(text);
    Line line;
    while (cursor.Next(line)) {
        std::string_view name, value;
        if (SectionHeader(line.content, name)) {
            section.assign(name);
            reading = sectionsSeen.insert(MapKey(name, {})).second;
        } else if (reading && KeyLine(line.content, name, value)) {
            values.try_emplace(MapKey(section, name), CutValue(value));
        }
    }
    return values;
}

struct IniCache {
    std::mutex mutex;
    std::unordered_map<QString, ParsedIni> files;
    std::unordered_set<QString> refusalsTold;
    std::unordered_set<QString> writesRefused;
    IniFile::RefusalHandler onRefused;
};

IniCache& Cache() {
    static IniCache cache;
    return cache;
}

}  // namespace

std::string IniFile::ReadKey(const QString& path, std::string_view section, std::string_view key) {
    IniCache& cache = Cache();
    const FileStamp stamp = FileStampOf(path);
    std::lock_guard lock(cache.mutex);
    auto it = cache.files.find(path);
    if (it == cache.files.end() || !(it->second.stamp == stamp)) {
        ParsedIni parsed;
        parsed.stamp = stamp;
        if (stamp.exists) {
            const FileRead file = ReadFileChecked(path);
            // A file that cannot be read now is tried again on the next read:
            // making it readable (chmod) changes neither its size nor its time.
            if (file.Unreadable()) {
                cache.files.erase(path);
                return {};
            }
            parsed.values = ParseIni(file.bytes);
        }
        it = cache.files.insert_or_assign(path, std::move(parsed)).first;
    }
    const auto found = it->second.values.find(MapKey(Trim(section), Trim(key)));
    return found == it->second.values.end() ? std::string() : found->second;
}

bool IniFile::WriteKey(const QString& path, std::string_view section, std::string_view key,
                       std::string_view value) {
    IniCache& cache = Cache();
    {
        std::lock_guard lock(cache.mutex);
        if (cache.writesRefused.count(path) != 0) return false;
    }
    const FileRead before = ReadFileChecked(path);
    if (before.Unreadable()) {
        // Writing now would replace every other setting with this one key.
        RefusalHandler tell;
        {
            std::lock_guard lock(cache.mutex);
            if (cache.refusalsTold.insert(path).second) tell = cache.onRefused;
        }
        if (tell) tell(path, before.reason);
        return false;
    }
    const bool written =
        WriteFileAtomically(path, WriteKeyToText(before.bytes, section, key, value)).Ok();
    std::lock_guard lock(cache.mutex);
    cache.files.erase(path);
    return written;
}

void IniFile::RefuseWrites(const QString& path) {
    IniCache& cache = Cache();
    std::lock_guard lock(cache.mutex);
    cache.writesRefused.insert(path);
}

void IniFile::SetRefusalHandler(RefusalHandler handler) {
    IniCache& cache = Cache();
    std::lock_guard lock(cache.mutex);
    cache.onRefused = std::move(handler);
    cache.refusalsTold.clear();
}

}  // namespace quillo::files
