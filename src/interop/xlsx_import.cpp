#include "interop/xlsx_import.h"

#include <unzip.h>

#include <QByteArray>
#include <QString>
#include <QXmlStreamReader>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "text/gbk_text.h"

namespace quillo::interop {
namespace {

// Limits that keep a hostile file (a zip bomb, a cell in column XFD of every
// row) from taking the machine's memory.
constexpr std::size_t kMaxPartBytes = 256u << 20;
constexpr int kMaxColumns = 256;
constexpr std::size_t kMaxFieldSlots = 8u << 20;

// ---------------------------------------------------------------- zip in memory

struct MemoryZip {
    std::string_view bytes;
    std::size_t position = 0;
};

voidpf ZCALLBACK OpenMemory(voidpf, const void* source, int) { return const_cast<void*>(source); }

uLong ZCALLBACK ReadMemory(voidpf, voidpf stream, void* buffer, uLong size) {
    auto* zip = static_cast<MemoryZip*>(stream);
    const std::size_t left = zip->bytes.size() - zip->position;
    const std::size_t count = std::min<std::size_t>(size, left);
    std::memcpy(buffer, zip->bytes.data() + zip->position, count);
    zip->position += count;
    return static_cast<uLong>(count);
}

uLong ZCALLBACK WriteMemory(voidpf, voidpf, const void*, uLong) { return 0; }

ZPOS64_T ZCALLBACK TellMemory(voidpf, voidpf stream) {
    return static_cast<MemoryZip*>(stream)->position;
}

long ZCALLBACK SeekMemory(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
    auto* zip = static_cast<MemoryZip*>(stream);
    std::size_t base = 0;
    switch (origin) {
        case ZLIB_FILEFUNC_SEEK_SET:
            base = 0;
            break;
        case ZLIB_FILEFUNC_SEEK_CUR:
            base = zip->position;
            break;
        case ZLIB_FILEFUNC_SEEK_END:
            base = zip->bytes.size();
            break;
        default:
            return -1;
    }
    if (offset > zip->bytes.size() - base) return -1;
    zip->position = base + static_cast<std::size_t>(offset);
    return 0;
}

int ZCALLBACK CloseMemory(voidpf, voidpf) { return 0; }
int ZCALLBACK ErrorMemory(voidpf, voidpf) { return 0; }

class Archive {
public:
    explicit Archive(std::string_view bytes) : zip_{bytes, 0} {
        zlib_filefunc64_def functions{};
        functions.zopen64_file = OpenMemory;
        functions.zread_file = ReadMemory;
        functions.zwrite_file = WriteMemory;
        functions.ztell64_file = TellMemory;
        functions.zseek64_file = SeekMemory;
        functions.zclose_file = CloseMemory;
        functions.zerror_file = ErrorMemory;
        file_ = unzOpen2_64(&zip_, &functions);
    }
    ~Archive() {
        if (file_ != nullptr) unzClose(file_);
    }
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;

    bool IsOpen() const { return file_ != nullptr; }

