// What the tray menu items (and the global hotkeys) do with the QueryWindow.
#pragma once

namespace quillo::ui {

class QueryWindow;

// Shows the window when it is hidden, hides it (and so its taskbar button)
// when it is shown.
void ToggleQueryWindow(QueryWindow& window);
void ShowQueryWindow(QueryWindow& window);
// Opens the settings panel (showing the window first when it is hidden), or
// closes the panel when it is open; the window's visibility stays then.
void ToggleSettingsPanel(QueryWindow& window);

}  // namespace quillo::ui
