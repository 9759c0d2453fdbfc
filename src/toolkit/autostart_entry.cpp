#include "toolkit/autostart_entry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <utility>

#include "toolkit/app_identity.h"

namespace quillo::toolkit {

AutostartEntry::AutostartEntry(QString configHome) : configHome_(std::move(configHome)) {}

QString AutostartEntry::DefaultConfigHome() {
    const QString configured = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!configured.isEmpty() && QDir::isAbsolutePath(configured)) return configured;
    return QDir::home().filePath(QStringLiteral(".config"));
}

QString AutostartEntry::Path() const {
    return QDir(configHome_)
        .filePath(QStringLiteral("autostart/") + QLatin1String(kAppId) +
                  QStringLiteral(".desktop"));
}

bool AutostartEntry::Exists() const { return QFileInfo::exists(Path()); }

bool AutostartEntry::Write(const QString& program) const {
    const QString exec = DesktopExecValue(program);
    if (exec.isEmpty()) return false;
    if (!QDir().mkpath(QFileInfo(Path()).path())) return false;
    // Desktop entries are UTF-8 whatever the program's own files use.
    const QString text = QStringLiteral(
                             "[Desktop Entry]\n"
                             "Type=Application\n"
                             "Name=Quillo\n"
                             "Name[zh_CN]=Quillo快递批量查询助手\n"
                             "Comment=Track courier parcels in bulk\n"
                             "Comment[zh_CN]=批量查询快递单号的物流轨迹\n"
                             "Exec=%1\n"
                             "Icon=%2\n"
                             "Terminal=false\n")
                             .arg(exec, QLatin1String(kAppId));
    QSaveFile file(Path());
    if (!file.open(QIODevice::WriteOnly)) return false;
    const QByteArray bytes = text.toUtf8();
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

bool AutostartEntry::Remove() const {
    QFile::remove(Path());
    return !Exists();
}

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
