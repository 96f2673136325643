// SPDX-License-Identifier: GPL-3.0-or-later
// The program's two windows: created, made the program-wide instances and shown in one place,
// for the program, its window tests and its benchmarks alike.
#pragma once

#include <memory>

class TfrmVarnL;
class THSunPlotFormL;

class TProgramWindows {
public:
    // Creates the plot window (it shows itself at once), then the control panel that draws
    // into it; sets `HSunPlotFormL` and `frmVarnL` and shows the control panel.
    TProgramWindows();
    // Clears the program-wide instances; the control panel goes before the plot window.
    ~TProgramWindows();
    TProgramWindows(const TProgramWindows&) = delete;
    TProgramWindows& operator=(const TProgramWindows&) = delete;

    TfrmVarnL& ControlPanel() const { return *FControlPanel; }
    THSunPlotFormL& PlotWindow() const { return *FPlotWindow; }

private:
    // In this order, so that the plot window outlives the panel that refers to it.
    std::unique_ptr<THSunPlotFormL> FPlotWindow;
    std::unique_ptr<TfrmVarnL> FControlPanel;
};
