// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/OpenDialog.h"

#include <QDir>
#include <QFileDialog>
#include <QSettings>

namespace Dialogs {

namespace {

TOpenDialogHook& Hook()
{
    static TOpenDialogHook hook;
    return hook;
}

// Qt's own dialogs keep their history, last folder and view in the user's settings
// ("QtProject") and read them back in the next run. The program keeps no state between runs:
// those settings are sent to a folder inside the program's read-only resources, where there
// is nothing to read and nothing can be written. This holds where the settings are files
// (Linux and the other Unix systems); the registry of Windows and the preferences of macOS
// take no path.
void KeepNoDialogSettings()
{
    static const bool done = [] {
        const QString nowhere = QStringLiteral(":/no-settings");
        for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
            for (const QSettings::Scope scope : {QSettings::UserScope, QSettings::SystemScope})
                QSettings::setPath(format, scope, nowhere);
        return true;
    }();
    (void)done;
}

}  // namespace

bool ExecuteOpenDialog(TOpenDialog& dialog, QWidget* parent)
{
    if (Hook()) {
        const std::optional<QString> chosen = Hook()(dialog);
        if (!chosen)
            return false;
        dialog.FileName = *chosen;
        return true;
    }
    KeepNoDialogSettings();
    QFileDialog box(parent, dialog.Title);
    // Qt's own dialog, the same on every platform; its name filters ignore letter case.
    box.setOption(QFileDialog::DontUseNativeDialog);
    box.setFileMode(QFileDialog::ExistingFile);
    box.setAcceptMode(QFileDialog::AcceptOpen);
    box.setNameFilter(dialog.Filter);
    box.setDefaultSuffix(dialog.DefaultExt);
    box.setSizeGripEnabled(true);
    // The last chosen file, or else the process's current folder: never a folder that the
    // user only browsed to in an earlier, cancelled dialog.
    if (dialog.FileName.isEmpty())
        box.setDirectory(QDir::currentPath());
    else
        box.selectFile(dialog.FileName);
    if (box.exec() != QDialog::Accepted || box.selectedFiles().isEmpty())
        return false;
    dialog.FileName = box.selectedFiles().first();
    return true;
}

void SetOpenDialogHook(TOpenDialogHook hook)
{
    Hook() = std::move(hook);
}

}  // namespace Dialogs
