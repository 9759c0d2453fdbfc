// The XDG autostart entry that starts the program with the desktop session:
// <config home>/autostart/<desktop id>.desktop, the config home being
// $XDG_CONFIG_HOME (by default ~/.config). The entry's presence is the
// setting; nothing else records it.
#pragma once

#include <QString>

namespace quillo::toolkit {

class AutostartEntry {
public:
    explicit AutostartEntry(QString configHome);

    // $XDG_CONFIG_HOME, or ~/.config when it is unset, empty or relative.
    static QString DefaultConfigHome();

    QString Path() const;
    bool Exists() const;

    // Writes the entry so that the session starts `program` (an absolute
    // path), creating the autostart folder when needed. False when it cannot.
    bool Write(const QString& program) const;

    // True when no entry is left.
    bool Remove() const;

private:
    QString configHome_;
};

// `program` as the Exec value of a desktop entry: quoted where the desktop
// entry rules ask for it, with % doubled and backslashes escaped. Empty for a
// path no Exec value can hold (a control character).
QString DesktopExecValue(const QString& program);

}  // namespace quillo::toolkit
