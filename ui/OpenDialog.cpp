// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/OpenDialog.h"

#include <iterator>

#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QMimeDatabase>
#include <QSettings>
#include <QTreeView>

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

// The file list's size, type and date columns in Russian, whatever the system's locale: Qt's
// file model writes them in the system's locale and the type in the default one (C on many
// machines, so "Folder", "plain text document", "26 Dec 2026").
class TRussianFileColumns : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override
    {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (role != Qt::DisplayRole || !files || index.column() == 0)
            return QIdentityProxyModel::data(index, role);
        const QFileInfo info = files->fileInfo(mapToSource(index));
        switch (index.column()) {
        case 1: return info.isDir() ? QString() : Size(info.size());
        case 2: return Type(info);
        case 3: return FRussian.toString(info.lastModified(), QLocale::ShortFormat);
        default: return QIdentityProxyModel::data(index, role);
        }
    }

    // "512 Б", "216,9 КБ", "1,5 МБ": binary multiples with the units as Russian writes them.
    QString Size(qint64 bytes) const
    {
        static const char* const kUnits[] = {"КБ", "МБ", "ГБ", "ТБ"};
        if (bytes < 1024)
            return FRussian.toString(bytes) + QStringLiteral(" Б");
        double value = bytes / 1024.0;
        size_t unit = 0;
        while (value >= 1024 && unit + 1 < std::size(kUnits)) {
            value /= 1024;
            ++unit;
        }
        return FRussian.toString(value, 'f', 1) + ' ' + QString::fromUtf8(kUnits[unit]);
    }

    // What the file is: a folder, or its MIME type's Russian name where the system's
    // shared-mime-info gives one, or "Файл CRD" by its extension.
    QString Type(const QFileInfo& info) const
    {
        if (info.isDir())
            return QStringLiteral("Папка");
        const QLocale before;
        QLocale::setDefault(FRussian);  // QMimeType names itself in the default locale
        const QMimeType type = QMimeDatabase().mimeTypeForFile(info);
        QString comment = type.isValid() && !type.isDefault() ? type.comment() : QString();
        QLocale::setDefault(before);
        if (!comment.isEmpty() && comment != type.name())
            return comment;
        const QString suffix = info.suffix().toUpper();
        return suffix.isEmpty() ? QStringLiteral("Файл") : QStringLiteral("Файл ") + suffix;
    }

private:
    QLocale FRussian{QLocale::Russian, QLocale::Russia};
};

// The name takes the room that the other columns leave; they fit their texts.
void FitColumns(QFileDialog& box)
{
    auto* list = box.findChild<QTreeView*>(QStringLiteral("treeView"));
    if (!list)
        return;
    QHeaderView* header = list->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int column = 1; column < header->count(); ++column)
        header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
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
    box.setLocale(QLocale(QLocale::Russian, QLocale::Russia));
    box.setWindowFlag(Qt::WindowMinimizeButtonHint, false);  // modal: never out of sight
    box.setProxyModel(new TRussianFileColumns(&box));
    FitColumns(box);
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
