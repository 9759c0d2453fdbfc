#include "interop/xlsx_import.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "interop/xlsx_package.h"
#include "interop/xml_scanner.h"
#include "numbers/number_intake.h"
#include "text/gbk_text.h"

namespace quillo::interop {
namespace {

using xlsx::Archive;
using xlsx::Attribute;
using xlsx::Budget;
using xlsx::kEntryCost;
using xlsx::Named;
using xlsx::PartReader;
using xlsx::XmlScanner;

// A cell in column XFD of every row would make every row 16 384 cells wide.
constexpr int kMaxColumns = 256;

// ---------------------------------------------------------------- texts

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The code unit of an escape "_xHHHH_" at `at`, or -1.
int EscapeAt(std::string_view text, std::size_t at) {
    if (at + 7 > text.size() || text[at] != '_' || text[at + 1] != 'x' || text[at + 6] != '_') {
        return -1;
    }
    int code = 0;
    for (std::size_t i = at + 2; i < at + 6; ++i) {
        const int value = HexValue(text[i]);
        if (value < 0) return -1;
        code = code * 16 + value;
    }
    return code;
}

void AppendUtf8(std::uint32_t code, std::string& out) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// "_x000D_" -> CR: how a workbook writes characters XML cannot hold; "_x005F_"
// is the underscore itself. UTF-8 in and out.
void DecodeEscapes(std::string& text) {
    if (text.find("_x") == std::string::npos) return;
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const int code = EscapeAt(text, i);
        if (code < 0) {
            out += text[i];
            continue;
        }
        i += 6;
        if (code >= 0xD800 && code <= 0xDBFF) {
            const int low = EscapeAt(text, i + 1);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                AppendUtf8(0x10000 + ((static_cast<std::uint32_t>(code) - 0xD800) << 10) +
                               (static_cast<std::uint32_t>(low) - 0xDC00),
                           out);
                i += 7;
                continue;
            }
        }
        if (code >= 0xD800 && code <= 0xDFFF) {
            out += '?';  // half a pair: GBK has no place for it either
            continue;
        }
        AppendUtf8(static_cast<std::uint32_t>(code), out);
    }
    text = std::move(out);
}

bool IsAscii(std::string_view text) {
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

// UTF-8 -> GBK, with the characters GBK lacks in their GB18030 form (see
// numbers::SheetRow); `lossy` when there are any, or an invalid sequence
// became '?'.
std::string GbkOf(std::string_view utf8, bool& lossy) {
    lossy = false;
    if (IsAscii(utf8) && utf8.find('\0') == std::string_view::npos) return std::string(utf8);
    std::string gbk = text::Utf8ToGb18030(utf8);
    const auto marks = [](std::string_view s) { return std::count(s.begin(), s.end(), '?'); };
    lossy = text::HasFourByteCharacter(gbk) || marks(gbk) != marks(utf8);
    return gbk;
}

// Whether a cell can total the sheet (合计, 总计, 共20单 …): every such text
// holds 计, 总 or 共. Checked before the whole test, on UTF-8 or GBK bytes.
bool MayTotalUtf8(std::string_view utf8) {
    return utf8.find("\xE8\xAE\xA1") != std::string_view::npos ||
           utf8.find("\xE6\x80\xBB") != std::string_view::npos ||
           utf8.find("\xE5\x85\xB1") != std::string_view::npos;
}
bool MayTotalGbk(std::string_view gbk) {
    return gbk.find("\xBC\xC6") != std::string_view::npos ||
           gbk.find("\xD7\xDC") != std::string_view::npos ||
           gbk.find("\xB9\xB2") != std::string_view::npos;
}

// The text of the <t> elements inside the current element (<si> or <is>),
// without phonetic runs (<rPh>), appended to `out` (UTF-8, escapes not yet
// decoded); leaves the scanner past its end tag.
void RunText(XmlScanner& part, std::string& out) {
    int depth = 1;
    while (depth > 0) {
        const XmlScanner::Token token = part.Next();
        if (token == XmlScanner::Token::None) break;
        if (token == XmlScanner::Token::Start) {
            if (part.Name() == "rPh") {
                part.SkipElement();
            } else if (part.Name() == "t") {
                part.ElementText(out);
            } else {
                ++depth;
            }
        } else if (token == XmlScanner::Token::End) {
            --depth;
        }
    }
}

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r' ||
                             text.front() == '\n')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                             text.back() == '\n')) {
        text.remove_suffix(1);
    }
    return text;
}

// ---------------------------------------------------------------- shared strings and styles

