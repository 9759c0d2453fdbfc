// libFuzzer harness for IniFile. The input's first three lines are a
// section, a key and a value; the rest is the file, written to a temporary
// folder and read and written through the file calls, which must agree with
// the calls on text. Any bytes read and write without a crash. When the
// names and the value fit on a line of their own (no "]" in the section; no
// "=" in the key, which does not start with "[") the value written reads
// back, under the names as written, as the writer puts it on its line (each
// CR and LF a space) and the reader takes it back: trimmed (spaces and tabs
// at both ends), one pair of enclosing quotes off, at most kMaxValueBytes at
// a GBK character boundary; and every other key the file may hold reads as
// before.
#include <QDir>
#include <QString>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "files/file_bytes.h"
#include "files/ini_file.h"
#include "text/gbk_text.h"

using quillo::files::IniFile;

namespace {

std::string_view TakeLine(std::string_view& input) {
    const std::size_t lf = input.find('\n');
    const std::string_view line = input.substr(0, lf);
    input = lf == std::string_view::npos ? std::string_view() : input.substr(lf + 1);
    return line;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trimmed(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && (IsBlank(s.back()) || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

bool SameName(std::string_view a, std::string_view b) {
    a = Trimmed(a);
    b = Trimmed(b);
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// What the writer puts on its line for a value or a name: a CR or LF would
// add a line, so each is a space.
std::string AsWritten(std::string_view text) {
    std::string line(text);
    for (char& c : line) {
        if (c == '\r' || c == '\n') c = ' ';
    }
    return line;
}

std::string ExpectedValue(std::string_view raw) {
    const std::string written = AsWritten(raw);
    std::string_view value = Trimmed(written);
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
    }
    std::size_t end = 0;
    while (end < value.size()) {
        const std::size_t next = end + quillo::text::CharLength(value, end);
        if (next > IniFile::kMaxValueBytes) break;
        end = next;
    }
    return std::string(value.substr(0, end));
}

// Names the file may use: the text after each "[" up to "]", the text of
// each line before its "=". Not the reader's rules, only candidates to probe.
void CollectNames(std::string_view text, std::vector<std::string>& sections,
                  std::vector<std::string>& keys) {
    constexpr std::size_t kMost = 8;
    while (!text.empty()) {
        const std::string_view line = TakeLine(text);
        const std::size_t open = line.find('[');
        if (open != std::string_view::npos && sections.size() < kMost) {
            sections.emplace_back(line.substr(open + 1, line.find(']', open) - open - 1));
        }
        const std::size_t eq = line.find('=');
        if (eq != std::string_view::npos && keys.size() < kMost) keys.emplace_back(line.substr(0, eq));
    }
}

const QString& FilePath() {
    // Kept for the whole run; TMPDIR picks where (the run target uses tmpfs).
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/quillo-ini-fuzz-XXXXXX"));
    static const QString path = dir.filePath(QStringLiteral("softset.ini"));
    if (!dir.isValid()) std::abort();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string section(TakeLine(input));
    const std::string key(TakeLine(input));
    const std::string value(TakeLine(input));
    const std::string_view text = input;

    const QString& path = FilePath();
    if (!quillo::files::WriteFileAtomically(path, text)) std::abort();
    const std::string before = IniFile::ReadKeyFromText(text, section, key);
    if (IniFile::ReadKey(path, section, key) != before) __builtin_trap();

    const std::string written = IniFile::WriteKeyToText(text, section, key, value);
    if (!IniFile::WriteKey(path, section, key, value)) std::abort();
    if (quillo::files::ReadFileBytes(path) != written) __builtin_trap();
    const std::string sectionWritten = AsWritten(section);
    const std::string keyWritten = AsWritten(key);
    const std::string after = IniFile::ReadKeyFromText(written, sectionWritten, keyWritten);

    const bool fitsOnALine = section.find(']') == std::string::npos &&
                             key.find('=') == std::string::npos &&
                             !Trimmed(keyWritten).starts_with('[');
    if (!fitsOnALine) return 0;
    if (after != ExpectedValue(value)) __builtin_trap();

    std::vector<std::string> sections{sectionWritten};
    std::vector<std::string> keys{keyWritten};
    CollectNames(text, sections, keys);
    for (const std::string& s : sections) {
        for (const std::string& k : keys) {
            if (SameName(s, sectionWritten) && SameName(k, keyWritten)) continue;
            if (IniFile::ReadKeyFromText(written, s, k) != IniFile::ReadKeyFromText(text, s, k)) {
                __builtin_trap();
            }
        }
    }
    return 0;
}
