// Keeping a top-level window above all other windows, or not.
#pragma once

class QWidget;

namespace quillo::toolkit {

bool StaysOnTop(const QWidget& window);

// Changing the flag re-creates the native window, which hides it; a window
// that was visible is shown again without being activated anew.
void SetStaysOnTop(QWidget& window, bool onTop);

}  // namespace quillo::toolkit
