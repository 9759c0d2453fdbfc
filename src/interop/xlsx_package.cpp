// Reading the package of an .xlsx workbook: the zip in memory, its parts
// as XML a chunk at a time, and the relations that lead to the first sheet.
#include "interop/xlsx_package.h"

#include <QByteArray>
#include <algorithm>
#include <cstring>
#include <vector>

namespace quillo::interop::xlsx {
namespace {

constexpr std::size_t kChunkBytes = 64 * 1024;
// Elements open at once in a part. A sheet needs 7 (worksheet, sheetData,
// row, c, is, r, t); whatever a writer adds stays far below this.
constexpr int kMaxDepth = 64;

// ---------------------------------------------------------------- zip in memory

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

}  // namespace

std::string Megabytes(std::uint64_t bytes) {
    return std::to_string((bytes + (1u << 20) - 1) >> 20);
}

Archive::Archive(std::string_view bytes) : zip_{bytes, 0} {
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

Archive::~Archive() {
    if (file_ != nullptr) unzClose(file_);
}

bool Archive::Has(const std::string& name) {
    return unzLocateFile(file_, name.c_str(), 2) == UNZ_OK;
}

bool Archive::Open(const std::string& name, std::uint64_t& statedSize) {
    if (unzLocateFile(file_, name.c_str(), 2) != UNZ_OK) return false;
    unz_file_info64 info{};
    if (unzGetCurrentFileInfo64(file_, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
        return false;
    statedSize = info.uncompressed_size;
    return unzOpenCurrentFile(file_) == UNZ_OK;
}

int Archive::Read(char* buffer, unsigned size) { return unzReadCurrentFile(file_, buffer, size); }

bool Archive::Close() { return unzCloseCurrentFile(file_) == UNZ_OK; }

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

PartReader::PartReader(Archive& archive, Budget& budget, std::string name, const char* what)
    : archive_(archive), budget_(budget), name_(std::move(name)), what_(what) {}

PartReader::~PartReader() {
    if (open_) archive_.Close();
}

bool PartReader::Open() {
    open_ = archive_.Open(name_, statedSize_);
    return open_;
}

QXmlStreamReader::TokenType PartReader::Next() {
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
        // The parser keeps every open element: a part nested millions deep
        // takes gigabytes though it unpacks to a few megabytes.
        if (token == QXmlStreamReader::StartElement && ++depth_ > kMaxDepth) {
            budget_.Fail(ReadFailure("表格层级过深，无法读取"));
            return QXmlStreamReader::NoToken;
        }
        if (token == QXmlStreamReader::EndElement) --depth_;
        sinceToken_ = 0;
        if (token == QXmlStreamReader::EndDocument) return QXmlStreamReader::NoToken;
        return token;
    }
}

int PartReader::Permille() const {
    if (statedSize_ == 0) return 0;
    return static_cast<int>(std::min<std::uint64_t>(1000, fed_ * 1000 / statedSize_));
}

QString PartReader::ElementText() {
    QString text;
    ReadToEnd(&text);
    return text;
}

void PartReader::SkipElement() { ReadToEnd(nullptr); }

void PartReader::ReadToEnd(QString* text) {
    int depth = 1;
    while (depth > 0) {
        const QXmlStreamReader::TokenType token = Next();
        if (token == QXmlStreamReader::NoToken) break;
        if (token == QXmlStreamReader::StartElement) ++depth;
        if (token == QXmlStreamReader::EndElement) --depth;
        if (text != nullptr && token == QXmlStreamReader::Characters) {
            if (!budget_.ChargeText(static_cast<std::uint64_t>(xml_.text().size()) * 2)) break;
            *text += xml_.text();
        }
    }
}

void PartReader::Feed() {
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

// ---------------------------------------------------------------- workbook parts

namespace {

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

}  // namespace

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

}  // namespace quillo::interop::xlsx
