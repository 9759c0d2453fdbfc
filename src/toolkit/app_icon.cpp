#include "toolkit/app_icon.h"

#include <QPainter>
#include <QPixmap>

namespace quillo::toolkit {

namespace {

// A parcel: a brown box with a lighter lid and a tape strip.
QPixmap Parcel(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    const QRectF body(s * 0.12, s * 0.30, s * 0.76, s * 0.58);
    painter.setPen(QPen(QColor(0x6b, 0x44, 0x1c), s / 16.0));
    painter.setBrush(QColor(0xc8, 0x8a, 0x48));
    painter.drawRect(body);
    painter.setBrush(QColor(0xde, 0xa8, 0x6a));
    painter.drawRect(QRectF(s * 0.08, s * 0.18, s * 0.84, s * 0.16));
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x2b, 0x6c, 0xc4));
    painter.drawRect(QRectF(s * 0.44, s * 0.18, s * 0.12, s * 0.70));
    return pixmap;
}

}  // namespace

QIcon AppIcon() {
    static const QIcon icon = [] {
        QIcon made;
        for (int size : {16, 22, 24, 32, 48, 64}) made.addPixmap(Parcel(size));
        return made;
    }();
    return icon;
}

}  // namespace quillo::toolkit
