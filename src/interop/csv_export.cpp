#include "interop/csv_export.h"

#include <cerrno>

#include "files/atomic_file_writer.h"
#include "text/gbk_text.h"

namespace quillo::interop {

void AppendCsvField(std::string& out, std::string_view cell, bool plainNumber) {
    out += '"';
    if (!plainNumber && AllDigits(cell)) {
        // ="<digits>", with the quotes doubled inside the quoted field.
        out += "=\"\"";
        out += cell;
        out += "\"\"\"";
        return;
    }
    if (!cell.empty() && (cell[0] == '=' || cell[0] == '+' || cell[0] == '-' || cell[0] == '@' ||
                          cell[0] == '\t' || cell[0] == '\r')) {
        out += '\'';
    }
    // Quotes doubled; the runs between them appended whole.
    for (std::size_t quote = cell.find('"'); quote != std::string_view::npos;
         quote = cell.find('"')) {
        out.append(cell.substr(0, quote + 1));
        out += '"';
        cell.remove_prefix(quote + 1);
    }
    out.append(cell);
    out += '"';
}

namespace {

constexpr std::size_t kChunkBytes = 1 << 20;

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// Builds the file text in `buffer`, handing it to `flush` whenever it holds
// a chunk's worth of whole rows, and once more at the end; in UTF-8 each
// chunk is converted before it goes. False when a flush failed.
bool EmitCsv(const ExportSheet& sheet, CsvEncoding encoding, std::string& buffer,
             const std::function<bool(std::string&)>& give, bool* stopped = nullptr) {
    std::string converted;
    const std::function<bool(std::string&)> flush = [&](std::string& chunk) {
        if (encoding == CsvEncoding::kGbk) {
            // A customer's name may hold a character GBK lacks (in its
            // GB18030 form): a GBK file shows it as '?'.
            if (text::HasFourByteCharacter(chunk)) chunk = text::Gb18030ToGbk(chunk);
            return give(chunk);
        }
        converted = text::GbkToUtf8(chunk);
        chunk.clear();
        return give(converted);
    };
    if (encoding == CsvEncoding::kUtf8) {
        std::string bom(kUtf8Bom);
        if (!give(bom)) return false;
    }
    const std::size_t columns = sheet.headers.size();
    for (std::size_t column = 0; column < columns; ++column) {
        if (column > 0) buffer += ',';
        AppendCsvField(buffer, sheet.headers[column], true);
    }
    buffer += "\r\n";
    for (std::size_t row = 0; row < sheet.rowCount; ++row) {
        if (sheet.stop && sheet.stop(row)) {
            if (stopped != nullptr) *stopped = true;
            return false;
        }
        for (std::size_t column = 0; column < columns; ++column) {
            if (column > 0) buffer += ',';
            const std::string_view cell = sheet.cell(row, column);
            if (column == sheet.routeColumn) {
                AppendCsvField(buffer, RouteWithLineBreaks(cell));
            } else {
                AppendCsvField(buffer, cell, column == sheet.countColumn);
            }
        }
        buffer += "\r\n";
        if (buffer.size() >= kChunkBytes && !flush(buffer)) return false;
    }
    return flush(buffer);
}

}  // namespace

std::string FormatCsv(const ExportSheet& sheet, CsvEncoding encoding) {
    std::string csv;
    std::string buffer;
    EmitCsv(sheet, encoding, buffer, [&csv](std::string& chunk) {
        csv += chunk;
        chunk.clear();
        return true;
    });
    return csv;
}

files::FileStatus WriteCsv(const QString& path, const ExportSheet& sheet, CsvEncoding encoding) {
    files::RemoveStaleWriteTemps(path);
    files::AtomicFileWriter file(path, files::FileKind::Shared);
    if (!file.Status()) return file.Status();
    std::string buffer;
    buffer.reserve(kChunkBytes + kChunkBytes / 4);
    bool stopped = false;
    const bool written = EmitCsv(
        sheet, encoding, buffer,
        [&file](std::string& chunk) {
            const bool ok = file.Write(chunk);
            chunk.clear();
            return ok;
        },
        &stopped);
    if (stopped) return files::FileStatus{ECANCELED};
    if (written) file.Commit();
    return file.Status();
}

}  // namespace quillo::interop
