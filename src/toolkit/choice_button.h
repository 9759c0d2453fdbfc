// Reacting to tick boxes and radio buttons however they change state: a
// mouse click, the keyboard, the accessibility bus's toggle action (which
// emits no clicked()), or the program.
#pragma once

#include <QAbstractButton>
#include <QObject>
#include <functional>
#include <memory>
#include <utility>

namespace quillo::toolkit {

// Runs `chosen` each time the radio button `button` becomes checked, and
// also when it is clicked while already checked (the user applies the same
// choice again, e.g. to filter anew).
inline void OnChosen(QAbstractButton* button, QObject* context, std::function<void()> chosen) {
    auto checkedAtPress = std::make_shared<bool>(false);
    QObject::connect(button, &QAbstractButton::pressed, context,
                     [button, checkedAtPress] { *checkedAtPress = button->isChecked(); });
    QObject::connect(button, &QAbstractButton::toggled, context, [chosen](bool on) {
        if (on) chosen();
    });
    QObject::connect(button, &QAbstractButton::clicked, context,
                     [chosen = std::move(chosen), checkedAtPress] {
                         if (*checkedAtPress) chosen();
                         *checkedAtPress = false;
                     });
}

}  // namespace quillo::toolkit
