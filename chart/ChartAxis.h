// SPDX-License-Identifier: GPL-3.0-or-later
// An axis of the chart: the model of its range and display settings.
#pragma once

#include <functional>
#include <string>
#include <utility>

#include "chart/ChartTypes.h"

struct TAxisTitle {
    std::string Caption;  // UTF-8
};

struct TAxisPen {
    TColor Color = ChartColors::Black;
    int Width = 2;  // pixels
    friend bool operator==(const TAxisPen&, const TAxisPen&) = default;
};

// How an axis is drawn: the colours of its parts and the width of its line.
struct TAxisLook {
    TColor TitleColor = ChartColors::Black;
    TAxisPen AxisPen;  // the axis line
    TColor TicksColor = ChartColors::Gray;
    TColor MinorTicksColor = ChartColors::Gray;
    TColor GridColor = ChartColors::Gray;  // dotted lines at the labels
    double GridWidth = 1;                  // pixels
    TColor LabelsColor = ChartColors::Black;
    friend bool operator==(const TAxisLook&, const TAxisLook&) = default;
};

class TChartAxis {
public:
    TChartAxis() = default;
    TChartAxis(const TChartAxis&) = delete;
    TChartAxis& operator=(const TChartAxis&) = delete;

    // Leaves automatic scaling; a reversed pair is swapped; a span below 1e-10 is widened.
    void SetMinMax(double minimum, double maximum);

    bool Automatic() const { return FAutomatic; }
    bool AutomaticMinimum() const { return FAutomaticMinimum; }
    bool AutomaticMaximum() const { return FAutomaticMaximum; }
    // True also sets the automatic minimum and maximum; the range follows the active series
    // drawn on the axis from the next repaint on.
    void SetAutomatic(bool automatic);

    // The range shown; for an automatic axis the range computed at the last repaint.
    double Minimum() const { return FMinimum; }
    double Maximum() const { return FMaximum; }

    bool Inverted() const { return FInverted; }
    void SetInverted(bool inverted);

    bool Logarithmic() const { return FLogarithmic; }
    // Throws EChartError "Logarithmic Axis Min and Max values should be >= 0" when set true
    // over a range with a value below 0 (for an automatic axis, the range the series give now);
    // the flag then stays as it was.
    void SetLogarithmic(bool logarithmic);

    // The desired distance between labels; 0 lets the chart choose. Throws EChartError
    // "Axis increment must be >= 0" for a negative step.
    double Increment() const { return FIncrement; }
    void SetIncrement(double increment);

    bool Visible() const { return FVisible; }
    void SetVisible(bool visible);

    // Appearance; the chart reads it at every repaint.
    TAxisTitle Title;
    TAxisLook Look;

    // Called after every change of a setting; the chart requests a repaint.
    std::function<void()> OnChange;
    // The range that automatic scaling gives now, from the chart's active series on this axis
    // (the current range when they hold no point); set by the chart.
    std::function<std::pair<double, double>()> AutomaticRange;

    // The chart's repaint stores the range it computed for an automatic axis here (the ends
    // whose automatic flag is set); being part of a repaint, it reports no change.
    void SetComputedRange(double minimum, double maximum);
    // Restores the flags and range recorded before a mouse zoom.
    struct TState {
        bool Automatic, AutomaticMinimum, AutomaticMaximum;
        double Minimum, Maximum;
    };
    TState State() const;
    void Restore(const TState& state);

private:
    void Changed();

    bool FAutomatic = false, FAutomaticMinimum = false, FAutomaticMaximum = false;
    double FMinimum = 0, FMaximum = 0;
    bool FInverted = false, FLogarithmic = false, FVisible = true;
    double FIncrement = 0;
};
