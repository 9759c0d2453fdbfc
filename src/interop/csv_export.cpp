#include "interop/csv_export.h"

#include "files/atomic_file_writer.h"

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

// Builds the file text in `buffer`, handing it to `flush` whenever it holds
// a chunk's worth, and once more at the end. False when a flush failed.
bool EmitCsv(const ExportSheet& sheet, std::string& buffer,
             const std::function<bool(std::string&)>& flush) {
    const std::size_t columns = sheet.headers.size();
    for (std::size_t column = 0; column < columns; ++column) {
        if (column > 0) buffer += ',';
        AppendCsvField(buffer, sheet.headers[column], true);
    }
    buffer += "\r\n";
    for (std::size_t row = 0; row < sheet.rowCount; ++row) {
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

std::string FormatCsv(const ExportSheet& sheet) {
    std::string csv;
    std::string buffer;
    EmitCsv(sheet, buffer, [&csv](std::string& chunk) {
        csv += chunk;
        chunk.clear();
        return true;
    });
    return csv;
}

files::FileStatus WriteCsv(const QString& path, const ExportSheet& sheet) {
    files::RemoveStaleWriteTemps(path);
    files::AtomicFileWriter file(path, files::FileKind::Shared);
    if (!file.Status()) return file.Status();
    std::string buffer;
    buffer.reserve(kChunkBytes + kChunkBytes / 4);
    const bool written = EmitCsv(sheet, buffer, [&file](std::string& chunk) {
        const bool ok = file.Write(chunk);
        chunk.clear();
        return ok;
    });
    if (written) file.Commit();
    return file.Status();
}

}  // namespace quillo::interop
