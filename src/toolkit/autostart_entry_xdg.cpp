#include "toolkit/autostart_entry.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <string_view>
#include <utility>

#include "files/atomic_file_writer.h"
#include "toolkit/app_identity.h"

namespace quillo::toolkit {
namespace {

// Creates `folder` and the folders above it that are missing, each 0700
// (mkdir's mode, so no umask can widen it); those already there are left as
// they are.
bool MakeOwnerOnlyFolders(const QString& folder) {
    const QString absolute = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    if (QFileInfo(absolute).isDir()) return true;
    const QString parent = QFileInfo(absolute).path();
    if (parent == absolute || !MakeOwnerOnlyFolders(parent)) return false;
    const QByteArray name = QFile::encodeName(absolute);
    return ::mkdir(name.constData(), 0700) == 0 || (errno == EEXIST && QFileInfo(absolute).isDir());
}

}  // namespace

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
    if (!MakeOwnerOnlyFolders(QFileInfo(Path()).path())) return false;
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
    // What runs at login is the owner's alone to change: the entry is
    // owner-only whatever the umask.
    const QByteArray bytes = text.toUtf8();
    return files::WriteFileAtomically(Path(), std::string_view(bytes.constData(), bytes.size()),
                                      files::FileKind::Private)
        .Ok();
}

bool AutostartEntry::Remove() const {
    QFile::remove(Path());
    return !Exists();
}

}  // namespace quillo::toolkit
