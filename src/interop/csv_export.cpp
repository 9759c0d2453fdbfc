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
    for (char c : cell) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

std::string FormatCsv(const ExportSheet& sheet) {
    std::string csv;
    const std::size_t columns = sheet.headers.size();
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
