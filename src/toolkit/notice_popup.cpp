#include "toolkit/notice_popup.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <algorithm>

namespace quillo::toolkit {

namespace {
constexpr int kShowMilliseconds = 8000;
constexpr int kMargin = 12;
}  // namespace

NoticePopup::NoticePopup()
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::WindowDoesNotAcceptFocus),
      mark_(new QLabel(this)),
      title_(new QLabel(this)),
      text_(new QLabel(this)),
      hideTimer_(new QTimer(this)) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setObjectName(QStringLiteral("noticePopup"));
    setStyleSheet(
        QStringLiteral("#noticePopup { background: #fffbe6; border: 1px solid #8c8c8c; }"
                       "QLabel { background: transparent; color: #1f1f1f; }"));
    QFont bold = title_->font();
    bold.setBold(true);
    title_->setFont(bold);
    text_->setWordWrap(true);
    // The mark is half as large again as the text, in the theme's font.
    QFont markFont = mark_->font();
    if (markFont.pointSizeF() > 0) markFont.setPointSizeF(markFont.pointSizeF() * 1.5);
    mark_->setFont(markFont);
    mark_->setMinimumSize(24, 24);
    mark_->setAlignment(Qt::AlignCenter);
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(10, 8, 10, 10);
    layout->addWidget(mark_, 0, 0, 2, 1, Qt::AlignTop);
    layout->addWidget(title_, 0, 1);
    layout->addWidget(text_, 1, 1);
    setFixedWidth(300);
    hideTimer_->setSingleShot(true);
    connect(hideTimer_, &QTimer::timeout, this, &QWidget::hide);
}

void NoticePopup::ShowNotice(const QString& title, const QString& text, bool error,
                             const std::vector<QRect>& keepClear) {
    mark_->setText(error ? QStringLiteral("✖") : QStringLiteral("ℹ"));
    mark_->setStyleSheet(error ? QStringLiteral("color: #b03020;")
                               : QStringLiteral("color: #1f5fb0;"));
    title_->setText(title);
    text_->setText(text);
    adjustSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        QPoint place(area.right() + 1 - width() - kMargin, area.bottom() + 1 - height() - kMargin);
        // Up past whatever it would cover, as far as the top of the screen.
        for (size_t moves = 0; moves <= keepClear.size(); ++moves) {
            const QRect rect(place, size());
            const auto covered =
                std::find_if(keepClear.begin(), keepClear.end(),
                             [&rect](const QRect& clear) { return clear.intersects(rect); });
            if (covered == keepClear.end() || place.y() == area.top()) break;
            place.setY(std::max(area.top(), covered->top() - height() - kMargin));
        }
        move(place);
    }
    show();
    raise();
    hideTimer_->start(kShowMilliseconds);
}

QString NoticePopup::Text() const { return text_->text(); }

void NoticePopup::mousePressEvent(QMouseEvent*) { hide(); }

}  // namespace quillo::toolkit
