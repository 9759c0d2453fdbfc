#include "query_window/popups/arrival_popup.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <array>
#include <vector>

#include "toolkit/qt_text.h"

namespace quillo::ui {

ArrivalPopup::ArrivalPopup(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      titleLabel_(new QLabel(QStringLiteral("跟踪件已到达目的地网点"), this)),
      closeLabel_(new QLabel(QStringLiteral("×"), this)),
      noticeBox_(new QPlainTextEdit(this)),
      copySwitch_(new QPushButton(QStringLiteral("随意复制开关"), this)),
      fadeTimer_(new QTimer(this)) {
    setObjectName(QStringLiteral("ArrivalPopup"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFixedSize(kWidth, kHeight);
    setWindowTitle(QStringLiteral("跟踪件已到达目的地网点"));
    // No window frame: a thin border keeps the popup apart from what lies
    // behind it.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#ArrivalPopup { border: 1px solid #7f9bbf; }"));

    titleLabel_->setObjectName(QStringLiteral("透明标签1"));
    titleLabel_->setGeometry(2, 3, 235, 32);
    QFont bold = titleLabel_->font();
    bold.setBold(true);
    titleLabel_->setFont(bold);
    titleLabel_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    titleLabel_->setContentsMargins(4, 2, 0, 0);

    closeLabel_->setObjectName(QStringLiteral("标签2"));
    closeLabel_->setGeometry(239, 3, 32, 24);
    closeLabel_->setAlignment(Qt::AlignCenter);
    closeLabel_->setCursor(Qt::PointingHandCursor);

    noticeBox_->setObjectName(QStringLiteral("编辑框1"));
    noticeBox_->setGeometry(8, 28, 256, 108);
    noticeBox_->setReadOnly(true);
    // Disabled at start: the notices can be read but not selected. Read they
    // must be, so a disabled box keeps dark text.
    QPalette noticeColours = noticeBox_->palette();
    noticeColours.setColor(QPalette::Disabled, QPalette::Text,
                           noticeColours.color(QPalette::Active, QPalette::Text));
    noticeBox_->setPalette(noticeColours);
    noticeBox_->setEnabled(false);

    copySwitch_->setObjectName(QStringLiteral("按钮1"));
    copySwitch_->setGeometry(8, 140, 256, 24);

    fadeTimer_->setObjectName(QStringLiteral("时钟1"));

    PlaceInCorner();
}

void ArrivalPopup::PlaceInCorner() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return;
    const QRect full = screen->geometry();
    const QRect work = screen->availableGeometry();
    const QPoint corner(full.x() + full.width() - kWidth, work.y() + work.height() - kHeight);
    std::vector<QRect> keepClear;
    if (keepClear_) keepClear = keepClear_();
    std::vector<QRect> neverCover;
    if (neverCover_) neverCover = neverCover_();
    const auto clear = [](const std::vector<QRect>& areas, const QPoint& place) {
        const QRect rect(place, QSize(kWidth, kHeight));
        return std::none_of(areas.begin(), areas.end(),
                            [&rect](const QRect& area) { return area.intersects(rect); });
    };
    const std::array<QPoint, 4> places = {corner, QPoint(work.right() + 1 - kWidth, work.top()),
                                          QPoint(work.left(), work.bottom() + 1 - kHeight),
                                          work.topLeft()};
    for (const QPoint& place : places) {
        if (clear(keepClear, place) && clear(neverCover, place)) {
            move(place);
            return;
        }
    }
    // A window filling the screen leaves no corner free: the free place
    // nearest the corner (over the list's rows, never the controls).
    constexpr int kStep = 16;
    std::vector<QPoint> inside;
    for (int y = work.top(); y + kHeight <= work.bottom() + 1; y += kStep) {
        for (int x = work.left(); x + kWidth <= work.right() + 1; x += kStep) {
            inside.emplace_back(x, y);
        }
    }
    std::stable_sort(inside.begin(), inside.end(), [&corner](const QPoint& a, const QPoint& b) {
        return (a - corner).manhattanLength() < (b - corner).manhattanLength();
    });
    for (const QPoint& place : inside) {
        if (clear(keepClear, place) && clear(neverCover, place)) {
            move(place);
            return;
        }
    }
    // Every corner covers something of the window: at least never another
    // notice.
    for (const QPoint& place : places) {
        if (clear(neverCover, place)) {
            move(place);
            return;
        }
    }
    move(corner);
}

void ArrivalPopup::AppendNotice(std::string_view noticeGbk) {
    toolkit::AppendEditBoxText(*noticeBox_, noticeGbk);
}

void ArrivalPopup::ClearNotices() { noticeBox_->setPlainText(QString()); }

std::string ArrivalPopup::NoticeText() const { return toolkit::EditBoxText(*noticeBox_); }

}  // namespace quillo::ui
