// SPDX-License-Identifier: GPL-3.0-or-later
// The program's widget style: the platform's own, with the looks of a classic desktop dialog
// where they differ: buttons without icons, no empty box beside an unchecked menu item, and
// a group box's caption set into the top line of its frame.
#pragma once

#include <QProxyStyle>

class QApplication;

namespace Dialogs {

class TProgramStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    int styleHint(StyleHint hint, const QStyleOption* option = nullptr,
                  const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option,
                         SubControl subControl, const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                            QPainter* painter, const QWidget* widget = nullptr) const override;
};

// Gives the application the program's style (it owns it).
void InstallProgramStyle(QApplication& application);

}  // namespace Dialogs
