// Varn: the Sun's track beside the antenna's, for a station that tracks the Sun.
#include <QApplication>

#include "panel/VarnMFL.h"
#include "platform/MessageBox.h"
#include "plot/HSunPLOTL.h"

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    Dialogs::SetApplicationTitle(QStringLiteral("Varn(АП-версия)"));
    // The program ends when the control panel closes, whatever the plot window does.
    application.setQuitOnLastWindowClosed(false);

    TfrmVarnL controlPanel;
    frmVarnL = &controlPanel;
    QObject::connect(&controlPanel, &TfrmVarnL::Closed, &application, &QApplication::quit);

    THSunPlotFormL plotWindow;  // shows itself as soon as it exists
    HSunPlotFormL = &plotWindow;

    controlPanel.show();
    const int status = application.exec();
    HSunPlotFormL = nullptr;
    frmVarnL = nullptr;
    return status;
}