// The shared strings in one block of GBK bytes; cells refer to them by index.
struct SharedStrings {
    std::string bytes;
    std::vector<std::uint64_t> ends;  // of each string in `bytes`
    std::vector<bool> lossy;
    bool present = false;  // the workbook has the part

    std::size_t Count() const { return ends.size(); }
    std::string_view At(std::size_t index) const {
        const std::uint64_t from = index == 0 ? 0 : ends[index - 1];
        return std::string_view(bytes).substr(from, ends[index] - from);
    }
};

// What a shared string costs besides its bytes (its end and its flag).
constexpr std::uint64_t kStringCost = 8;

SharedStrings ReadSharedStrings(Archive& archive, Budget& budget, const std::string& path) {
    SharedStrings strings;
    XmlScanner part(archive, budget, path, "共享字符串");
    if (!part.Open()) return strings;
    strings.present = true;
    std::string utf8;
    for (auto token = part.Next(); token != XmlScanner::Token::None; token = part.Next()) {
        if (token != XmlScanner::Token::Start || part.Name() != "si") continue;
        utf8.clear();
        RunText(part, utf8);
        DecodeEscapes(utf8);
        bool lossy = false;
        const std::string gbk = GbkOf(utf8, lossy);
        if (!budget.ChargeText(kStringCost + gbk.size())) break;
        strings.bytes += gbk;
        strings.ends.push_back(strings.bytes.size());
        strings.lossy.push_back(lossy);
    }
    return strings;
}

struct CellFormat {
    int id = 0;
    std::string code;
};

// The number format of each cell style (the cellXfs list), by index.
std::vector<CellFormat> ReadCellFormats(Archive& archive, Budget& budget, const std::string& path) {
    std::vector<CellFormat> formats;
    PartReader part(archive, budget, path, "样式");
    if (!part.Open()) return formats;
    std::map<int, std::string> codes;
    bool inCellXfs = false;
    for (auto token = part.Next(); token != QXmlStreamReader::NoToken; token = part.Next()) {
        const QXmlStreamReader& xml = part.Xml();
        if (token == QXmlStreamReader::EndElement && Named(xml, "cellXfs")) inCellXfs = false;
        if (token != QXmlStreamReader::StartElement) continue;
        if (Named(xml, "numFmt")) {
            std::string code = Attribute(xml, "formatCode").toUtf8().toStdString();
            if (!budget.ChargeText(kEntryCost * 2 + code.size())) break;
            codes[Attribute(xml, "numFmtId").toInt()] = std::move(code);
        } else if (Named(xml, "cellXfs")) {
            inCellXfs = true;
        } else if (inCellXfs && Named(xml, "xf")) {
            if (!budget.ChargeText(sizeof(CellFormat))) break;
            formats.push_back(CellFormat{Attribute(xml, "numFmtId").toInt(), {}});
        }
    }
    for (CellFormat& format : formats) {
        const auto code = codes.find(format.id);
        if (code != codes.end()) format.code = code->second;
    }
    return formats;
}

int ColumnOf(std::string_view reference) {
    int column = 0;
    int letters = 0;
    for (char c : reference) {
        if (c >= 'a' && c <= 'z') {
            column = column * 26 + (c - 'a' + 1);
        } else if (c >= 'A' && c <= 'Z') {
            column = column * 26 + (c - 'A' + 1);
        } else {
            break;
        }
        if (++letters > 3) return kMaxColumns;
    }
    return letters == 0 ? -1 : column - 1;
}

// ---------------------------------------------------------------- numbers

// "%.15g" text without exponent: 7.52862103004571e+19 -> 75286210300457100000.
std::string WithoutExponent(const std::string& shown) {
    const std::size_t e = shown.find('e');
    if (e == std::string::npos) return shown;
    std::string mantissa = shown.substr(0, e);
    int exponent = std::atoi(shown.c_str() + e + 1);
    const bool negative = !mantissa.empty() && mantissa[0] == '-';
    if (negative) mantissa.erase(0, 1);
    std::string digits;
    int pointAt = static_cast<int>(mantissa.size());
    for (std::size_t i = 0; i < mantissa.size(); ++i) {
        if (mantissa[i] == '.') {
            pointAt = static_cast<int>(i);
        } else {
            digits += mantissa[i];
        }
    }
    pointAt += exponent;
    std::string out;
    if (pointAt <= 0) {
        out = "0." + std::string(static_cast<std::size_t>(-pointAt), '0') + digits;
    } else if (pointAt >= static_cast<int>(digits.size())) {
        out = digits + std::string(static_cast<std::size_t>(pointAt) - digits.size(), '0');
    } else {
        out = digits.substr(0, static_cast<std::size_t>(pointAt)) + "." +
              digits.substr(static_cast<std::size_t>(pointAt));
    }
    return negative ? "-" + out : out;
}

