// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/ProgramStyle.h"

#include <QApplication>
#include <QPainter>
#include <QStyleOption>
#include <qdrawutil.h>

namespace Dialogs {

int TProgramStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                             QStyleHintReturn* returnData) const
{
    // The boxes' and dialogs' buttons carry their captions only.
    if (hint == SH_DialogButtonBox_ButtonsHaveIcons)
        return 0;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

void TProgramStyle::drawControl(ControlElement element, const QStyleOption* option,
                                QPainter* painter, const QWidget* widget) const
{
    // A menu item's mark shows only while it is checked: no empty box or circle beside an
    // unchecked one. Its room stays, so the captions keep their places.
    if (element == CE_MenuItem) {
        if (const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
            item && item->checkType != QStyleOptionMenuItem::NotCheckable && !item->checked) {
            QStyleOptionMenuItem unmarked(*item);
            unmarked.checkType = QStyleOptionMenuItem::NotCheckable;
            QProxyStyle::drawControl(element, &unmarked, painter, widget);
            return;
        }
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

QRect TProgramStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option,
                                    SubControl subControl, const QWidget* widget) const
{
    const QRect rect = QProxyStyle::subControlRect(control, option, subControl, widget);
    // The frame's top line runs through the middle of the caption.
    if (control == CC_GroupBox && subControl == SC_GroupBoxFrame) {
        const auto* box = qstyleoption_cast<const QStyleOptionGroupBox*>(option);
        if (box && !box->text.isEmpty()) {
            const QRect label =
                QProxyStyle::subControlRect(control, option, SC_GroupBoxLabel, widget);
            QRect frame = rect;
            frame.setTop(label.center().y());
            return frame;
        }
    }
    return rect;
}

void TProgramStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                       QPainter* painter, const QWidget* widget) const
{
    const auto* box = qstyleoption_cast<const QStyleOptionGroupBox*>(option);
    if (control != CC_GroupBox || !box || box->text.isEmpty() ||
        !(box->subControls & SC_GroupBoxFrame)) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    // An etched frame, as classic dialogs draw it, with the caption's place (and a little room
    // on each side) left open, then the caption over it.
    const QRect label = subControlRect(control, option, SC_GroupBoxLabel, widget);
    const QRect frame = subControlRect(control, option, SC_GroupBoxFrame, widget);
    const int room = box->fontMetrics.horizontalAdvance(QLatin1Char(' ')) / 2;
    painter->save();
    painter->setClipRegion(QRegion(frame) - QRegion(label.adjusted(-room, 0, room, 0)));
    qDrawShadeRect(painter, frame, box->palette, true, 1, 0);
    painter->restore();
    QStyleOptionGroupBox rest(*box);
    rest.subControls &= ~SC_GroupBoxFrame;
    QProxyStyle::drawComplexControl(control, &rest, painter, widget);
}

void InstallProgramStyle(QApplication& application)
{
    application.setStyle(new TProgramStyle);
}

}  // namespace Dialogs
