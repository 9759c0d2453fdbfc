// The run directory: where dat.dat, softset.ini and the program's other data
// live. A copy of the program in a folder of its own keeps them beside the
// executable, as it always has. An installed program (its desktop entry lies
// in ../share/applications; on Windows its uninstaller lies beside it) and a
// program whose folder it may not write keep them in the user's data folder
// instead: $XDG_DATA_HOME/Quillo, by default ~/.local/share/Quillo; on
// Windows %APPDATA%\Quillo.
#pragma once

#include <QString>

namespace quillo::files {

// The run directory of this process; the user's data folder is created when
// it is the one chosen and does not exist yet. Needs the application object.
QString RunDirectory();

// The same choice without creating anything.
QString ChosenRunDirectory();

struct RunDirectoryFacts {
    QString programDirectory;  // folder of the executable
    bool programDirectoryWritable = false;
    bool installed = false;  // see IsInstalledProgram
    QString xdgDataHome;     // $XDG_DATA_HOME as given, may be empty
    QString home;            // the home folder
};

// The facts of this process (on Windows %APPDATA% stands for $XDG_DATA_HOME).
RunDirectoryFacts RunDirectoryFactsOfThisProcess();

// The choice itself, from the facts alone.
QString ChooseRunDirectory(const RunDirectoryFacts& facts);

// The choice, with the user's data folder created (owner only) when it is the
// one chosen and missing.
QString PrepareRunDirectory(const RunDirectoryFacts& facts);

// True when `programDirectory` is the bin folder of an installed copy: the
// program's desktop entry lies in ../share/applications (on Windows: the
// setup program's uninstall.exe lies beside it). Such a folder may be
// writable (~/.local/bin, or /usr/bin for root) and is still no place for data.
bool IsInstalledProgram(const QString& programDirectory);

// `name` inside `directory`.
QString FileInDirectory(const QString& directory, const QString& name);

}  // namespace quillo::files
