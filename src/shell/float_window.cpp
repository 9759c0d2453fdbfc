#include "shell/float_window.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPixmap>
#include <QScreen>

#include "toolkit/app_icon.h"

namespace quillo::ui {
namespace {

constexpr int kWidth = 60;
constexpr int kHeight = 46;
constexpr int kPictureSize = 370;

}  // namespace

FloatWindow::FloatWindow(const TrayMenuActions& actions, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      picture_(new QLabel(this)),
      menu_(new QMenu(QStringLiteral("菜单"), this)) {
    setObjectName(QStringLiteral("FloatWindow"));
    setWindowTitle(QStringLiteral("FloatWindow"));
    setFixedSize(kWidth, kHeight);
    picture_->setObjectName(QStringLiteral("图片框1"));
    picture_->setGeometry(-4, -2, 64, 48);
    picture_->setScaledContents(true);
    picture_->setPixmap(toolkit::AppIcon().pixmap(kPictureSize, kPictureSize));
    picture_->installEventFilter(this);
    AddTrayMenuItems(*menu_, actions);

    // Top right corner of the screen, size unchanged.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        move(area.x() + area.width() - kWidth, area.y());
    }
}

void FloatWindow::StandInForTray(const QString& tooltip) {
    setToolTip(tooltip);
    picture_->setToolTip(tooltip);
    show();
}

bool FloatWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == picture_ && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
        menu_->popup(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace quillo::ui
