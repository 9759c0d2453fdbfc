#include "toolkit/balloon_notifier.h"

#include <QSystemTrayIcon>

#include "toolkit/gui_thread_call.h"
#include "toolkit/notice_popup.h"
#include "toolkit/qt_text.h"
#include "toolkit/tray_icon.h"

namespace quillo::toolkit {

namespace {

constexpr int kErrorKind = 3;

}  // namespace

BalloonNotifier& BalloonNotifier::Instance() {
    // Lives until the process ends; never destroyed under a thread that uses it.
    static BalloonNotifier* notifier = new BalloonNotifier();
    return *notifier;
}

void BalloonNotifier::Show(const std::string& titleGbk, const std::string& textGbk, int kind) {
    PostToGuiThread([this, notice = BalloonNotice{titleGbk, textGbk, kind}] {
        ShowOnGuiThread(notice);
    });
}

QRect BalloonNotifier::TrayArea() const {
    if (tray_ == nullptr || !tray_->InTray()) return {};
    const QRect icon = tray_->Icon().geometry();
    if (!icon.isValid() || icon.isEmpty()) return {};
    return icon.adjusted(-icon.width(), -icon.height(), icon.width(), icon.height());
}

void BalloonNotifier::SetTrayIcon(TrayIcon* tray) { tray_ = tray; }

void BalloonNotifier::SetObserverForTesting(std::function<void(const BalloonNotice&)> observer) {
    observer_ = std::move(observer);
}

void BalloonNotifier::ShowOnGuiThread(const BalloonNotice& notice) {
    if (observer_) observer_(notice);
    const QString title = FromGbk(notice.title);
    const QString text = FromGbk(notice.text);
    const bool error = notice.kind == kErrorKind;
    if (tray_ != nullptr && tray_->InTray() && QSystemTrayIcon::supportsMessages()) {
        tray_->Icon().showMessage(title, text,
                                  error ? QSystemTrayIcon::Critical : QSystemTrayIcon::Information);
        lastRoute_ = Route::Tray;
        return;
    }
    if (ShowDesktopNotification(title, text, error)) {
        lastRoute_ = Route::DesktopNotification;
        return;
    }
    if (popup_ == nullptr) popup_ = new NoticePopup();
    popup_->ShowNotice(title, text, error, keepClear_ ? keepClear_() : std::vector<QRect>());
    lastRoute_ = Route::OwnPopup;
}

}  // namespace quillo::toolkit
