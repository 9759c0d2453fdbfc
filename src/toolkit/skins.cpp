#include "toolkit/skins.h"

#include <QColor>
#include <QPalette>
#include <QString>
#include <QWidget>

namespace quillo::toolkit {

namespace {

// Every colour the skin sets comes with its partner: a background with the
// text drawn on it, so that no text is left to a palette it was not chosen
// for. A dark desktop palette gets the dark variant of the same look.
struct SkinColours {
    const char* button;
    const char* buttonHover;
    const char* buttonPressed;
    const char* buttonText;
    const char* buttonDisabledText;
    const char* border;
    const char* header;
    const char* headerText;
    const char* headerLine;
    const char* groupBorder;
    const char* progressBack;
    const char* progressChunk;
    const char* link;
};

constexpr SkinColours kLight = {
    "#e3ecf7", "#d2e2f5", "#bcd3ef", "#14202e", "#5f6b78", "#7f9bbf", "#e9eef5",
    "#14202e", "#c3cfdd", "#9fb3cc", "#ffffff", "#4a8fd8", "#1a56a6",
};
constexpr SkinColours kDark = {
    "#2c3b4f", "#35496a", "#3f5780", "#eef3f9", "#a9b4c0", "#6f8aac", "#2a3340",
    "#eef3f9", "#46566b", "#5b7394", "#1e2227", "#4a8fd8", "#8cbcff",
};

}  // namespace

bool IsDarkPalette(const QPalette& palette) {
    return palette.color(QPalette::Window).lightnessF() < 0.5;
}

QString SkinStyleSheet(int number, const QPalette& palette) {
    switch (number) {
        case 6:
            return IsDarkPalette(palette)
                       ? QStringLiteral("QWidget { background: #23272e; color: #eef3f9; }")
                       : QStringLiteral("QWidget { background: #f4f6f9; color: #14202e; }");
        case 10: {
            const SkinColours& c = IsDarkPalette(palette) ? kDark : kLight;
            return QStringLiteral(
                       "QGroupBox { border: 1px solid %10; border-radius: 3px; margin-top: 8px; }"
                       "QGroupBox::title { subcontrol-origin: margin; left: 8px; padding: 0 3px; }"
                       "QPushButton { background: %1; color: %4; border: 1px solid %6;"
                       " border-radius: 3px; padding: 2px 6px; }"
                       "QPushButton:hover { background: %2; }"
                       "QPushButton:pressed { background: %3; }"
                       "QPushButton:disabled { color: %5; }"
                       "QHeaderView::section { background: %7; color: %8; border: none;"
                       " border-right: 1px solid %9; border-bottom: 1px solid %9;"
                       " padding: 2px; }"
                       "QProgressBar { border: 1px solid %10; background: %11; }"
                       "QProgressBar::chunk { background: %12; }"
                       // The settings panel lies over the paste box: it hides it
                       // whole, from its top edge down.
                       "QGroupBox#分组框1 { margin-top: 0px; background: palette(window); }"
                       // Its "back" label is clicked: it looks like a link.
                       "QLabel#透明标签3 { color: %13; text-decoration: underline; }")
                .arg(QLatin1String(c.button), QLatin1String(c.buttonHover),
                     QLatin1String(c.buttonPressed), QLatin1String(c.buttonText),
                     QLatin1String(c.buttonDisabledText), QLatin1String(c.border),
                     QLatin1String(c.header), QLatin1String(c.headerText),
                     QLatin1String(c.headerLine))
                .arg(QLatin1String(c.groupBorder), QLatin1String(c.progressBack),
                     QLatin1String(c.progressChunk), QLatin1String(c.link));
        }
        default:
            return {};
    }
}

void ApplySkin(QWidget& window, int number) {
    const QString sheet = SkinStyleSheet(number, window.palette());
    if (!sheet.isEmpty()) window.setStyleSheet(sheet);
}

}  // namespace quillo::toolkit
