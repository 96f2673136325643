// SPDX-License-Identifier: GPL-3.0-or-later
// The program's boxes and sound: the plain message box, the top-level error display and the
// beep, each with a hook that tests replace, and the application title that the boxes carry.
#pragma once

#include <exception>
#include <functional>

#include <QString>

namespace Dialogs {

// The application title: the caption of every box and the text of the taskbar button.
void SetApplicationTitle(const QString& title);
QString ApplicationTitle();

// A plain message: the title as caption, the text, no icon, one OK button, centred on the
// screen. Returns when the user has closed it.
void ShowMessage(const QString& text);
// The same with an information icon: something the user should know, that stops nothing.
void ShowInformation(const QString& text);

// The text that the error display shows for an error: its own text with a final "." added
// when its last character's code is above that of ".".
QString ErrorDisplayText(const QString& errorText);
// The top-level error display: the title as caption, an error icon, the error's text.
void ShowError(const QString& errorText);
void ShowException(const std::exception& error);

// The system's default alert sound.
void Beep();

// Test hooks. Each replaces the real box or sound for as long as it is set; an empty
// function restores the real one.
using TTextHook = std::function<void(const QString&)>;
void SetMessageHook(TTextHook hook);
void SetInformationHook(TTextHook hook);
void SetErrorHook(TTextHook hook);  // receives the text as displayed, "." included
void SetBeepHook(std::function<void()> hook);

}  // namespace Dialogs
