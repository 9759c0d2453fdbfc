#include "interop/delimited_text.h"

namespace quillo::interop {
namespace {

// ="digits" -> digits
void UnwrapTextFormula(std::string& field) {
    if (field.size() >= 3 && field[0] == '=' && field[1] == '"' && field.back() == '"' &&
        field.find('"', 2) == field.size() - 1) {
        field = field.substr(2, field.size() - 3);
    }
}

bool HasText(const Fields& row) {
    for (const std::string& field : row) {
        if (!field.empty()) return true;
    }
    return false;
}

}  // namespace

std::vector<Fields> ReadDelimitedRows(std::string_view gbk, char delimiter) {
    // Delimiter, quote, CR and LF are all below 0x40, so none of them can be
    // the second byte of a GBK character: a byte-wise scan is safe.
    std::vector<Fields> rows;
    Fields row;
    std::string field;
    bool quoted = false;     // inside a quoted field
    bool wasQuoted = false;  // the current field was quoted
    bool fieldStart = true;
    const auto endField = [&] {
        UnwrapTextFormula(field);
        row.push_back(std::move(field));
        field.clear();
        wasQuoted = false;
        fieldStart = true;
    };
    const auto endRow = [&] {
        endField();
        if (HasText(row)) rows.push_back(std::move(row));
        row.clear();
    };
    std::size_t i = 0;
    while (i < gbk.size()) {
        const char c = gbk[i];
        if (quoted) {
            if (c == '"') {
                if (i + 1 < gbk.size() && gbk[i + 1] == '"') {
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
        } else if (c == delimiter) {
            endField();
        } else if (c == '\r' || c == '\n') {
            endRow();
            if (c == '\r' && i + 1 < gbk.size() && gbk[i + 1] == '\n') ++i;
        } else {
            field += c;
            fieldStart = false;
        }
        ++i;
    }
    if (!field.empty() || !row.empty() || wasQuoted) endRow();
    return rows;
}

}  // namespace quillo::interop
