// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/WaitCursor.h"

#include <QApplication>

namespace Dialogs {

TWaitCursor::TWaitCursor()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

TWaitCursor::~TWaitCursor()
{
    // Pops one entry off Qt's override cursor stack, so nested guards keep the hourglass until the
    // outermost ends.
    QApplication::restoreOverrideCursor();
}

}  // namespace Dialogs
