// SPDX-License-Identifier: GPL-3.0-or-later
// The open dialog, with a hook that tests replace to answer it.
#pragma once

#include <functional>
#include <optional>

#include <QString>

class QWidget;

namespace Dialogs {

// The open dialog's settings and, after Execute, the chosen file.
struct TOpenDialog {
    QString Title;
    QString Filter;      // "Description (*.EX?)": the pattern is matched without regard
                         // to letter case
    QString DefaultExt;  // added to a typed name without extension
    QString FileName;    // initial file; the chosen path after a successful Execute
};
// Shows the dialog modally; false when the user cancelled.
bool ExecuteOpenDialog(TOpenDialog& dialog, QWidget* parent);

// Test hook: answers the open dialog with the chosen path, or nothing for a cancel, for as
// long as it is set; an empty function restores the real dialog.
using TOpenDialogHook = std::function<std::optional<QString>(const TOpenDialog&)>;
void SetOpenDialogHook(TOpenDialogHook hook);

}  // namespace Dialogs
