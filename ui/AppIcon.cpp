// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/AppIcon.h"

#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

QIcon AppIcon()
{
    // Drawn from the vector image at the sizes that title bars, task bars and switchers ask
    // for, so that none of them is an enlargement.
    static const QIcon icon = [] {
        QSvgRenderer image(QStringLiteral(":/varn.svg"));
        QIcon sizes;
        for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
            QPixmap pixmap(size, size);
            pixmap.fill(Qt::transparent);
            QPainter painter(&pixmap);
            image.render(&painter);
            painter.end();
            sizes.addPixmap(pixmap);
        }
        return sizes;
    }();
    return icon;
}