std::string General(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.15g", value);
    return WithoutExponent(buffer);
}

// Does a format code show a date or a time? Letters inside quotes or
// brackets ("[Red]", "[$-804]") and after a backslash are literal.
void DateParts(std::string_view code, bool& date, bool& time) {
    bool quoted = false;
    for (std::size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        if (c == '"') {
            quoted = !quoted;
        } else if (quoted) {
            continue;
        } else if (c == '\\' || c == '_' || c == '*') {
            ++i;
        } else if (c == '[') {
            const std::size_t close = code.find(']', i);
            if (close == std::string_view::npos) return;
            // [h], [mm], [ss]: elapsed time.
            const std::string_view inside = code.substr(i + 1, close - i - 1);
            if (!inside.empty() &&
                (inside[0] == 'h' || inside[0] == 'H' || inside[0] == 's' || inside[0] == 'S')) {
                time = true;
            }
            i = close;
        } else if (c == 'y' || c == 'Y' || c == 'd' || c == 'D') {
            date = true;
        } else if (c == 'h' || c == 'H' || c == 's' || c == 'S') {
            time = true;
        } else if ((c == 'm' || c == 'M') && !date && !time) {
            // "m" alone is a month next to a date, a minute next to a time;
            // a format of months only is a date.
            date = true;
        }
    }
}

std::string DateText(double serial, bool withDate, bool withTime, bool date1904) {
    if (!(serial >= 0) || serial > 2958465.99999) return General(serial);
    long long whole = static_cast<long long>(std::floor(serial));
    long long seconds = std::llround((serial - static_cast<double>(whole)) * 86400.0);
    if (seconds >= 86400) {
        seconds -= 86400;
        ++whole;
    }
    // Days since 1970-01-01. The 1900 system counts a 29 February 1900 that
    // never was (serial 60), so serials after it are one day ahead.
    long long days = 0;
    if (date1904) {
        days = whole - 24107;
    } else {
        days = whole - (whole > 60 ? 25569 : 25568);
    }
    // Civil date from days (Howard Hinnant's algorithm).
    days += 719468;
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const long long doe = days - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long long year = yoe + era * 400;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    const long long day = doy - (153 * mp + 2) / 5 + 1;
    const long long month = mp < 10 ? mp + 3 : mp - 9;
    if (month <= 2) ++year;
    char buffer[64];
    std::string out;
    if (withDate) {
        std::snprintf(buffer, sizeof buffer, "%04lld-%02lld-%02lld", year, month, day);
        out = buffer;
    }
    if (withTime) {
        std::snprintf(buffer, sizeof buffer, "%02lld:%02lld:%02lld", seconds / 3600,
                      seconds / 60 % 60, seconds % 60);
        if (!out.empty()) out += ' ';
        out += buffer;
    }
    return out;
}

bool BuiltInDate(int id, bool& date, bool& time) {
    if ((id >= 14 && id <= 17) || (id >= 27 && id <= 31) || (id >= 34 && id <= 36) ||
        (id >= 50 && id <= 58)) {
        date = true;
        return true;
    }
    if (id == 22) {
        date = time = true;
        return true;
    }
    if ((id >= 18 && id <= 21) || (id >= 32 && id <= 33) || (id >= 45 && id <= 47)) {
        time = true;
        return true;
    }
    return false;
}

// ---------------------------------------------------------------- the sheet

class SheetReader {
public:
    SheetReader(const SharedStrings& strings, const std::vector<CellFormat>& formats, bool date1904,
                Budget& budget, RowFeed& feed)
        : strings_(strings), formats_(formats), date1904_(date1904), budget_(budget), feed_(feed) {}

