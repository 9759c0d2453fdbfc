#include "toolkit/stay_on_top.h"

#include <QWidget>

namespace quillo::toolkit {

bool StaysOnTop(const QWidget& window) {
    return window.windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}

void SetStaysOnTop(QWidget& window, bool onTop) {
    if (StaysOnTop(window) == onTop) return;
    const bool wasVisible = window.isVisible();
    window.setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    if (wasVisible) window.show();
}

}  // namespace quillo::toolkit
