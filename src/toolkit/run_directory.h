// The run directory: the folder of the executable, where dat.dat and
// softset.ini live.
#pragma once

#include <QString>

namespace quillo::toolkit {

QString RunDirectory();

// `name` inside `directory`.
QString FileInDirectory(const QString& directory, const QString& name);

}  // namespace quillo::toolkit
