#include "interop/xlsx_import.h"

#include <unzip.h>

#include <QByteArray>
#include <QString>
#include <QXmlStreamReader>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <string>

#include "text/gbk_text.h"

namespace quillo::interop {
namespace {

// A cell in column XFD of every row would make every row 16 384 cells wide.
constexpr int kMaxColumns = 256;
// What every kept cell, string and style costs besides its text.
constexpr std::uint64_t kEntryCost = 32;
constexpr std::size_t kChunkBytes = 64 * 1024;

std::string Megabytes(std::uint64_t bytes) {
    return std::to_string((bytes + (1u << 20) - 1) >> 20);
}

// Everything a read produces is charged here; the first limit crossed ends
// the read with its reason.
class Budget {
public:
    Budget(const ReadLimits& limits, const ReadControl& control)
        : limits_(limits), control_(control) {}

    bool Failed() const { return !error_.empty() || cancelled_; }
    const std::string& Error() const { return error_; }
    bool Cancelled() const { return cancelled_; }

    bool ChargeText(std::uint64_t bytes) {
        text_ += bytes;
        if (text_ > limits_.maxTextBytes && error_.empty()) {
            error_ =
                ReadFailure(("表格内容超过" + Megabytes(limits_.maxTextBytes) + " MB").c_str());
        }
        return !Failed();
    }
    bool ChargeUnpacked(std::uint64_t bytes) {
        unpacked_ += bytes;
        if (unpacked_ > limits_.maxUnpackedBytes && error_.empty()) {
            error_ = ReadFailure(
                ("表格解压后超过" + Megabytes(limits_.maxUnpackedBytes) + " MB").c_str());
        }
        if (control_.Cancelled()) cancelled_ = true;
        return !Failed();
    }
    void Fail(std::string error) {
        if (error_.empty()) error_ = std::move(error);
    }
    std::uint64_t TokenLimit() const { return limits_.maxTokenBytes; }
    const ReadControl& Control() const { return control_; }

private:
    const ReadLimits& limits_;
    const ReadControl& control_;
    std::uint64_t text_ = 0;
    std::uint64_t unpacked_ = 0;
    std::string error_;
    bool cancelled_ = false;
};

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
    bool Has(const std::string& name) { return unzLocateFile(file_, name.c_str(), 2) == UNZ_OK; }

    // Opens a part for reading; its unpacked size as the zip states it.
    bool Open(const std::string& name, std::uint64_t& statedSize) {
        if (unzLocateFile(file_, name.c_str(), 2) != UNZ_OK) return false;
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(file_, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
            return false;
        statedSize = info.uncompressed_size;
        return unzOpenCurrentFile(file_) == UNZ_OK;
    }
    // The next bytes of the open part: count, 0 at its end, < 0 on error.
    int Read(char* buffer, unsigned size) { return unzReadCurrentFile(file_, buffer, size); }
    // Closes the open part; false when its CRC did not match (checked
    // only for a part read to its end).
    bool Close() { return unzCloseCurrentFile(file_) == UNZ_OK; }

private:
    MemoryZip zip_;
    unzFile file_ = nullptr;
};

// ---------------------------------------------------------------- parts as XML

bool Named(const QXmlStreamReader& xml, const char* name) {
    return xml.name() == QLatin1StringView(name);
}

QStringView Attribute(const QXmlStreamReader& xml, const char* name) {
    for (const QXmlStreamAttribute& attribute : xml.attributes()) {
        if (attribute.name() == QLatin1StringView(name)) return attribute.value();
    }
    return {};
}

// One part of the workbook as a stream of XML tokens, unpacked and parsed a
// chunk at a time so that a part is never held whole. A document type
// declaration is refused: a workbook has none, and its entities could
// expand a small file into gigabytes.
class PartReader {
public:
    PartReader(Archive& archive, Budget& budget, std::string name, const char* what)
        : archive_(archive), budget_(budget), name_(std::move(name)), what_(what) {}
    ~PartReader() {
        if (open_) archive_.Close();
    }
    PartReader(const PartReader&) = delete;
    PartReader& operator=(const PartReader&) = delete;

    // False when the part is missing.
    bool Open() {
        open_ = archive_.Open(name_, statedSize_);
        return open_;
    }

