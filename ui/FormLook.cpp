// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/FormLook.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QPalette>
#include <QWidget>

namespace Dialogs {

namespace {

const QString kDesignedFamily = QStringLiteral("MS Sans Serif");
// The designed font's average character width for its character height: 5 pixels at 11.
constexpr double kDesignedWidthPerPixel = 5.0 / 11.0;

}  // namespace

QFont FormFont(int pixelSize, bool bold)
{
    QFont font(kDesignedFamily);
    font.setPixelSize(pixelSize);
    if (QFontInfo(font).family() != kDesignedFamily) {
        // Another font stands in, most often a wider one: the largest character height at
        // which its characters are on average no wider than the designed font's, so that every
        // text fits the place designed for it.
        const double designedWidth = kDesignedWidthPerPixel * pixelSize;
        for (int size = pixelSize; size > 1; --size) {
            font.setPixelSize(size);
            if (QFontMetricsF(font).averageCharWidth() <= designedWidth)
                break;
        }
    }
    font.setBold(bold);
    return font;
}

void SetFormBackground(QWidget* form)
{
    QPalette palette = form->palette();
    palette.setColor(QPalette::Window, palette.color(QPalette::Button));
    form->setPalette(palette);
}

void SetFormLook(QWidget* form, int fontPixelSize)
{
    form->setFont(FormFont(fontPixelSize));
    SetFormBackground(form);
}

}  // namespace Dialogs
