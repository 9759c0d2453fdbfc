#include "toolkit/run_directory.h"

#include <QCoreApplication>
#include <QDir>

namespace quillo::toolkit {

QString RunDirectory() { return QCoreApplication::applicationDirPath(); }

QString FileInDirectory(const QString& directory, const QString& name) {
    return QDir(directory).filePath(name);
}

}  // namespace quillo::toolkit
