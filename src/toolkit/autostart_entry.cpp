#include "toolkit/autostart_entry.h"

namespace quillo::toolkit {

QString DesktopExecValue(const QString& program) {
    // Characters that make the desktop entry rules ask for a quoted argument.
    static const QString reserved = QStringLiteral(" \t\"'\\><~|&;$*?#()`");
    QString argument;
    bool quote = false;
    for (const QChar c : program) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) return {};
        if (reserved.contains(c)) quote = true;
        // Inside quotes these four take a backslash.
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') argument += u'\\';
        argument += c;
    }
    if (quote) argument = QStringLiteral("\"") + argument + QStringLiteral("\"");
    // The value is a string first: its own escape for the backslash, then
    // the field code escape for %.
    argument.replace(u'\\', QStringLiteral("\\\\"));
    argument.replace(u'%', QStringLiteral("%%"));
    return argument;
}

}  // namespace quillo::toolkit
