#include <QApplication>
#include <QFont>

#include "toolkit/platform_look.h"

namespace quillo::toolkit {

void ApplyPlatformLook() {
    // The face Windows itself uses for Chinese text, at the size the system
    // gives the message font; Qt scales it per monitor.
    QFont font = QApplication::font();
    font.setFamilies({QStringLiteral("Microsoft YaHei UI"), QStringLiteral("Microsoft YaHei"),
                      font.family()});
    QApplication::setFont(font);
}

}  // namespace quillo::toolkit
