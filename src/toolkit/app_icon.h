// The program's icon (window, tray and FloatWindow): the same drawing as the
// installed desktop icon, rendered from its SVG at build time.
#pragma once

#include <QIcon>

namespace quillo::toolkit {

QIcon AppIcon();

}  // namespace quillo::toolkit
