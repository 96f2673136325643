// SPDX-License-Identifier: GPL-3.0-or-later
// The look of the program's windows: their font and their background.
#pragma once

#include <QFont>

class QWidget;

namespace Dialogs {

// "MS Sans Serif" at a character height in pixels. Where the system lacks it, the font that
// stands in is made as narrow as the designed one, on average, by its character height.
QFont FormFont(int pixelSize, bool bold = false);
// The system's button-face colour behind a form.
void SetFormBackground(QWidget* form);
// Both: the form's font at the given character height and its background.
void SetFormLook(QWidget* form, int fontPixelSize);

}  // namespace Dialogs
