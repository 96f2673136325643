/*
 * Asks for an existing file and stores the choice in the dialog's FileName; a hook, when one is
 * set, answers in place of the Qt dialog, and a cancel from either returns false before FileName
 * is assigned.
 */
#include "platform/OpenDialog.h"

#include <QFileDialog>

namespace Dialogs {

namespace {

TOpenDialogHook& Hook()
{
    // Built on first use, so a hook can be set whatever the order in which statics start.
    static TOpenDialogHook hook;
    return hook;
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
    QFileDialog box(parent, dialog.Title);
    // Qt's own dialog, the same on every platform; its name filters ignore letter case.
    box.setOption(QFileDialog::DontUseNativeDialog);
    box.setFileMode(QFileDialog::ExistingFile);
    box.setAcceptMode(QFileDialog::AcceptOpen);
    box.setNameFilter(dialog.Filter);
    box.setDefaultSuffix(dialog.DefaultExt);
    box.setSizeGripEnabled(true);
    if (!dialog.FileName.isEmpty())
        box.selectFile(dialog.FileName);
    if (box.exec() != QDialog::Accepted || box.selectedFiles().isEmpty())
        return false;
    dialog.FileName = box.selectedFiles().first();
    return true;
}

void SetOpenDialogHook(TOpenDialogHook hook)
{
    // Setting an empty hook brings the Qt dialog back.
    Hook() = std::move(hook);
}

}  // namespace Dialogs