    // The next token; NoToken at the end of the part or once the read failed
    // (the budget then holds why).
    QXmlStreamReader::TokenType Next() {
        for (;;) {
            if (budget_.Failed()) return QXmlStreamReader::NoToken;
            const QXmlStreamReader::TokenType token = xml_.readNext();
            if (xml_.error() == QXmlStreamReader::PrematureEndOfDocumentError && !ended_) {
                Feed();
                continue;
            }
            if (xml_.hasError()) {
                budget_.Fail(ReadFailure(("表格的" + std::string(what_) + "部分已损坏（第" +
                                          std::to_string(xml_.lineNumber()) + "行：" +
                                          xml_.errorString().toStdString() + "）")
                                             .c_str()));
                return QXmlStreamReader::NoToken;
            }
            if (token == QXmlStreamReader::DTD || token == QXmlStreamReader::EntityReference) {
                budget_.Fail(ReadFailure("表格含有实体定义（DTD），不予读取"));
                return QXmlStreamReader::NoToken;
            }
            sinceToken_ = 0;
            if (token == QXmlStreamReader::EndDocument) return QXmlStreamReader::NoToken;
            return token;
        }
    }

    QXmlStreamReader& Xml() { return xml_; }
    // Share of the part read so far, 0 to 1000.
    int Permille() const {
        if (statedSize_ == 0) return 0;
        return static_cast<int>(std::min<std::uint64_t>(1000, fed_ * 1000 / statedSize_));
    }

    // The text of the current element, up to its end tag; charged.
    QString ElementText() {
        QString text;
        int depth = 1;
        while (depth > 0) {
            const QXmlStreamReader::TokenType token = Next();
            if (token == QXmlStreamReader::NoToken) break;
            if (token == QXmlStreamReader::StartElement) ++depth;
            if (token == QXmlStreamReader::EndElement) --depth;
            if (token == QXmlStreamReader::Characters) {
                if (!budget_.ChargeText(static_cast<std::uint64_t>(xml_.text().size()) * 2)) break;
                text += xml_.text();
            }
        }
        return text;
    }

    void SkipElement() {
        int depth = 1;
        while (depth > 0) {
            const QXmlStreamReader::TokenType token = Next();
            if (token == QXmlStreamReader::NoToken) break;
            if (token == QXmlStreamReader::StartElement) ++depth;
            if (token == QXmlStreamReader::EndElement) --depth;
        }
    }

private:
    void Feed() {
        // A token that never ends would make the parser buffer all of it.
        if (sinceToken_ > budget_.TokenLimit()) {
            budget_.Fail(ReadFailure(("表格的" + std::string(what_) + "部分含有超过" +
                                      Megabytes(budget_.TokenLimit()) + " MB的单个内容")
                                         .c_str()));
            return;
        }
        char buffer[kChunkBytes];
        const int count = archive_.Read(buffer, sizeof buffer);
        if (count < 0) {
            budget_.Fail(ReadFailure(("表格的" + std::string(what_) + "部分无法解压").c_str()));
            return;
        }
        if (count == 0) {
            ended_ = true;
            open_ = false;
            if (!archive_.Close()) {
                budget_.Fail(ReadFailure(("表格的" + std::string(what_) + "部分校验失败").c_str()));
            }
            return;
        }
        if (!budget_.ChargeUnpacked(static_cast<std::uint64_t>(count))) return;
        fed_ += static_cast<std::uint64_t>(count);
        sinceToken_ += static_cast<std::uint64_t>(count);
        xml_.addData(QByteArray(buffer, count));
    }