    // The part's bytes; nothing when it is missing, broken or too large.
    std::optional<QByteArray> Read(const std::string& name) {
        if (unzLocateFile(file_, name.c_str(), 2) != UNZ_OK) return std::nullopt;
        if (unzOpenCurrentFile(file_) != UNZ_OK) return std::nullopt;
        QByteArray part;
        char buffer[65536];
        bool ok = true;
        for (;;) {
            const int count = unzReadCurrentFile(file_, buffer, sizeof buffer);
            if (count < 0 || part.size() + count > static_cast<qsizetype>(kMaxPartBytes)) {
                ok = false;
                break;
            }
            if (count == 0) break;
            part.append(buffer, count);
        }
        // Also checks the CRC of a part read to its end.
        if (unzCloseCurrentFile(file_) != UNZ_OK) ok = false;
        if (!ok) return std::nullopt;
        return part;
    }

private:
    MemoryZip zip_;
    unzFile file_ = nullptr;
};

// ---------------------------------------------------------------- texts

std::string GbkOf(QStringView text) { return text::Utf8ToGbk(text.toUtf8().toStdString()); }

bool Named(const QXmlStreamReader& xml, const char* name) {
    return xml.name() == QLatin1StringView(name);
}

QStringView Attribute(const QXmlStreamReader& xml, const char* name) {
    for (const QXmlStreamAttribute& attribute : xml.attributes()) {
        if (attribute.name() == QLatin1StringView(name)) return attribute.value();
    }
    return {};
}

// The text of the <t> elements inside the current element (<si> or <is>),
// without phonetic runs (<rPh>); leaves the reader on its end tag.
QString RunText(QXmlStreamReader& xml) {
    QString text;
    int depth = 1;
    while (depth > 0 && !xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (Named(xml, "rPh")) {
                xml.skipCurrentElement();
            } else if (Named(xml, "t")) {
                text += xml.readElementText(QXmlStreamReader::SkipChildElements);
            } else {
                ++depth;
            }
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
        }
    }
    return text;
}

// "worksheets/sheet1.xml" from xl/_rels/workbook.xml.rels -> "xl/worksheets/sheet1.xml".
std::string PartPath(QStringView target) {
    std::string path = target.toUtf8().toStdString();
    if (!path.empty() && path[0] == '/') return path.substr(1);
    path = "xl/" + path;
    // Fold "dir/../".
    for (std::size_t up = path.find("/../"); up != std::string::npos; up = path.find("/../")) {
        const std::size_t start = up == 0 ? std::string::npos : path.rfind('/', up - 1);
        path.erase(start == std::string::npos ? 0 : start + 1,
                   up + 4 - (start == std::string::npos ? 0 : start + 1));
    }
    return path;
}

// ---------------------------------------------------------------- workbook parts

struct Workbook {
    std::string sheetPath = "xl/worksheets/sheet1.xml";
    std::string sharedStringsPath = "xl/sharedStrings.xml";
    std::string stylesPath = "xl/styles.xml";
    bool date1904 = false;
};

Workbook ReadWorkbook(Archive& archive) {
    Workbook book;
    QString firstSheetId;
    if (const auto part = archive.Read("xl/workbook.xml")) {
        QXmlStreamReader xml(*part);
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement) continue;
            if (Named(xml, "workbookPr")) {
                const QStringView value = Attribute(xml, "date1904");
                book.date1904 = value == u"1" || value == u"true";
            } else if (Named(xml, "sheet") && firstSheetId.isNull()) {
                firstSheetId = Attribute(xml, "id").toString();
                if (firstSheetId.isNull()) firstSheetId = QStringLiteral("");
            }
        }
    }
    if (const auto part = archive.Read("xl/_rels/workbook.xml.rels")) {
        QXmlStreamReader xml(*part);
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement || !Named(xml, "Relationship"))
                continue;
            const QStringView type = Attribute(xml, "Type");
            const QStringView target = Attribute(xml, "Target");
            if (target.isEmpty()) continue;
            if (!firstSheetId.isEmpty() && Attribute(xml, "Id") == firstSheetId) {
                book.sheetPath = PartPath(target);
            } else if (type.endsWith(u"/sharedStrings")) {
                book.sharedStringsPath = PartPath(target);
            } else if (type.endsWith(u"/styles")) {
                book.stylesPath = PartPath(target);
            }
        }
    }
    return book;
}

std::vector<std::string> ReadSharedStrings(Archive& archive, const std::string& path) {
    std::vector<std::string> strings;
    const auto part = archive.Read(path);
    if (!part) return strings;
    QXmlStreamReader xml(*part);
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && Named(xml, "si")) {
            strings.push_back(GbkOf(RunText(xml)));
        }
    }
    return strings;
}

struct CellFormat {
    int id = 0;
    std::string code;
};

// The number format of each cell style (the cellXfs list), by index.
std::vector<CellFormat> ReadCellFormats(Archive& archive, const std::string& path) {
    std::vector<CellFormat> formats;
    const auto part = archive.Read(path);
    if (!part) return formats;
    std::map<int, std::string> codes;
    bool inCellXfs = false;
    QXmlStreamReader xml(*part);
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::EndElement && Named(xml, "cellXfs")) inCellXfs = false;
        if (token != QXmlStreamReader::StartElement) continue;
        if (Named(xml, "numFmt")) {
            codes[Attribute(xml, "numFmtId").toInt()] =
                Attribute(xml, "formatCode").toUtf8().toStdString();
        } else if (Named(xml, "cellXfs")) {
            inCellXfs = true;
        } else if (inCellXfs && Named(xml, "xf")) {
            formats.push_back(CellFormat{Attribute(xml, "numFmtId").toInt(), {}});
        }
    }
    for (CellFormat& format : formats) {
        const auto code = codes.find(format.id);
        if (code != codes.end()) format.code = code->second;
    }
    return formats;
}

