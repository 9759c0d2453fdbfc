#include "toolkit/skins.h"

#include <QString>
#include <QWidget>

namespace quillo::toolkit {

void ApplySkin(QWidget& window, int number) {
    switch (number) {
        case 6:
            window.setStyleSheet(QStringLiteral("QWidget { background: #f4f6f9; }"));
            break;
        case 10:
            window.setStyleSheet(QStringLiteral(
                "QGroupBox { border: 1px solid #9fb3cc; border-radius: 3px; margin-top: 8px; }"
                "QGroupBox::title { subcontrol-origin: margin; left: 8px; padding: 0 3px; }"
                "QPushButton { background: #e3ecf7; border: 1px solid #7f9bbf;"
                " border-radius: 3px; padding: 2px 6px; }"
                "QPushButton:hover { background: #d2e2f5; }"
                "QPushButton:pressed { background: #bcd3ef; }"
                "QHeaderView::section { background: #e9eef5; border: none;"
                " border-right: 1px solid #c3cfdd; border-bottom: 1px solid #c3cfdd;"
                " padding: 2px; }"
                "QProgressBar { border: 1px solid #9fb3cc; background: #ffffff; }"
                "QProgressBar::chunk { background: #4a8fd8; }"));
            break;
        default:
            break;
    }
}

}  // namespace quillo::toolkit
