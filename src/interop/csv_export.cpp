#include "interop/csv_export.h"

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

std::string FormatCsv(const ExportSheet& sheet) {
    std::string csv;
    const std::size_t columns = sheet.headers.size();
    // One allocation for the usual case: every cell with its quotes and comma.
    std::size_t size = 0;
    for (std::size_t row = 0; row < sheet.rowCount; ++row) {
        for (std::size_t column = 0; column < columns; ++column) {
            size += sheet.cell(row, column).size() + 3;
        }
        size += 2;
    }
    csv.reserve(size + size / 64 + 1024);
    for (std::size_t column = 0; column < columns; ++column) {
        if (column > 0) csv += ',';
        AppendCsvField(csv, sheet.headers[column], true);
    }
    csv += "\r\n";
    for (std::size_t row = 0; row < sheet.rowCount; ++row) {
        for (std::size_t column = 0; column < columns; ++column) {
            if (column > 0) csv += ',';
            const std::string_view cell = sheet.cell(row, column);
            if (column == sheet.routeColumn) {
                AppendCsvField(csv, RouteWithLineBreaks(cell));
            } else {
                AppendCsvField(csv, cell, column == sheet.countColumn);
            }
        }
        csv += "\r\n";
    }
    return csv;
}

}  // namespace quillo::interop
