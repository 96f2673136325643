/*
 * Shows the program's message and error boxes, sounds the beep and runs the open dialog, each
 * through a test hook when one is set and through Qt otherwise. Hooks and title live in
 * function-local statics shared by all callers, so a box carries whatever title was set before it
 * opened. Exceptions pass through ShowException to ShowError, which completes the text before
 * either the hook or the box receives it.
 */
#include "platform/Dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>

#include "platform/ErrorText.h"
#include "platform/Errors.h"

namespace Dialogs {

namespace {

struct THooks {
    TTextHook Message, Error;
    std::function<void()> Beep;
    TOpenDialogHook OpenDialog;
};

THooks& Hooks()
{
    static THooks hooks;
    return hooks;
}

QString& Title()
{
    static QString title;
    return title;
}

void CenterOnScreen(QWidget& box)
{
    // The size must be settled first, since the centring below uses the box's width and height.
    box.adjustSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        box.move(area.center() - QPoint(box.width() / 2, box.height() / 2));
    }
}

void ShowBox(QMessageBox::Icon icon, const QString& text)
{
    QMessageBox box(icon, ApplicationTitle(), text, QMessageBox::Ok);
    // The box has no parent, so modality is set for the whole application to block input to its
    // other windows.
    box.setWindowModality(Qt::ApplicationModal);
    CenterOnScreen(box);
    box.exec();
}

}  // namespace

QFont FormFont(int pixelSize, bool bold)
{
    QFont font(QStringLiteral("MS Sans Serif"));
    // A size in pixels does not vary with the screen's resolution in dots per inch, as points
    // would.
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

void SetFormBackground(QWidget* form)
{
    QPalette palette = form->palette();
    // Only the window role changes; the other colours stay as the form had them.
    palette.setColor(QPalette::Window, palette.color(QPalette::Button));
    form->setPalette(palette);
}

void SetFormLook(QWidget* form, int fontPixelSize)
{
    form->setFont(FormFont(fontPixelSize));
    SetFormBackground(form);
}

void SetApplicationTitle(const QString& title)
{
    // Only the boxes carry it: Qt would append a display name to every window's caption.
    Title() = title;
}

QString ApplicationTitle()
{
    return Title();
}

void ShowMessage(const QString& text)
{
    if (Hooks().Message)
        return Hooks().Message(text);
    ShowBox(QMessageBox::NoIcon, text);
}

QString ErrorDisplayText(const QString& errorText)
{
    return QString::fromStdString(WithFinalPeriod(errorText.toStdString()));
}

void ShowError(const QString& errorText)
{
    const QString text = ErrorDisplayText(errorText);
    if (Hooks().Error)
        return Hooks().Error(text);
    ShowBox(QMessageBox::Critical, text);
}

void ShowException(const std::exception& error)
{
    ShowError(QString::fromUtf8(error.what()));
}

TWaitCursor::TWaitCursor()
{
    // Qt keeps override cursors on a stack, so nested objects work as long as each one's set is
    // matched by its own restore.
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

TWaitCursor::~TWaitCursor()
{
    QApplication::restoreOverrideCursor();
}

void Beep()
{
    if (Hooks().Beep)
        return Hooks().Beep();
    QApplication::beep();
}

bool ExecuteOpenDialog(TOpenDialog& dialog, QWidget* parent)
{
    if (Hooks().OpenDialog) {
        // The hook gets the settings as they stand; on a cancel, FileName keeps its earlier value.
        const std::optional<QString> chosen = Hooks().OpenDialog(dialog);
        if (!chosen)
            return false;
        dialog.FileName = *chosen;
        return true;
    }
    QFileDialog box(parent, dialog.Title);
    // Qt's own dialog, the same on every platform; its name filters ignore letter case.
    box.setOption(QFileDialog::DontUseNativeDialog);
    // Only the name of a file that exists is accepted.
    box.setFileMode(QFileDialog::ExistingFile);
    box.setAcceptMode(QFileDialog::AcceptOpen);
    box.setNameFilter(dialog.Filter);
    box.setDefaultSuffix(dialog.DefaultExt);
    box.setSizeGripEnabled(true);
    // Starts the dialog on the earlier file; with no name it opens in Qt's default place.
    if (!dialog.FileName.isEmpty())
        box.selectFile(dialog.FileName);
    // The list is checked before first() is called on it, and FileName is replaced only after
    // acceptance.
    if (box.exec() != QDialog::Accepted || box.selectedFiles().isEmpty())
        return false;
    dialog.FileName = box.selectedFiles().first();
    return true;
}

void SetMessageHook(TTextHook hook)
{
    Hooks().Message = std::move(hook);
}
void SetErrorHook(TTextHook hook)
{
    Hooks().Error = std::move(hook);
}
void SetBeepHook(std::function<void()> hook)
{
    Hooks().Beep = std::move(hook);
}
void SetOpenDialogHook(TOpenDialogHook hook)
{
    Hooks().OpenDialog = std::move(hook);
}

}  // namespace Dialogs