// "BC12" -> 54 (0-based); -1 without letters.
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
    SheetReader(const std::vector<std::string>& strings, const std::vector<CellFormat>& formats,
                bool date1904)
        : strings_(strings), formats_(formats), date1904_(date1904) {}

    std::optional<std::vector<Fields>> Read(const QByteArray& part) {
        QXmlStreamReader xml(part);
        std::vector<Fields> rows;
        Fields row;
        int nextColumn = 0;
        while (!xml.atEnd()) {
            const QXmlStreamReader::TokenType token = xml.readNext();
            if (token == QXmlStreamReader::StartElement) {
                if (Named(xml, "row")) {
                    row.clear();
                    nextColumn = 0;
                } else if (Named(xml, "c")) {
                    int column = ColumnOf(Attribute(xml, "r"));
                    if (column < 0) column = nextColumn;
                    nextColumn = column + 1;
                    std::string value = Cell(xml);
                    if (column >= kMaxColumns || value.empty()) continue;
                    const auto index = static_cast<std::size_t>(column);
                    if (row.size() <= index) {
                        slots_ += index + 1 - row.size();
                        if (slots_ > kMaxFieldSlots) return std::nullopt;
                        row.resize(index + 1);
                    }
                    row[index] = std::move(value);
                }
            } else if (token == QXmlStreamReader::EndElement && Named(xml, "row")) {
                if (!row.empty()) rows.push_back(std::move(row));
                row.clear();
            }
        }
        if (xml.hasError()) return std::nullopt;
        return rows;
    }

private:
    // The shown text of the <c> element the reader is on; leaves it on </c>.
    std::string Cell(QXmlStreamReader& xml) {
        const QString type = Attribute(xml, "t").toString();
        const int style = Attribute(xml, "s").toInt();
        QString value;
        QString inline_;
        bool hasInline = false;
        int depth = 1;
        while (depth > 0 && !xml.atEnd()) {
            const QXmlStreamReader::TokenType token = xml.readNext();
            if (token == QXmlStreamReader::StartElement) {
                if (Named(xml, "v")) {
                    value = xml.readElementText(QXmlStreamReader::SkipChildElements);
                } else if (Named(xml, "is")) {
                    inline_ = RunText(xml);
                    hasInline = true;
                } else {
                    xml.skipCurrentElement();
                }
            } else if (token == QXmlStreamReader::EndElement) {
                --depth;
            }
        }
        if (type == u"s") {
            bool ok = false;
            const qulonglong index = value.trimmed().toULongLong(&ok);
            return ok && index < strings_.size() ? strings_[index] : std::string();
        }
        if (type == u"inlineStr") return GbkOf(hasInline ? inline_ : value);
        if (type == u"b") return value.trimmed() == u"1" ? "TRUE" : "FALSE";
        if (type == u"str" || type == u"e" || type == u"d") return GbkOf(value);
        if (value.isEmpty()) return GbkOf(inline_);
        const CellFormat format = style >= 0 && static_cast<std::size_t>(style) < formats_.size()
                                      ? formats_[static_cast<std::size_t>(style)]
                                      : CellFormat{};
        return ShownNumber(value.trimmed().toStdString(), format.id, format.code, date1904_);
    }

    const std::vector<std::string>& strings_;
    const std::vector<CellFormat>& formats_;
    bool date1904_;
    std::size_t slots_ = 0;
};

}  // namespace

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

std::optional<std::vector<Fields>> ReadXlsxRows(std::string_view bytes) {
    Archive archive(bytes);
    if (!archive.IsOpen()) return std::nullopt;
    const Workbook book = ReadWorkbook(archive);
    const auto sheet = archive.Read(book.sheetPath);
    if (!sheet) return std::nullopt;
    const std::vector<std::string> strings = ReadSharedStrings(archive, book.sharedStringsPath);
    const std::vector<CellFormat> formats = ReadCellFormats(archive, book.stylesPath);
    SheetReader reader(strings, formats, book.date1904);
    return reader.Read(*sheet);
}

}  // namespace quillo::interop
