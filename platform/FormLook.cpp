/*
 * Gives a form a font sized in pixels and the palette's button colour as its background.
 */
#include "platform/FormLook.h"

#include <QPalette>
#include <QWidget>

namespace Dialogs {

QFont FormFont(int pixelSize, bool bold)
{
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

void SetFormBackground(QWidget* form)
{
    QPalette palette = form->palette();
    // Without a group named, setColor fills all colour groups, so a disabled form keeps this
    // background.
    palette.setColor(QPalette::Window, palette.color(QPalette::Button));
    form->setPalette(palette);
}

void SetFormLook(QWidget* form, int fontPixelSize)
{
    form->setFont(FormFont(fontPixelSize));
    SetFormBackground(form);
}

}  // namespace Dialogs
