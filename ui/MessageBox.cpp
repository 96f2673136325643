// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/MessageBox.h"

#include <QApplication>
#include <QGridLayout>
#include <QMessageBox>

#include "platform/ErrorText.h"
#include "ui/WindowFrame.h"

namespace Dialogs {

namespace {

struct THooks {
    TTextHook Message, Information, Error;
    std::function<void()> Beep;
};

// The static is built on first use, so a hook can be set even while other files' statics are still
// being initialised.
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

// Blocks in exec() until the box is closed. The title is read at each call, so a changed title
// shows from the next box on.
void ShowBox(QMessageBox::Icon icon, const QString& text)
{
    QMessageBox box(icon, ApplicationTitle(), text, QMessageBox::Ok);
    box.setWindowModality(Qt::ApplicationModal);
    WindowFrame::MakeDialogFrame(&box);
    // Wide enough for the whole caption, which the window manager would cut otherwise.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(WindowFrame::CaptionWidth(box), 0, QSizePolicy::Minimum),
                      grid->rowCount(), 0, 1, grid->columnCount());
    // Placed after the spacer is added, since the spacer can widen the box.
    WindowFrame::PlaceFramed(&box, {});  // the framed box centred on the screen
    box.exec();
}

}  // namespace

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
    // Returning the hook's void call ends the function here, so no box opens and nothing waits for
    // a user.
    if (Hooks().Message)
        return Hooks().Message(text);
    ShowBox(QMessageBox::NoIcon, text);
}

void ShowInformation(const QString& text)
{
    if (Hooks().Information)
        return Hooks().Information(text);
    ShowBox(QMessageBox::Information, text);
}

// "Disk full" becomes "Disk full.", while "Stop!" stays, as "!" (33) is below "." (46).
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

// Reads what() as UTF-8 and goes through ShowError, so the final period and the error hook apply
// here too.
void ShowException(const std::exception& error)
{
    ShowError(QString::fromUtf8(error.what()));
}

void Beep()
{
    if (Hooks().Beep)
        return Hooks().Beep();
    QApplication::beep();
}

void SetMessageHook(TTextHook hook)
{
    Hooks().Message = std::move(hook);
}
void SetInformationHook(TTextHook hook)
{
    Hooks().Information = std::move(hook);
}

void SetErrorHook(TTextHook hook)
{
    Hooks().Error = std::move(hook);
}
void SetBeepHook(std::function<void()> hook)
{
    Hooks().Beep = std::move(hook);
}

}  // namespace Dialogs
