// What the program sets once for the look of its system, after the
// application object exists: on Windows the system's UI font for Chinese
// (Microsoft YaHei UI) in place of Qt's default face; on Linux nothing (the
// desktop's font and style are already Qt's).
#pragma once

namespace quillo::toolkit {

void ApplyPlatformLook();

}  // namespace quillo::toolkit
