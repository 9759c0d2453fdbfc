#include "files/run_directory.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace quillo::files {

QString ChooseRunDirectory(const RunDirectoryFacts& facts) {
    if (facts.programDirectoryWritable && !facts.installed) return facts.programDirectory;
    // A relative XDG_DATA_HOME is invalid and ignored, as is an empty one.
    QString dataHome = facts.xdgDataHome;
    if (dataHome.isEmpty() || QDir::isRelativePath(dataHome)) {
        dataHome = QDir(facts.home).filePath(QStringLiteral(".local/share"));
    }
    return QDir::cleanPath(QDir(dataHome).filePath(QStringLiteral("Quillo")));
}

QString ChosenRunDirectory() { return ChooseRunDirectory(RunDirectoryFactsOfThisProcess()); }

QString RunDirectory() { return PrepareRunDirectory(RunDirectoryFactsOfThisProcess()); }

QString PrepareRunDirectory(const RunDirectoryFacts& facts) {
    const QString directory = ChooseRunDirectory(facts);
    if (!QFileInfo(directory).isDir()) {
        // softset.ini holds the service login and signature: the folder is
        // the user's alone. A folder that cannot be made shows up later as
        // saves that fail, as an unwritable run folder always has.
        QDir().mkpath(QFileInfo(directory).path());
        QDir().mkdir(directory, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    return directory;
}

QString FileInDirectory(const QString& directory, const QString& name) {
    return QDir(directory).filePath(name);
}

}  // namespace quillo::files
