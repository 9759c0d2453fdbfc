// The package side of reading an .xlsx workbook, shared by xlsx_import.cpp
// and not part of the library's interface: the zip held in memory, its parts
// unpacked and parsed as XML a chunk at a time under one budget, and the
// workbook found through the package's relations.
#pragma once

#include <unzip.h>

#include <QString>
#include <QStringView>
#include <QXmlStreamReader>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "interop/sheet_read.h"

namespace quillo::interop::xlsx {

// What every kept cell, string and style costs besides its text.
inline constexpr std::uint64_t kEntryCost = 32;

// Bytes as whole megabytes, rounded up, for the messages.
std::string Megabytes(std::uint64_t bytes);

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

struct MemoryZip {
    std::string_view bytes;
    std::size_t position = 0;
};

// A zip file held in memory, read through minizip.
class Archive {
public:
    explicit Archive(std::string_view bytes);
    ~Archive();
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;

    bool IsOpen() const { return file_ != nullptr; }
    bool Has(const std::string& name);

    // Opens a part for reading; its unpacked size as the zip states it.
    bool Open(const std::string& name, std::uint64_t& statedSize);
    // The next bytes of the open part: count, 0 at its end, < 0 on error.
    int Read(char* buffer, unsigned size);
    // Closes the open part; false when its CRC did not match (checked
    // only for a part read to its end).
    bool Close();

private:
    MemoryZip zip_;
    unzFile file_ = nullptr;
};

// Whether the reader is on an element of that local name.
bool Named(const QXmlStreamReader& xml, const char* name);
// The value of the current element's attribute; empty when it has none.
QStringView Attribute(const QXmlStreamReader& xml, const char* name);

// One part of the workbook as a stream of XML tokens, unpacked and parsed a
// chunk at a time so that a part is never held whole. A document type
// declaration is refused: a workbook has none, and its entities could
// expand a small file into gigabytes; so is a part nested deeper than any
// workbook is (the parser keeps every open element).
class PartReader {
public:
    // `what` names the part in messages (UTF-8).
    PartReader(Archive& archive, Budget& budget, std::string name, const char* what);
    ~PartReader();
    PartReader(const PartReader&) = delete;
    PartReader& operator=(const PartReader&) = delete;

    // False when the part is missing.
    bool Open();

    // The next token; NoToken at the end of the part or once the read failed
    // (the budget then holds why).
    QXmlStreamReader::TokenType Next();

    QXmlStreamReader& Xml() { return xml_; }
    // Share of the part read so far, 0 to 1000.
    int Permille() const;

    // The text of the current element, up to its end tag; charged.
    QString ElementText();

    void SkipElement();

private:
    // Reads up to the end tag of the current element; with `text`, gathers
    // the characters inside it there (charged).
    void ReadToEnd(QString* text);
    void Feed();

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
    int depth_ = 0;  // elements open
};

// Where the parts that make up the first sheet are.
struct Workbook {
    std::string sheetPath;
    std::string sharedStringsPath;
    std::string stylesPath;
    bool date1904 = false;
};

// The workbook and its first sheet, found through _rels/.rels and the
// workbook's own relations. Nothing when the file holds no workbook.
std::optional<Workbook> FindWorkbook(Archive& archive, Budget& budget);

}  // namespace quillo::interop::xlsx
