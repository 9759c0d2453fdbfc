#include "files/run_directory.h"

#include <windows.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace quillo::files {

namespace {

// Asked by making a file there, the only answer that counts ACLs, a
// read-only medium and the virtualised Program Files folders alike.
bool MayWriteIn(const QString& directory) {
    const std::wstring probe =
        QDir::toNativeSeparators(QDir(directory).filePath(QStringLiteral(".quillo-write-probe")))
            .toStdWString();
    const HANDLE handle = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_EXISTS;
    CloseHandle(handle);
    return true;
}

}  // namespace

// On Windows the user's data folder is %APPDATA%\Quillo: it takes the place
// of $XDG_DATA_HOME in the rule, and the profile folder that of the home.
RunDirectoryFacts RunDirectoryFactsOfThisProcess() {
    RunDirectoryFacts facts;
    facts.programDirectory = QCoreApplication::applicationDirPath();
    facts.programDirectoryWritable = MayWriteIn(facts.programDirectory);
    facts.installed = IsInstalledProgram(facts.programDirectory);
    facts.xdgDataHome = QDir::fromNativeSeparators(qEnvironmentVariable("APPDATA"));
    facts.home = QDir::homePath();
    if (facts.xdgDataHome.isEmpty())
        facts.xdgDataHome = QDir(facts.home).filePath(QStringLiteral("AppData/Roaming"));
    return facts;
}

// The setup program leaves its uninstaller beside an installed quillo.exe; a
// portable copy has none.
bool IsInstalledProgram(const QString& programDirectory) {
    return QFileInfo(QDir(programDirectory).filePath(QStringLiteral("uninstall.exe"))).isFile();
}

}  // namespace quillo::files
