#include "toolkit/skins.h"

#include <QFont>
#include <QLabel>
#include <QString>
#include <QWidget>

namespace quillo::toolkit {

namespace {

// Places were laid out for narrower fonts than most CJK desktops use: a
// word-wrapped label whose text would run past the bottom of its place takes
// a slightly smaller font, at most a fifth smaller.
void FitWrappedLabels(QWidget& window) {
    for (QLabel* label : window.findChildren<QLabel*>()) {
        if (!label->wordWrap() || label->text().isEmpty()) continue;
        if (label->heightForWidth(label->width()) <= label->height()) continue;
        QFont font = label->font();
        const bool inPoints = font.pointSizeF() > 0;
        const qreal full = inPoints ? font.pointSizeF() : font.pixelSize();
        const qreal step = inPoints ? 0.5 : 1.0;
        for (qreal size = full - step; size >= full * 0.8; size -= step) {
            if (inPoints) {
                font.setPointSizeF(size);
            } else {
                font.setPixelSize(static_cast<int>(size));
            }
            label->setFont(font);
            if (label->heightForWidth(label->width()) <= label->height()) break;
        }
    }
}

}  // namespace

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
                "QProgressBar::chunk { background: #4a8fd8; }"
                // The settings panel lies over the paste box: it hides it
                // whole, from its top edge down.
                "QGroupBox#分组框1 { margin-top: 0px; background: palette(window); }"
                // Its "back" label is clicked: it looks like a link.
                "QLabel#透明标签3 { color: #1a5fb4; text-decoration: underline; }"));
            FitWrappedLabels(window);
            break;
        default:
            break;
    }
}

}  // namespace quillo::toolkit
