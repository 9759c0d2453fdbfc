// What the tray menu items (and the global hotkeys) do with the QueryWindow.
#pragma once

namespace quillo::ui {

class QueryWindow;

// Shows the window when it is hidden, hides it (and so its taskbar button)
// when it is shown.
void ToggleQueryWindow(QueryWindow& window);
// Shows the window in front: out of the taskbar when minimised, raised over
// the windows that cover it, and active.
void ShowQueryWindow(QueryWindow& window);
// A left click on the tray icon: hides the window when the user is looking at
// it (shown, not minimised, active); otherwise shows it in front.
void ClickTrayIcon(QueryWindow& window);
// Opens the settings panel (showing the window first when it is hidden), or
// closes the panel when it is open; the window's visibility stays then.
void ToggleSettingsPanel(QueryWindow& window);

}  // namespace quillo::ui
