// The program's boxes and sounds: the message box, the top-level error display, the beep and
// the open dialog, each with a hook that tests replace. Also the one helper through which
// every handler is connected, so that no exception crosses Qt's event dispatch.
#pragma once

#include <exception>
#include <functional>
#include <new>
#include <optional>
#include <type_traits>
#include <utility>

#include <QFont>
#include <QObject>
#include <QString>

#include "platform/Errors.h"

class QWidget;

namespace Dialogs {

// The look of the program's windows: "MS Sans Serif" at a character height in pixels (or the
// nearest font the system has), and the system's button-face colour behind a form.
QFont FormFont(int pixelSize, bool bold = false);
void SetFormBackground(QWidget* form);
void SetFormLook(QWidget* form, int fontPixelSize);  // both

// The application title: the caption of every box and the text of the taskbar button.
void SetApplicationTitle(const QString& title);
QString ApplicationTitle();

// A plain message: the title as caption, the text, no icon, one OK button, centred on the
// screen. Returns when the user has closed it.
void ShowMessage(const QString& text);

// The text that the error display shows for an error: its own text with a final "." added
// when its last character's code is above that of ".".
QString ErrorDisplayText(const QString& errorText);
// The top-level error display: the title as caption, an error icon, the error's text.
void ShowError(const QString& errorText);
void ShowException(const std::exception& error);

// Shows the hourglass cursor for as long as it lives, on every path out of its scope.
class TWaitCursor {
public:
    TWaitCursor();
    ~TWaitCursor();
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;
};

// The system's default alert sound.
void Beep();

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

// Runs a handler: an exception that it throws ends it and reaches the error display, once
// the handler's resources are released; memory that ran out reads "Out of memory".
template <class Handler>
void RunHandler(Handler&& handler)
{
    try {
        std::forward<Handler>(handler)();
    } catch (const std::bad_alloc&) {
        ShowError(QString::fromLatin1(kOutOfMemoryText));
    } catch (const std::exception& error) {
        ShowException(error);
    } catch (...) {
        ShowError(QStringLiteral("Unknown error"));
    }
}

// Connects a signal to a handler through RunHandler. `handler` is a member function of
// `receiver` or any callable; it gets the signal's arguments when it takes them.
template <class Sender, class Signal, class Receiver, class Handler>
QMetaObject::Connection ConnectHandler(Sender* sender, Signal signal, Receiver* receiver,
                                       Handler handler)
{
    return QObject::connect(sender, signal, receiver, [receiver, handler](auto&&... args) {
        RunHandler([&] {
            if constexpr (std::is_member_function_pointer_v<Handler>) {
                if constexpr (std::is_invocable_v<Handler, Receiver*, decltype(args)...>)
                    std::invoke(handler, receiver, args...);
                else
                    std::invoke(handler, receiver);
            } else {
                if constexpr (std::is_invocable_v<Handler, decltype(args)...>)
                    std::invoke(handler, args...);
                else
                    std::invoke(handler);
            }
        });
    });
}

// Test hooks. Each replaces the real box for as long as it is set; an empty function
// restores the real one.
using TTextHook = std::function<void(const QString&)>;
void SetMessageHook(TTextHook hook);
void SetErrorHook(TTextHook hook);  // receives the text as displayed, "." included
void SetBeepHook(std::function<void()> hook);
// Answers the open dialog: the chosen path, or nothing for a cancel.
using TOpenDialogHook = std::function<std::optional<QString>(const TOpenDialog&)>;
void SetOpenDialogHook(TOpenDialogHook hook);

}  // namespace Dialogs
