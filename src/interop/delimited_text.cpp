#include "interop/delimited_text.h"

#include <QString>
#include <algorithm>
#include <cstring>

#include "numbers/number_intake.h"
#include "text/gbk_text.h"

namespace quillo::interop {
namespace {

constexpr std::size_t kReportBytes = 256 * 1024;
constexpr std::uint64_t kCellCost = 32;
// A sheet's width: no spreadsheet has more columns, so no row of ours does.
constexpr std::size_t kMaxCellsPerRow = 16384;

// ="digits" -> digits
void UnwrapTextFormula(std::string& field) {
    if (field.size() >= 3 && field[0] == '=' && field[1] == '"' && field.back() == '"' &&
        field.find('"', 2) == field.size() - 1) {
        field = field.substr(2, field.size() - 3);
    }
}

// "'=x" -> "=x": the guard our export puts before a cell that starts like a formula.
void DropFormulaGuard(std::string& field) {
    if (field.size() >= 2 && field[0] == '\'' &&
        std::string_view("=+-@\t\r").find(field[1]) != std::string_view::npos) {
        field.erase(0, 1);
    }
}

bool HasMultiByte(std::string_view bytes) {
    return std::any_of(bytes.begin(), bytes.end(),
                       [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// UTF-8 when the bytes are valid UTF-8 with characters beyond ASCII. Short
// GBK text can be valid UTF-8 by accident ("顺" CB B3 is U+02F3), but then
// only as two-byte sequences of characters GBK lacks: UTF-8 whose every
// character GBK holds, or with a sequence of three bytes or more (every
// Chinese character), is taken as UTF-8.
bool LooksLikeUtf8(std::string_view bytes) {
    if (!HasMultiByte(bytes) || !text::IsValidUtf8(bytes)) return false;
    for (char c : bytes) {
        if ((static_cast<unsigned char>(c) & 0xF0) >= 0xE0) return true;
    }
    const std::string gbk = text::Utf8ToGbk(bytes);
    return std::count(gbk.begin(), gbk.end(), '?') == std::count(bytes.begin(), bytes.end(), '?');
}

std::string Utf16ToUtf8(std::string_view bytes, bool littleEndian) {
    QString text;
    text.reserve(static_cast<qsizetype>(bytes.size() / 2));
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto a = static_cast<unsigned char>(bytes[i]);
        const auto b = static_cast<unsigned char>(bytes[i + 1]);
        text.append(QChar(static_cast<char16_t>(littleEndian ? (b << 8) | a : (a << 8) | b)));
    }
    return text.toUtf8().toStdString();
}

// Whether a field can total the sheet (合计, 总计, 共20单 …): every such text
// holds 计, 总 or 共.
bool MayTotal(std::string_view field, bool utf8) {
    if (utf8) {
        return field.find("\xE8\xAE\xA1") != std::string_view::npos ||
               field.find("\xE6\x80\xBB") != std::string_view::npos ||
               field.find("\xE5\x85\xB1") != std::string_view::npos;
    }
    return field.find("\xBC\xC6") != std::string_view::npos ||
           field.find("\xD7\xDC") != std::string_view::npos ||
           field.find("\xB9\xB2") != std::string_view::npos;
}

std::size_t LineOf(std::string_view text, std::size_t position) {
    std::size_t line = 1;
    for (std::size_t i = 0; i < position && i < text.size(); ++i) {
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n')))
            ++line;
    }
    return line;
}

}  // namespace

SheetRead ReadDelimitedText(std::string_view bytes, char delimiter, const ReadLimits& limits,
                            const ReadControl& control) {
    std::vector<numbers::SheetRow> rows;
    CollectingSink sink(rows);
    SheetRead read = ReadDelimited(bytes, delimiter, sink, limits, control);
    if (read.Ok()) read.rows = std::move(rows);
    return read;
}

SheetRead ReadDelimited(std::string_view bytes, char delimiter, RowSink& sink,
                        const ReadLimits& limits, const ReadControl& control) {
    SheetRead read;
    RowFeed feed(sink);
    std::string converted;
    bool utf8 = false;
    const auto starts = [bytes](std::string_view mark) {
        return bytes.substr(0, mark.size()) == mark;
    };
    if (starts("\xFF\xFE") || starts("\xFE\xFF")) {
        converted = Utf16ToUtf8(bytes.substr(2), starts("\xFF\xFE"));
        bytes = converted;
        utf8 = true;
    } else if (starts("\xEF\xBB\xBF")) {
        bytes.remove_prefix(3);
        utf8 = true;
    }
    const std::size_t zero = bytes.find('\0');
    if (zero != std::string_view::npos) {
        read.error = ReadFailure(
            ("文件第" + std::to_string(LineOf(bytes, zero)) + "行含有空字符（0x00），不是文本文件")
                .c_str());
        return read;
    }
    if (!utf8) utf8 = LooksLikeUtf8(bytes);

    // Delimiter, quote, CR and LF are all below 0x40, so none of them can be
    // the second byte of a GBK character or part of a UTF-8 one: a byte-wise
    // scan is safe for both.
    std::uint64_t charged = 0;
    std::size_t record = 1;
    numbers::SheetRow row;
    row.line = 1;
    std::size_t column = 0;  // of the field being read
    bool rowHasText = false;
    std::string field;
    bool quoted = false;     // inside a quoted field
    bool wasQuoted = false;  // the current field was quoted
    bool fieldStart = true;
    std::size_t quoteAt = 0;
    bool failed = false;
    // Fails once what is kept, with `pending` bytes not charged yet, is over the limit.
    const auto tooMuch = [&](std::uint64_t pending) {
        if (failed || charged + pending <= limits.maxTextBytes) return;
        read.error = ReadFailure(
            ("文件内容超过" + std::to_string((limits.maxTextBytes + (1u << 20) - 1) >> 20) +
             " MB")
                .c_str());
        failed = true;
    };
    const auto endField = [&] {
        UnwrapTextFormula(field);
        DropFormulaGuard(field);
        if (!field.empty()) rowHasText = true;
        // A column not kept: only a cell that totals the sheet stays.
        bool kept = feed.Keeps(column);
        if (!kept && !field.empty() && MayTotal(field, utf8)) {
            kept = numbers::IsTotalsCell(utf8 ? text::Utf8ToGbk(field) : field);
        }
        if (!kept) field.clear();
        if (utf8 && HasMultiByte(field)) {
            numbers::SheetRow cell = numbers::RowOfUtf8Cells(field, '\0', record);
            if (!cell.lossyCells.empty()) row.lossyCells.push_back(column);
            field = std::move(cell.cells[0]);
        }
        // Charged as each field ends, not as its row ends: a file that is one
        // long line of delimiters is stopped as it grows.
        charged += (feed.Narrowed() ? 0 : kCellCost) + field.size();
        if (column >= kMaxCellsPerRow && !failed) {
            read.error = ReadFailure(("文件第" + std::to_string(record) + "行超过" +
                                      std::to_string(kMaxCellsPerRow) + "列")
                                         .c_str());
            failed = true;
        }
        tooMuch(0);
        if (failed) return;
        if (!feed.Narrowed()) {
            row.cells.push_back(std::move(field));
        } else if (!field.empty()) {
            if (row.cells.size() <= column) row.cells.resize(column + 1);
            row.cells[column] = std::move(field);
        }
        ++column;
        field.clear();
        wasQuoted = false;
        fieldStart = true;
    };
    const auto endRow = [&] {
        endField();
        if (failed) return;
        if (rowHasText) {
            if (feed.Narrowed()) {
                charged += RowFeed::kRowCost;
                tooMuch(0);
                if (failed) return;
            }
            feed.Row(std::move(row));
        }
        row = numbers::SheetRow();
        row.line = ++record;
        column = 0;
        rowHasText = false;
    };
    std::size_t nextReport = kReportBytes;
    std::size_t i = 0;
    while (i < bytes.size() && !failed) {
        if (i >= nextReport) {
            nextReport += kReportBytes;
            if (control.Cancelled()) {
                read.cancelled = true;
                return read;
            }
            control.Report(static_cast<int>(i * 1000 / bytes.size()));
            // A field that never ends (one long quoted cell) is charged as it grows.
            tooMuch(field.size());
            if (failed) break;
        }
        const char c = bytes[i];
        // Up to the next report, runs of plain bytes are taken whole.
        const std::size_t limit = std::min(bytes.size(), nextReport);
        if (quoted && c != '"') {
            const void* quote = std::memchr(bytes.data() + i, '"', limit - i);
            const std::size_t end =
                quote != nullptr ? static_cast<std::size_t>(static_cast<const char*>(quote) - bytes.data())
                                 : limit;
            field.append(bytes.data() + i, end - i);
            i = end;
            continue;
        }
        if (!quoted && c != delimiter && c != '\r' && c != '\n' && !(c == '"' && fieldStart)) {
            std::size_t end = i + 1;
            while (end < limit && bytes[end] != delimiter && bytes[end] != '\r' && bytes[end] != '\n') {
                ++end;
            }
            field.append(bytes.data() + i, end - i);
            fieldStart = false;
            i = end;
            continue;
        }
        if (quoted) {
            if (c == '"') {
                if (i + 1 < bytes.size() && bytes[i + 1] == '"') {
                    field += '"';
                    i += 2;
                    continue;
                }
                quoted = false;
            } else {
                field += c;
            }
            ++i;
            continue;
        }
        if (c == '"' && fieldStart) {
            quoted = true;
            wasQuoted = true;
            fieldStart = false;
            quoteAt = i;
        } else if (c == delimiter) {
            endField();
        } else if (c == '\r' || c == '\n') {
            endRow();
            if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
        } else {
            field += c;
            fieldStart = false;
        }
        ++i;
    }
    if (failed) return read;
    if (quoted) {
        read.error = ReadFailure(("文件第" + std::to_string(LineOf(bytes, quoteAt)) +
                                  "行的引号没有闭合，其后各行无法分开")
                                     .c_str());
        return read;
    }
    if (!field.empty() || column > 0 || wasQuoted) endRow();
    if (!failed) feed.End();
    return read;
}

}  // namespace quillo::interop
