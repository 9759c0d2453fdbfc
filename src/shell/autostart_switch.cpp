#include "shell/autostart_switch.h"

#include <QCheckBox>
#include <QSignalBlocker>

#include "query_window/settings/extra_switches.h"

namespace quillo::ui {

QCheckBox* AddAutostartSwitch(ExtraSwitches& area, const toolkit::AutostartEntry& entry,
                              const QString& program) {
    QCheckBox* box = area.AddTickBox(SettingsSection::Interface, QStringLiteral("开机自动启动"),
                                     "autostart", entry.Exists());
    QObject::connect(box, &QCheckBox::toggled, box, [box, entry, program](bool on) {
        if (on)
            entry.Write(program);
        else
            entry.Remove();
        // Shows what is there (a failed write leaves it unticked) without
        // acting again.
        const QSignalBlocker quiet(box);
        box->setChecked(entry.Exists());
    });
    return box;
}

}  // namespace quillo::ui
