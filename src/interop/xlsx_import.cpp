#include "interop/xlsx_import.h"

#include <QByteArray>
#include <QString>
#include <QXmlStreamReader>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "interop/xlsx_package.h"
#include "text/gbk_text.h"

namespace quillo::interop {
namespace {

using xlsx::Archive;
using xlsx::Attribute;
using xlsx::Budget;
using xlsx::kEntryCost;
using xlsx::Named;
using xlsx::PartReader;

// A cell in column XFD of every row would make every row 16 384 cells wide.
constexpr int kMaxColumns = 256;

// ---------------------------------------------------------------- texts

// "_x000D_" -> CR: how a workbook writes characters XML cannot hold; "_x005F_"
// is the underscore itself.
QString DecodeEscapes(QString text) {
    if (!text.contains(u"_x")) return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'_' && i + 6 < text.size() && text[i + 1] == u'x' && text[i + 6] == u'_') {
            bool ok = false;
            const uint code = QStringView(text).mid(i + 2, 4).toUInt(&ok, 16);
            if (ok) {
                out += QChar(static_cast<char16_t>(code));
                i += 6;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

struct GbkText {
    std::string text;
    bool lossy = false;
};

GbkText GbkOf(QStringView text) {
    const std::string utf8 = text.toUtf8().toStdString();
    GbkText out{text::Utf8ToGbk(utf8), false};
    // Every character GBK lacks became a '?'.
    const auto marks = [](std::string_view s) { return std::count(s.begin(), s.end(), '?'); };
    out.lossy = marks(out.text) != marks(utf8);
    return out;
}

// The text of the <t> elements inside the current element (<si> or <is>),
// without phonetic runs (<rPh>); leaves the reader on its end tag.
QString RunText(PartReader& part) {
    QString text;
    int depth = 1;
    while (depth > 0) {
        const QXmlStreamReader::TokenType token = part.Next();
        if (token == QXmlStreamReader::NoToken) break;
        if (token == QXmlStreamReader::StartElement) {
            if (Named(part.Xml(), "rPh")) {
                part.SkipElement();
            } else if (Named(part.Xml(), "t")) {
                text += part.ElementText();
            } else {
                ++depth;
            }
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
        }
    }
    return DecodeEscapes(text);
}

// ---------------------------------------------------------------- shared strings and styles

// The shared strings, each once; cells refer to them by index.
struct SharedStrings {
    std::vector<std::string> texts;
    std::vector<bool> lossy;
    bool present = false;  // the workbook has the part
};

SharedStrings ReadSharedStrings(Archive& archive, Budget& budget, const std::string& path) {
    SharedStrings strings;
    PartReader part(archive, budget, path, "共享字符串");
    if (!part.Open()) return strings;
    strings.present = true;
    for (auto token = part.Next(); token != QXmlStreamReader::NoToken; token = part.Next()) {
        if (token != QXmlStreamReader::StartElement || !Named(part.Xml(), "si")) continue;
        GbkText text = GbkOf(RunText(part));
        if (!budget.ChargeText(kEntryCost + text.text.size())) break;
        strings.texts.push_back(std::move(text.text));
        strings.lossy.push_back(text.lossy);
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

int ColumnOf(QStringView reference) {
    int column = 0;
    int letters = 0;
    for (QChar c : reference) {
        const char16_t u = c.unicode();
        if (u >= u'a' && u <= u'z') {
            column = column * 26 + (u - u'a' + 1);
        } else if (u >= u'A' && u <= u'Z') {
            column = column * 26 + (u - u'A' + 1);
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
                Budget& budget)
        : strings_(strings), formats_(formats), date1904_(date1904), budget_(budget) {}

    std::vector<numbers::SheetRow> Read(PartReader& part) {
        std::vector<numbers::SheetRow> rows;
        numbers::SheetRow row;
        int nextColumn = 0;
        std::size_t nextRow = 1;
        int lastReport = -1;
        for (auto token = part.Next(); token != QXmlStreamReader::NoToken; token = part.Next()) {
            const QXmlStreamReader& xml = part.Xml();
            if (token == QXmlStreamReader::StartElement) {
                if (Named(xml, "row")) {
                    row = numbers::SheetRow();
                    bool ok = false;
                    const qulonglong number = Attribute(xml, "r").toULongLong(&ok);
                    row.line = ok && number > 0 ? static_cast<std::size_t>(number) : nextRow;
                    nextRow = row.line + 1;
                    nextColumn = 0;
                } else if (Named(xml, "c")) {
                    int column = ColumnOf(Attribute(xml, "r"));
                    if (column < 0) column = nextColumn;
                    nextColumn = column + 1;
                    bool lossy = false;
                    std::string value = Cell(part, lossy);
                    if (column >= kMaxColumns || value.empty()) continue;
                    const auto index = static_cast<std::size_t>(column);
                    if (row.cells.size() <= index) {
                        if (!budget_.ChargeText(kEntryCost * (index + 1 - row.cells.size()))) break;
                        row.cells.resize(index + 1);
                    }
                    if (!budget_.ChargeText(value.size())) break;
                    row.cells[index] = std::move(value);
                    if (lossy) row.lossyCells.push_back(index);
                }
            } else if (token == QXmlStreamReader::EndElement && Named(xml, "row")) {
                if (!row.cells.empty()) {
                    std::sort(row.lossyCells.begin(), row.lossyCells.end());
                    rows.push_back(std::move(row));
                }
                row = numbers::SheetRow();
                const int permille = part.Permille();
                if (permille != lastReport) {
                    lastReport = permille;
                    budget_.Control().Report(permille);
                }
            }
        }
        return rows;
    }

private:
    // The shown text of the <c> element the reader is on; leaves it on </c>.
    std::string Cell(PartReader& part, bool& lossy) {
        const QXmlStreamReader& xml = part.Xml();
        const QString type = Attribute(xml, "t").toString();
        const int style = Attribute(xml, "s").toInt();
        QString value;
        QString inline_;
        bool hasInline = false;
        int depth = 1;
        while (depth > 0) {
            const QXmlStreamReader::TokenType token = part.Next();
            if (token == QXmlStreamReader::NoToken) return {};
            if (token == QXmlStreamReader::StartElement) {
                if (Named(xml, "v")) {
                    value = part.ElementText();
                } else if (Named(xml, "is")) {
                    inline_ = RunText(part);
                    hasInline = true;
                } else {
                    part.SkipElement();
                }
            } else if (token == QXmlStreamReader::EndElement) {
                --depth;
            }
        }
        const auto gbk = [&lossy](QStringView text) {
            GbkText out = GbkOf(text);
            lossy = out.lossy;
            return std::move(out.text);
        };
        if (type == u"s") {
            if (value.trimmed().isEmpty()) return {};
            bool ok = false;
            const qulonglong index = value.trimmed().toULongLong(&ok);
            if (!ok || index >= strings_.texts.size()) {
                // An empty cell here would be a partial sheet.
                budget_.Fail(ReadFailure(
                    strings_.present ? "表格引用了不存在的共享字符串，表格已损坏，无法完整读取"
                                     : "表格缺少共享字符串部分，表格已损坏，无法完整读取"));
                return {};
            }
            lossy = strings_.lossy[index];
            return strings_.texts[index];
        }
        if (type == u"inlineStr") return gbk(hasInline ? inline_ : value);
        if (type == u"b") return value.trimmed() == u"1" ? "TRUE" : "FALSE";
        if (type == u"str" || type == u"e" || type == u"d") return gbk(DecodeEscapes(value));
        if (value.isEmpty()) return gbk(inline_);
        const CellFormat format = style >= 0 && static_cast<std::size_t>(style) < formats_.size()
                                      ? formats_[static_cast<std::size_t>(style)]
                                      : CellFormat{};
        return ShownNumber(value.trimmed().toStdString(), format.id, format.code, date1904_);
    }

    const SharedStrings& strings_;
    const std::vector<CellFormat>& formats_;
    bool date1904_;
    Budget& budget_;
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

SheetRead ReadXlsxRows(std::string_view bytes, const ReadLimits& limits,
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
            read.rows.clear();
            read.cancelled = true;
        } else if (!budget.Error().empty()) {
            read.rows.clear();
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
    PartReader part(archive, budget, book->sheetPath, "工作表");
    if (!part.Open()) {
        budget.Fail(ReadFailure("不是有效的xlsx表格（找不到工作表）"));
        return finish();
    }
    SheetReader reader(strings, formats, book->date1904, budget);
    read.rows = reader.Read(part);
    return finish();
}

}  // namespace quillo::interop
