// "开机自动启动" in the settings panel: ticked while the autostart entry
// exists; a click writes or removes it, and the box then shows what is
// really there (a failed write leaves it unticked).
#pragma once

#include <QString>

#include "toolkit/autostart_entry.h"

class QCheckBox;

namespace quillo::ui {

class ExtraSwitches;

// `program` is what the entry starts: this executable's absolute path.
QCheckBox* AddAutostartSwitch(ExtraSwitches& area, const toolkit::AutostartEntry& entry,
                              const QString& program);

}  // namespace quillo::ui
