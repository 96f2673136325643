// SPDX-License-Identifier: GPL-3.0-or-later
// Varn: the Sun's track beside the antenna's, for a station that tracks the Sun.
//
//   varn [FILE]      FILE is loaded at start-up as if it had been chosen with "Загрузить"
//   varn --help | --version
#include <cstdio>
#include <string>
#include <vector>

#include <QApplication>
#include <QTimer>

#include "panel/ProgramWindows.h"
#include "panel/VarnCommandLine.h"
#include "panel/VarnMFL.h"
#include "ui/MessageBox.h"
#include "ui/ProgramStyle.h"
#include "ui/QtTranslations.h"
#include "ui/RunHandler.h"

int main(int argc, char** argv)
{
    // Answered before the windowing system starts, which needs a display.
    switch (VarnCommandLine::Parse(std::vector<std::string>(argv + 1, argv + argc))) {
    case VarnCommandLine::TAction::Help:
        std::fputs(VarnCommandLine::HelpText().c_str(), stdout);
        return 0;
    case VarnCommandLine::TAction::Version:
        std::fputs(VarnCommandLine::VersionText().c_str(), stdout);
        return 0;
    case VarnCommandLine::TAction::Usage: std::fputs(VarnCommandLine::kUsage, stderr); return 2;
    case VarnCommandLine::TAction::Run: break;
    }
    QApplication application(argc, argv);
    const QStringList arguments = QApplication::arguments();  // Qt's own options taken out
    if (arguments.size() > 2) {
        std::fputs(VarnCommandLine::kUsage, stderr);
        return 2;
    }
    InstallQtTranslations(application);
    Dialogs::InstallProgramStyle(application);
    Dialogs::SetApplicationTitle(QStringLiteral("Varn(АП-версия)"));
    // The program ends when the control panel closes, whatever the plot window does.
    application.setQuitOnLastWindowClosed(false);

    TProgramWindows windows;
    TfrmVarnL& controlPanel = windows.ControlPanel();
    QObject::connect(&controlPanel, &TfrmVarnL::Closed, &application, &QApplication::quit);
    if (arguments.size() == 2) {
        // Once the windows are up, as a menu command would run.
        const QString file = arguments[1];
        QTimer::singleShot(0, &controlPanel, [&controlPanel, file] {
            Dialogs::RunHandler([&] { controlPanel.LoadFile(file); });
        });
    }
    return application.exec();
}
