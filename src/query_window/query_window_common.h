// What the QueryWindow's source files share: notice texts and kinds, and the
// remark and CSV field rules. Not for use outside the QueryWindow.
#pragma once

#include <QString>
#include <string>

#include "text/gbk_text.h"

namespace quillo::ui::window_detail {

inline constexpr int kInformation = 1;
inline constexpr int kError = 3;

inline const std::string& NoticeTitle() {
    static const std::string title = text::Gbk("软件提示：");
    return title;
}

inline const std::string& CrLf() {
    static const std::string crLf = "\r\n";
    return crLf;
}

// A remark is one field of a dat.dat line: no "&", no line break.
inline QString CleanRemark(QString remark) {
    remark.remove(QChar(u'&'));
    remark.remove(QChar(u'\r'));
    remark.remove(QChar(u'\n'));
    remark.remove(QChar(0x2028));
    remark.remove(QChar(0x2029));
    return remark;
}

// One CSV field, quoted; a text that a spreadsheet would run as a formula is
// kept as text.
inline std::string CsvField(const std::string& cell) {
    std::string field = "\"";
    if (!cell.empty() && (cell[0] == '=' || cell[0] == '+' || cell[0] == '-' || cell[0] == '@' ||
                          cell[0] == '\t' || cell[0] == '\r')) {
        field += '\'';
    }
    for (char c : cell) {
        if (c == '"') field += '"';
        field += c;
    }
    field += '"';
    return field;
}

}  // namespace quillo::ui::window_detail
