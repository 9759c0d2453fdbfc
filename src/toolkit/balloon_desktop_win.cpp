#include "toolkit/balloon_notifier.h"

namespace quillo::toolkit {

// Windows has no notification service apart from the tray: without a tray
// icon the notice takes our own popup.
bool BalloonNotifier::ShowDesktopNotification(const QString&, const QString&, bool) {
    return false;
}

}  // namespace quillo::toolkit