    void Read(XmlScanner& part) {
        numbers::SheetRow row;
        bool rowHasText = false;
        int nextColumn = 0;
        std::size_t nextRow = 1;
        int lastReport = -1;
        std::string value;
        for (auto token = part.Next(); token != XmlScanner::Token::None; token = part.Next()) {
            if (token == XmlScanner::Token::Start) {
                if (part.Name() == "row") {
                    row = numbers::SheetRow();
                    rowHasText = false;
                    std::uint64_t number = 0;
                    const std::string_view r = Trimmed(part.Attribute("r"));
                    const auto [end, error] = std::from_chars(r.data(), r.data() + r.size(), number);
                    const bool ok = error == std::errc() && end == r.data() + r.size() && !r.empty();
                    row.line = ok && number > 0 ? static_cast<std::size_t>(number) : nextRow;
                    nextRow = row.line + 1;
                    nextColumn = 0;
                } else if (part.Name() == "c") {
                    int column = ColumnOf(part.Attribute("r"));
                    if (column < 0) column = nextColumn;
                    nextColumn = column + 1;
                    bool lossy = false;
                    const Held held = Cell(part, column, value, lossy);
                    if (held == Held::Nothing) continue;
                    rowHasText = true;
                    if (held == Held::Dropped) continue;
                    const auto index = static_cast<std::size_t>(column);
                    if (row.cells.size() <= index) {
                        if (!feed_.Narrowed() &&
                            !budget_.ChargeText(kEntryCost * (index + 1 - row.cells.size())))
                            break;
                        row.cells.resize(index + 1);
                    }
                    if (!budget_.ChargeText(value.size())) break;
                    row.cells[index] = std::move(value);
                    value.clear();
                    if (lossy) row.lossyCells.push_back(index);
                }
            } else if (token == XmlScanner::Token::End && part.Name() == "row") {
                if (rowHasText) {
                    if (feed_.Narrowed() && !budget_.ChargeText(RowFeed::kRowCost)) break;
                    std::sort(row.lossyCells.begin(), row.lossyCells.end());
                    feed_.Row(std::move(row));
                }
                row = numbers::SheetRow();
                rowHasText = false;
                const int permille = part.Permille();
                if (permille != lastReport) {
                    lastReport = permille;
                    budget_.Control().Report(permille);
                }
            }
        }
    }

private:
    enum class Held { Nothing, Dropped, Kept };

    // Reads the <c> element the scanner is on, up to past its end tag: its
    // shown text (GBK) in `out` when it holds text in a column that is kept
    // (Kept), or whether it held text at all (Dropped). A cell of a column
    // not kept is converted only when it may total the sheet.
    Held Cell(XmlScanner& part, int column, std::string& out, bool& lossy) {
        const std::string_view typeView = part.Attribute("t");
        char type[10] = {};
        typeView.copy(type, std::min<std::size_t>(typeView.size(), sizeof type - 1));
        const std::string_view typeName(type, std::min<std::size_t>(typeView.size(), sizeof type - 1));
        int style = 0;
        {
            const std::string_view s = part.Attribute("s");
            std::from_chars(s.data(), s.data() + s.size(), style);
        }
        value_.clear();
        inline_.clear();
        bool hasInline = false;
        int depth = 1;
        while (depth > 0) {
            const XmlScanner::Token token = part.Next();
            if (token == XmlScanner::Token::None) return Held::Nothing;
            if (token == XmlScanner::Token::Start) {
                if (part.Name() == "v") {
                    value_.clear();
                    part.ElementText(value_);
                } else if (part.Name() == "is") {
                    RunText(part, inline_);
                    hasInline = true;
                } else {
                    part.SkipElement();
                }
            } else if (token == XmlScanner::Token::End) {
                --depth;
            }
        }
        if (column >= kMaxColumns) return Held::Nothing;
        const bool kept = feed_.Keeps(static_cast<std::size_t>(column));
        lossy = false;
        if (typeName == "s") {
            const std::string_view digits = Trimmed(value_);
            if (digits.empty()) return Held::Nothing;
            std::uint64_t index = 0;
            const auto [end, error] =
                std::from_chars(digits.data(), digits.data() + digits.size(), index);
            if (error != std::errc() || end != digits.data() + digits.size() ||
                index >= strings_.Count()) {
                // An empty cell here would be a partial sheet.
                budget_.Fail(ReadFailure(
                    strings_.present ? "表格引用了不存在的共享字符串，表格已损坏，无法完整读取"
                                     : "表格缺少共享字符串部分，表格已损坏，无法完整读取"));
                return Held::Nothing;
            }
            const std::string_view text = strings_.At(static_cast<std::size_t>(index));
            if (text.empty()) return Held::Nothing;
            if (!kept && !(MayTotalGbk(text) && numbers::IsTotalsCell(text))) return Held::Dropped;
            out.assign(text);
            lossy = strings_.lossy[static_cast<std::size_t>(index)];
            return Held::Kept;
        }
        std::string* utf8 = nullptr;
        if (typeName == "inlineStr") {
            utf8 = hasInline ? &inline_ : &value_;
            DecodeEscapes(*utf8);
        } else if (typeName == "b") {
            if (!kept) return Held::Dropped;
            out = Trimmed(value_) == "1" ? "TRUE" : "FALSE";
            return Held::Kept;
        } else if (typeName == "str" || typeName == "e" || typeName == "d") {
            utf8 = &value_;
            DecodeEscapes(*utf8);
        } else if (value_.empty()) {
            utf8 = &inline_;
        } else {
            if (!kept) return Held::Dropped;  // a number totals nothing
            const CellFormat format = style >= 0 && static_cast<std::size_t>(style) < formats_.size()
                                          ? formats_[static_cast<std::size_t>(style)]
                                          : CellFormat{};
            out = ShownNumber(Trimmed(value_), format.id, format.code, date1904_);
            return out.empty() ? Held::Nothing : Held::Kept;
        }
        if (utf8->empty()) return Held::Nothing;
        if (!kept && !MayTotalUtf8(*utf8)) return Held::Dropped;
        out = GbkOf(*utf8, lossy);
        if (out.empty()) return Held::Nothing;
        return kept || numbers::IsTotalsCell(out) ? Held::Kept : Held::Dropped;
    }

