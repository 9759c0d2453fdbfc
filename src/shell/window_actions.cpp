#include "shell/window_actions.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "query_window/window/query_window.h"

namespace quillo::ui {

void ToggleQueryWindow(QueryWindow& window) { window.setVisible(!window.isVisible()); }

void ShowQueryWindow(QueryWindow& window) {
    // Out of the taskbar first (a maximised window stays maximised), then in
    // front of the windows that cover it, with the keyboard.
    if (window.isMinimized()) window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.setVisible(true);
    window.raise();
    window.activateWindow();
}

void ClickTrayIcon(QueryWindow& window) {
    if (window.isVisible() && !window.isMinimized() && window.isActiveWindow()) {
        window.setVisible(false);
    } else {
        ShowQueryWindow(window);
    }
}

void ToggleSettingsPanel(QueryWindow& window) {
    QGroupBox* panel = window.SettingsPanel();
    if (!panel->isVisibleTo(&window)) {
        window.setVisible(true);
        panel->setVisible(true);
        panel->raise();
        // Keys typed now belong to the panel, not to the paste box it covers.
        if (window.PasteBox()->hasFocus()) window.AutoQueryMinutesBox()->setFocus();
    } else {
        panel->setVisible(false);
    }
}

}  // namespace quillo::ui
