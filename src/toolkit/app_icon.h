// The program's icon (window and tray), drawn once in code.
#pragma once

#include <QIcon>

namespace quillo::toolkit {

QIcon AppIcon();

}  // namespace quillo::toolkit
