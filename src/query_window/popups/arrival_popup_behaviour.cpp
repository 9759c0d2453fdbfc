#include "query_window/popups/arrival_popup_behaviour.h"

#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include "engine/pumped_wait.h"
#include "query_window/popups/arrival_popup.h"
#include "toolkit/stay_on_top.h"
#include "toolkit/time_scale.h"

namespace quillo::ui {
namespace {

constexpr int kOpaque = 255;
constexpr int kShowPauseMilliseconds = 1000;
// One step of 255 per minute: a notice left alone fades over 4 h 15 min.
constexpr int kFadeStepMilliseconds = 60000;

}  // namespace

ArrivalPopupBehaviour::ArrivalPopupBehaviour(ArrivalPopup& popup, QCheckBox& arrivalSwitch,
                                             QWidget& queryWindow, QObject* parent,
                                             bool closeTakesAwayStayOnTop)
    : QObject(parent),
      popup_(popup),
      arrivalSwitch_(arrivalSwitch),
      queryWindow_(queryWindow),
      closeTakesAwayStayOnTop_(closeTakesAwayStayOnTop) {
    connect(popup_.NoticeBox(), &QPlainTextEdit::textChanged, this, [this] { OnTextChanged(); });
    connect(popup_.FadeTimer(), &QTimer::timeout, this, [this] { FadeStep(); });
    connect(popup_.CopySwitch(), &QPushButton::clicked, this, [this] { ToggleCopySwitch(); });
    popup_.CloseLabel()->installEventFilter(this);
}

void ArrivalPopupBehaviour::OnTextChanged() {
    if (!arrivalSwitch_.isChecked()) return;  // the notice stays in the box, unseen
    if (popup_.NoticeBox()->document()->isEmpty()) return;
    if (!popup_.isVisible()) popup_.PlaceInCorner();
    popup_.show();
    fadeLevel_ = kOpaque;
    popup_.setWindowOpacity(1.0);
    // Holds the appending worker for a second; further notices arriving
    // meanwhile run these steps again inside this wait.
    engine::PumpedWait(toolkit::ScaledMilliseconds(kShowPauseMilliseconds));
    toolkit::SetTimerPeriod(*popup_.FadeTimer(), kFadeStepMilliseconds);
}

void ArrivalPopupBehaviour::FadeStep() {
    if (PointerRestsOnPopup()) {
        popup_.setWindowOpacity(1.0);
        return;
    }
    --fadeLevel_;
    popup_.setWindowOpacity(static_cast<double>(fadeLevel_) / kOpaque);
    if (fadeLevel_ <= 0) {
        toolkit::SetTimerPeriod(*popup_.FadeTimer(), 0);
        popup_.hide();
    }
}

void ArrivalPopupBehaviour::Close() {
    toolkit::SetTimerPeriod(*popup_.FadeTimer(), 0);
    popup_.hide();
    // The next close of a route window restores the stored state.
    if (closeTakesAwayStayOnTop_ && toolkit::StaysOnTop(queryWindow_)) {
        toolkit::SetStaysOnTop(queryWindow_, false);
    }
}

void ArrivalPopupBehaviour::ToggleCopySwitch() {
    QPlainTextEdit* box = popup_.NoticeBox();
    box->setEnabled(!box->isEnabled());
}

bool ArrivalPopupBehaviour::eventFilter(QObject* watched, QEvent* event) {
    if (watched == popup_.CloseLabel() && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        Close();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

// The popup itself, not one of its controls, is under the pointer.
bool ArrivalPopupBehaviour::PointerRestsOnPopup() const {
    return popup_.isVisible() && QApplication::widgetAt(QCursor::pos()) == &popup_;
}

}  // namespace quillo::ui
