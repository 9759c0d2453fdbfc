#include "shell/window_actions.h"

#include <QGroupBox>

#include "query_window/query_window.h"

namespace quillo::ui {

void ToggleQueryWindow(QueryWindow& window) { window.setVisible(!window.isVisible()); }

void ShowQueryWindow(QueryWindow& window) { window.setVisible(true); }

void ToggleSettingsPanel(QueryWindow& window) {
    QGroupBox* panel = window.SettingsPanel();
    if (!panel->isVisibleTo(&window)) {
        window.setVisible(true);
        panel->setVisible(true);
        panel->raise();
    } else {
        panel->setVisible(false);
    }
}

}  // namespace quillo::ui
