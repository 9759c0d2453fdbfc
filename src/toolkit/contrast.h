// Text contrast as the web accessibility guidelines measure it: the ratio of
// the relative luminances (plus 0.05) of two colours, from 1 to 21.
#pragma once

#include <QColor>

namespace quillo::toolkit {

inline constexpr double kReadableContrast = 4.5;

double RelativeLuminance(const QColor& colour);
double ContrastRatio(const QColor& a, const QColor& b);

// `text` itself when it reads on `background` with at least 4.5:1; otherwise
// the nearest shade of it (towards black or white, whichever the background
// needs) that does.
QColor ReadableOn(const QColor& text, const QColor& background);

}  // namespace quillo::toolkit
