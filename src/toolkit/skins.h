// Window skins: "apply skin N to a window" sets a small style sheet. Each
// background it sets comes with its text colour, and a dark desktop palette
// gets a dark variant, so every text stays readable (contrast 4.5:1 or more).
#pragma once

#include <QString>

class QPalette;
class QWidget;

namespace quillo::toolkit {

// Skins 6 (the hidden start window) and 10 (the query window) are defined;
// any other number leaves the window's look as it is.
void ApplySkin(QWidget& window, int number);

// The style sheet of skin `number` for a window with `palette`; empty for an
// unknown number.
QString SkinStyleSheet(int number, const QPalette& palette);
bool IsDarkPalette(const QPalette& palette);

}  // namespace quillo::toolkit
