// Varn: the Sun's track beside the antenna's, for a station that tracks the Sun.
#include <QApplication>

#include "panel/ProgramWindows.h"
#include "panel/VarnMFL.h"
#include "platform/MessageBox.h"

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    Dialogs::SetApplicationTitle(QStringLiteral("Varn(АП-версия)"));
    // The program ends when the control panel closes, whatever the plot window does.
    application.setQuitOnLastWindowClosed(false);

    TProgramWindows windows;
    QObject::connect(&windows.ControlPanel(), &TfrmVarnL::Closed, &application,
                     &QApplication::quit);
    return application.exec();
}
