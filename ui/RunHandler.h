// SPDX-License-Identifier: GPL-3.0-or-later
// The one place where a handler's exception is caught: it ends the handler and reaches the
// top-level error display, so that no exception crosses Qt's event dispatch.
#pragma once

#include <utility>

#include <QString>

#include "platform/Errors.h"
#include "ui/MessageBox.h"

namespace Dialogs {

// Runs a handler: an exception that it throws ends it and reaches the error display.
template <class Handler>
void RunHandler(Handler&& handler)
{
    try {
        std::forward<Handler>(handler)();
    } catch (...) {
        ShowError(QString::fromUtf8(CurrentErrorText()));
    }
}

}  // namespace Dialogs