    Archive& archive_;
    Budget& budget_;
    std::string name_;
    const char* what_;
    QXmlStreamReader xml_;
    bool open_ = false;
    bool ended_ = false;
    std::uint64_t statedSize_ = 0;
    std::uint64_t fed_ = 0;
    std::uint64_t sinceToken_ = 0;
};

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

// The folder of a part ("xl/" for "xl/workbook.xml").
std::string FolderOf(const std::string& part) {
    const std::size_t slash = part.rfind('/');
    return slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
}

// A relation's target as a part name: absolute ("/xl/…") or relative to
// `folder`, with "dir/../" folded.
std::string PartPath(const std::string& folder, QStringView target) {
    std::string path = target.toUtf8().toStdString();
    if (!path.empty() && path[0] == '/') {
        path.erase(0, 1);
    } else {
        path = folder + path;
    }
    for (std::size_t up = path.find("/../"); up != std::string::npos; up = path.find("/../")) {
        const std::size_t start = up == 0 ? std::string::npos : path.rfind('/', up - 1);
        path.erase(start == std::string::npos ? 0 : start + 1,
                   up + 4 - (start == std::string::npos ? 0 : start + 1));
    }
    if (path.rfind("../", 0) == 0) path.erase(0, 3);
    return path;
}

// ---------------------------------------------------------------- workbook parts

struct Workbook {
    std::string sheetPath;
    std::string sharedStringsPath;
    std::string stylesPath;
    bool date1904 = false;
};

struct Relation {
    QString id;
    QString type;
    QString target;
};

// The relations of a .rels part; nothing when the part is missing.
std::vector<Relation> ReadRelations(Archive& archive, Budget& budget, const std::string& name) {
    std::vector<Relation> relations;
    PartReader part(archive, budget, name, "关系");
    if (!part.Open()) return relations;
    for (auto token = part.Next(); token != QXmlStreamReader::NoToken; token = part.Next()) {
        if (token != QXmlStreamReader::StartElement || !Named(part.Xml(), "Relationship")) continue;
        const QXmlStreamReader& xml = part.Xml();
        Relation relation{Attribute(xml, "Id").toString(), Attribute(xml, "Type").toString(),
                          Attribute(xml, "Target").toString()};
        if (!budget.ChargeText(kEntryCost + static_cast<std::uint64_t>(relation.id.size() +
                                                                       relation.type.size() +
                                                                       relation.target.size()) *
                                                2))
            break;
        relations.push_back(std::move(relation));
    }
    return relations;
}

// The workbook and its first sheet, found through _rels/.rels and the
// workbook's own relations. Nothing when the file holds no workbook.
std::optional<Workbook> FindWorkbook(Archive& archive, Budget& budget) {
    std::string workbookPath;
    for (const Relation& relation : ReadRelations(archive, budget, "_rels/.rels")) {
        if (relation.type.endsWith(u"/officeDocument") && !relation.target.isEmpty()) {
            workbookPath = PartPath("", relation.target);
            break;
        }
    }
    if (budget.Failed()) return std::nullopt;
    // A package without the root relations: where every writer puts it.
    if (workbookPath.empty()) workbookPath = "xl/workbook.xml";
    const std::string folder = FolderOf(workbookPath);

    Workbook book;
    QString firstSheetId;
    bool sheets = false;
    {
        PartReader part(archive, budget, workbookPath, "工作簿");
        if (!part.Open()) return std::nullopt;
        for (auto token = part.Next(); token != QXmlStreamReader::NoToken; token = part.Next()) {
            if (token != QXmlStreamReader::StartElement) continue;
            const QXmlStreamReader& xml = part.Xml();
            if (Named(xml, "workbookPr")) {
                const QStringView value = Attribute(xml, "date1904");
                book.date1904 = value == u"1" || value == u"true";
            } else if (Named(xml, "sheet") && !sheets) {
                sheets = true;
                firstSheetId = Attribute(xml, "id").toString();
            }
        }
    }
    if (budget.Failed()) return std::nullopt;
    const std::string relsPath = folder + "_rels/" + workbookPath.substr(folder.size()) + ".rels";
    for (const Relation& relation : ReadRelations(archive, budget, relsPath)) {
        if (relation.target.isEmpty()) continue;
        if (book.sheetPath.empty() && !firstSheetId.isEmpty() && relation.id == firstSheetId) {
            book.sheetPath = PartPath(folder, relation.target);
        } else if (relation.type.endsWith(u"/sharedStrings")) {
            book.sharedStringsPath = PartPath(folder, relation.target);
        } else if (relation.type.endsWith(u"/styles")) {
            book.stylesPath = PartPath(folder, relation.target);
        }
    }
    if (budget.Failed()) return std::nullopt;
    if (book.sheetPath.empty()) book.sheetPath = folder + "worksheets/sheet1.xml";
    if (book.sharedStringsPath.empty()) book.sharedStringsPath = folder + "sharedStrings.xml";
    if (book.stylesPath.empty()) book.stylesPath = folder + "styles.xml";
    if (!archive.Has(book.sheetPath)) return std::nullopt;
    return book;
}

// The shared strings, each once; cells refer to them by index.
struct SharedStrings {
    std::vector<std::string> texts;
    std::vector<bool> lossy;
};

SharedStrings ReadSharedStrings(Archive& archive, Budget& budget, const std::string& path) {
    SharedStrings strings;
    PartReader part(archive, budget, path, "共享字符串");
    if (!part.Open()) return strings;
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
            bool ok = false;
            const qulonglong index = value.trimmed().toULongLong(&ok);
            if (!ok || index >= strings_.texts.size()) return {};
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
    const std::optional<Workbook> book = FindWorkbook(archive, budget);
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
