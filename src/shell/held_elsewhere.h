// A start that finds its data folder held by a Quillo it cannot reach (one
// under another account, or one whose socket name another program took):
// the user is told so and what to do, on stderr and in a message box.
#pragma once

#include <QString>

namespace quillo::ui {

// The message for `runDirectory`.
QString HeldElsewhereText(const QString& runDirectory);

// Shows the message in a message box until it is closed (needs the
// application object); the exit code the start ends with.
int ShowHeldElsewhere(const QString& runDirectory);

}  // namespace quillo::ui
