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

}  // namespace

RunDirectoryFacts RunDirectoryFactsOfThisProcess() {
    RunDirectoryFacts facts;
    facts.programDirectory = QCoreApplication::applicationDirPath();
    facts.programDirectoryWritable = MayWriteIn(facts.programDirectory);
    facts.installed = IsInstalledProgram(facts.programDirectory);
    facts.xdgDataHome = qEnvironmentVariable("XDG_DATA_HOME");
    facts.home = QDir::homePath();
    return facts;
}

bool IsInstalledProgram(const QString& programDirectory) {
    const QString entry = QStringLiteral("../share/applications/") + QLatin1String(QUILLO_APP_ID) +
                          QStringLiteral(".desktop");
    return QFileInfo(QDir(programDirectory).filePath(entry)).isFile();
}

}  // namespace quillo::files