    const SharedStrings& strings_;
    const std::vector<CellFormat>& formats_;
    bool date1904_;
    Budget& budget_;
    RowFeed& feed_;
    std::string value_;
    std::string inline_;
};

// The first bytes of a compound document (legacy .xls, or a workbook
// encrypted with a password, which is stored in one).
constexpr std::string_view kCompoundDocument("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);

}  // namespace

bool IsCompoundDocument(std::string_view bytes) {
    return bytes.substr(0, kCompoundDocument.size()) == kCompoundDocument;
}

std::string ShownNumber(std::string_view value, int formatId, std::string_view formatCode,
                        bool date1904) {
    double number = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    if (error != std::errc() || end != value.data() + value.size() || !std::isfinite(number)) {
        return std::string(value);
    }
    bool date = false;
    bool time = false;
    if (formatCode.empty()) {
        BuiltInDate(formatId, date, time);
    } else {
        DateParts(formatCode, date, time);
    }
    if (date || time) return DateText(number, date, time, date1904);
    // A code of zeros only ("000000000000") pads whole numbers to its width.
    if (!formatCode.empty() && formatCode.size() <= 40 &&
        formatCode.find_first_not_of('0') == std::string_view::npos && number >= 0 &&
        number < 1e15) {
        std::string digits = General(std::round(number));
        if (digits.size() < formatCode.size()) {
            digits.insert(0, formatCode.size() - digits.size(), '0');
        }
        return digits;
    }
    return General(number);
}

SheetRead ReadXlsx(std::string_view bytes, RowSink& sink, const ReadLimits& limits,
                   const ReadControl& control) {
    SheetRead read;
    if (IsCompoundDocument(bytes)) {
        read.error = ReadFailure(
            "这是旧版Excel（.xls）文件或加密的表格，无法读取；请在表格软件中另存为."
            "xlsx或CSV后再导入");
        return read;
    }
    Archive archive(bytes);
    Budget budget(limits, control);
    const auto finish = [&]() -> SheetRead& {
        if (budget.Cancelled()) {
            read.cancelled = true;
        } else if (!budget.Error().empty()) {
            read.error = budget.Error();
        }
        return read;
    };
    if (!archive.IsOpen()) {
        read.error = ReadFailure("不是有效的xlsx表格（无法解开压缩包）");
        return read;
    }
    const std::optional<xlsx::Workbook> book = xlsx::FindWorkbook(archive, budget);
    if (!book) {
        if (!budget.Failed()) budget.Fail(ReadFailure("不是有效的xlsx表格（找不到工作表）"));
        return finish();
    }
    const SharedStrings strings = ReadSharedStrings(archive, budget, book->sharedStringsPath);
    if (budget.Failed()) return finish();
    const std::vector<CellFormat> formats = ReadCellFormats(archive, budget, book->stylesPath);
    if (budget.Failed()) return finish();
    XmlScanner part(archive, budget, book->sheetPath, "工作表");
    if (!part.Open()) {
        budget.Fail(ReadFailure("不是有效的xlsx表格（找不到工作表）"));
        return finish();
    }
    RowFeed feed(sink);
    SheetReader reader(strings, formats, book->date1904, budget, feed);
    reader.Read(part);
    if (!budget.Failed()) feed.End();
    return finish();
}

SheetRead ReadXlsxRows(std::string_view bytes, const ReadLimits& limits,
                       const ReadControl& control) {
    std::vector<numbers::SheetRow> rows;
    CollectingSink sink(rows);
    SheetRead read = ReadXlsx(bytes, sink, limits, control);
    if (read.Ok()) read.rows = std::move(rows);
    return read;
}

}  // namespace quillo::interop
