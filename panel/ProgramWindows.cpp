// SPDX-License-Identifier: GPL-3.0-or-later
#include "panel/ProgramWindows.h"

#include "panel/VarnMFL.h"
#include "plot/HSunPLOTL.h"

TProgramWindows::TProgramWindows()
    : FPlotWindow(std::make_unique<THSunPlotFormL>()),
      FControlPanel(std::make_unique<TfrmVarnL>(*FPlotWindow))
{
    // The globals only borrow the windows; the unique_ptr members own them.
    HSunPlotFormL = FPlotWindow.get();
    frmVarnL = FControlPanel.get();
    FControlPanel->show();
}

TProgramWindows::~TProgramWindows()
{
    // Cleared first, so that nothing run during the panel's destruction reaches it through the
    // globals.
    frmVarnL = nullptr;
    HSunPlotFormL = nullptr;
    FControlPanel.reset();
}
