#include "files/run_directory.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace quillo::files {

namespace {

// access() asks with the process's own rights, so ACLs and read-only mounts
// count, not only the mode bits.
bool MayWriteIn(const QString& directory) {
    return ::access(QFile::encodeName(directory).constData(), W_OK | X_OK) == 0;
}

RunDirectoryFacts FactsOfThisProcess() {
    RunDirectoryFacts facts;
    facts.programDirectory = QCoreApplication::applicationDirPath();
    facts.programDirectoryWritable = MayWriteIn(facts.programDirectory);
    facts.installed = IsInstalledProgram(facts.programDirectory);
    facts.xdgDataHome = qEnvironmentVariable("XDG_DATA_HOME");
    facts.home = QDir::homePath();
    return facts;
}

}  // namespace

QString ChooseRunDirectory(const RunDirectoryFacts& facts) {
    if (facts.programDirectoryWritable && !facts.installed) return facts.programDirectory;
    // A relative XDG_DATA_HOME is invalid and ignored, as is an empty one.
    QString dataHome = facts.xdgDataHome;
    if (dataHome.isEmpty() || QDir::isRelativePath(dataHome)) {
        dataHome = QDir(facts.home).filePath(QStringLiteral(".local/share"));
    }
    return QDir::cleanPath(QDir(dataHome).filePath(QStringLiteral("Quillo")));
}

bool IsInstalledProgram(const QString& programDirectory) {
    const QString entry = QStringLiteral("../share/applications/") + QLatin1String(QUILLO_APP_ID) +
                          QStringLiteral(".desktop");
    return QFileInfo(QDir(programDirectory).filePath(entry)).isFile();
}

QString ChosenRunDirectory() { return ChooseRunDirectory(FactsOfThisProcess()); }

QString RunDirectory() { return PrepareRunDirectory(FactsOfThisProcess()); }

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
