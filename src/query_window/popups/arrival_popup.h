// The ArrivalPopup: a small window in the bottom-right corner of the screen,
// just above the taskbar, whose notice box 编辑框1 collects the arrival
// notices of the current batch run. Created hidden; it exists until the
// program ends.
#pragma once

#include <QRect>
#include <QWidget>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTimer;

namespace quillo::ui {

class ArrivalPopup : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 273;
    static constexpr int kHeight = 170;

    explicit ArrivalPopup(QWidget* parent = nullptr);

    // GUI thread. Appends a notice (GBK, ends with CR LF) at the end of the
    // notice box; the box's text-changed event follows.
    void AppendNotice(std::string_view noticeGbk);
    // GUI thread. Empties the notice box (a text change as well).
    void ClearNotices();
    // The notice box's text, GBK with CR LF line ends.
    std::string NoticeText() const;

    QPlainTextEdit* NoticeBox() const { return noticeBox_; }  // 编辑框1
    QLabel* TitleLabel() const { return titleLabel_; }        // 透明标签1
    QLabel* CloseLabel() const { return closeLabel_; }        // 标签2
    QPushButton* CopySwitch() const { return copySwitch_; }   // 按钮1
    QTimer* FadeTimer() const { return fadeTimer_; }          // 时钟1

    // Areas the popup should not cover (global coordinates): the status
    // line and status column of the QueryWindow, its buttons, another
    // notice on screen. Asked each time the popup is about to show.
    void SetKeepClearAreas(std::function<std::vector<QRect>()> areas) {
        keepClear_ = std::move(areas);
    }
    // Areas the popup must not cover even when every corner covers some
    // keep-clear area: the other corner notice while it is shown.
    void SetNeverCoverAreas(std::function<std::vector<QRect>()> areas) {
        neverCover_ = std::move(areas);
    }
    // The bottom-right corner of the work area; when that covers one of the
    // keep-clear or never-cover areas, the first other corner that covers
    // none (top right, bottom left, top left); when every one does, the first
    // that covers no never-cover area; else the bottom-right corner.
    void PlaceInCorner();

private:
    std::function<std::vector<QRect>()> keepClear_;
    std::function<std::vector<QRect>()> neverCover_;

    QLabel* titleLabel_;
    QLabel* closeLabel_;
    QPlainTextEdit* noticeBox_;
    QPushButton* copySwitch_;
    QTimer* fadeTimer_;
};

}  // namespace quillo::ui
