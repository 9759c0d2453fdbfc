#include "toolkit/app_icon.h"

#include <QString>

namespace quillo::toolkit {

QIcon AppIcon() {
    static const QIcon icon = [] {
        QIcon made;
        // Every size the build renders (see this folder's CMakeLists.txt);
        // Qt picks the nearest for the tray and the window.
        for (int size : {16, 24, 32, 48, 64, 128, 256}) {
            made.addFile(QStringLiteral(":/icons/%1.png").arg(size), QSize(size, size));
        }
        return made;
    }();
    return icon;
}

}  // namespace quillo::toolkit
