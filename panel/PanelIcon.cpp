/*
 * Paints a 32 by 32 pixmap shape by shape and wraps it in an icon; QPixmap needs the application
 * object to exist first.
 */
#include "panel/PanelIcon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

QIcon PanelIcon()
{
    // A dish on its mount aimed up at the Sun, over a panel with a read-out.
    QPixmap image(32, 32);
    // A new pixmap's pixels are undefined until filled.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);

    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 170, 0));
    painter.drawEllipse(QPointF(25, 7), 5, 5);

    painter.setBrush(QColor(0, 0, 128));
    painter.drawRoundedRect(QRectF(2, 22, 28, 9), 2, 2);
    painter.setBrush(QColor(255, 128, 0));
    painter.drawRect(QRectF(5, 25, 12, 3));

    QPainterPath dish;
    dish.moveTo(3, 9);
    dish.quadTo(8, 21, 19, 16);
    // The dish's straight edge, from (19, 16) back to (3, 9).
    dish.closeSubpath();
    painter.setBrush(QColor(220, 220, 230));
    painter.setPen(QPen(QColor(0, 0, 128), 1.2));
    painter.drawPath(dish);
    painter.drawLine(QPointF(11, 15), QPointF(11, 22));
    painter.drawLine(QPointF(11, 15), QPointF(17, 9));
    // Painting must end before the pixmap is handed to the icon.
    painter.end();
    return QIcon(image);
}
