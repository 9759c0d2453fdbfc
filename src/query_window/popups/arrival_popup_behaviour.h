// What the ArrivalPopup does: it comes up, opaque, whenever its notice box
// gets a non-empty text while the arrival switch is ticked, then fades one
// 255th per minute unless the pointer rests on it, and hides at 0. "×" hides
// it and takes the QueryWindow out of the always-on-top state (the check box
// and softset.ini stay as they are); "随意复制开关" makes the notices
// selectable or not.
#pragma once

#include <QObject>

class QCheckBox;
class QWidget;

namespace quillo::ui {

class ArrivalPopup;

class ArrivalPopupBehaviour : public QObject {
    Q_OBJECT
public:
    // arrivalSwitch: 选择框_派件提示 of the QueryWindow, read at every text change.
    // `closeTakesAwayStayOnTop`: "×" also takes the QueryWindow out of the
    // always-on-top state (the arrival popup); the exceptions' popup leaves it.
    ArrivalPopupBehaviour(ArrivalPopup& popup, QCheckBox& arrivalSwitch, QWidget& queryWindow,
                          QObject* parent = nullptr, bool closeTakesAwayStayOnTop = true);

    // The showing steps (text of 编辑框1 changed). Includes a one-second wait
    // that keeps serving events, so an append returns only after it.
    void OnTextChanged();
    // Each tick of 时钟1.
    void FadeStep();
    // "×".
    void Close();
    // "随意复制开关".
    void ToggleCopySwitch();

    // 255 opaque ... 0 invisible; 0 before the first notice.
    int FadeLevel() const { return fadeLevel_; }

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool PointerRestsOnPopup() const;

    ArrivalPopup& popup_;
    QCheckBox& arrivalSwitch_;
    QWidget& queryWindow_;
    int fadeLevel_ = 0;
    bool closeTakesAwayStayOnTop_ = true;
};

}  // namespace quillo::ui
