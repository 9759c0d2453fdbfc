// Window skins: "apply skin N to a window" sets a small style sheet.
#pragma once

class QWidget;

namespace quillo::toolkit {

// Skins 6 (the hidden start window) and 10 (the query window) are defined;
// any other number leaves the window's look as it is.
void ApplySkin(QWidget& window, int number);

}  // namespace quillo::toolkit
