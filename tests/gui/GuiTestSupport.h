// SPDX-License-Identifier: GPL-3.0-or-later
// What the window tests share: recorded boxes, a program with both windows, a settings file
// of the test's own, and a way to act on a modal dialog once it is open.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "panel/ProgramWindows.h"
#include "ui/OpenDialog.h"

class QWidget;

// Readable test failures for Qt's strings.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}
class TfrmVarnL;
class THSunPlotFormL;

// Records every message box, error display and beep instead of showing them, and answers
// the open dialog from a queue (an empty answer cancels).
class TDialogRecorder {
public:
    TDialogRecorder();
    ~TDialogRecorder();
    std::vector<QString> Messages;
    std::vector<QString> Informations;  // the boxes with an information icon
    std::vector<QString> Errors;
    int Beeps = 0;
    std::deque<std::optional<QString>> OpenDialogAnswers;
    std::vector<Dialogs::TOpenDialog> OpenDialogsShown;
};

// Both windows as the program creates them, with the settings file in a directory of the
// test's own and the boxes recorded.
class TProgramTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes the settings file (bytes as given) or removes it.
    void WriteSettings(const std::string& bytes);
    void WriteStation(double latitude, double longitude, double height, int zone);
    void RemoveSettings();
    // Writes a file into the test's directory and returns its path.
    QString WriteFile(const QString& name, const std::string& bytes);

    QTemporaryDir Directory;
    std::unique_ptr<TDialogRecorder> Boxes;
    std::unique_ptr<TProgramWindows> Windows;
    TfrmVarnL* Panel = nullptr;
    THSunPlotFormL* Plot = nullptr;
};

// Runs `action` on the modal dialog once it is open (from a queued call), then stops waiting.
// A dialog still open kModalDialogTimeoutMs after it opened is closed, and the test fails
// with the dialog's name.
inline constexpr int kModalDialogTimeoutMs = 5000;
void WhenModalOpens(std::function<void(QWidget* dialog)> action);

// Lets queued events run.
void ProcessEvents();

// Checks that the text of every label, check box, button and group box in `window` fits the
// widget's width in the widget's own font metrics, so that nothing is cut at its designed
// size.
void ExpectTextsFit(const QWidget& window);
