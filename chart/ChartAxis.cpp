// SPDX-License-Identifier: GPL-3.0-or-later
#include "chart/ChartAxis.h"

#include "platform/Errors.h"

namespace {
// The narrowest span an axis shows.
constexpr double kMinimumSpan = 1e-10;
}  // namespace

void TChartAxis::SetMinMax(double minimum, double maximum)
{
    // Swapped before the span is tested: 10 to 0 would otherwise count as a span of -10 and
    // collapse.
    if (minimum > maximum)
        std::swap(minimum, maximum);
    if (maximum - minimum < kMinimumSpan)
        maximum = minimum + kMinimumSpan;
    // With the flags off, SetComputedRange leaves this range alone at later repaints.
    FAutomatic = FAutomaticMinimum = FAutomaticMaximum = false;
    FMinimum = minimum;
    FMaximum = maximum;
    Changed();
}

void TChartAxis::SetAutomatic(bool automatic)
{
    // Switching off keeps the last stored range as a fixed one; switching on leaves it in place
    // until SetComputedRange replaces it.
    FAutomatic = FAutomaticMinimum = FAutomaticMaximum = automatic;
    Changed();
}

void TChartAxis::SetInverted(bool inverted)
{
    FInverted = inverted;
    Changed();
}

void TChartAxis::SetLogarithmic(bool logarithmic)
{
    if (logarithmic) {
        // An automatic axis asks for the present range, because the stored one may date from an
        // earlier repaint.
        auto [minimum, maximum] =
            (FAutomatic && AutomaticRange) ? AutomaticRange() : std::pair(FMinimum, FMaximum);
        if (minimum < 0 || maximum < 0)
            throw EChartError("Logarithmic Axis Min and Max values should be >= 0");
    }
    FLogarithmic = logarithmic;
    Changed();
}

void TChartAxis::SetIncrement(double increment)
{
    // The negated test also refuses not-a-number.
    if (!(increment >= 0))
        throw EChartError("Axis increment must be >= 0");
    FIncrement = increment;
    Changed();
}

void TChartAxis::SetVisible(bool visible)
{
    FVisible = visible;
    Changed();
}

void TChartAxis::SetComputedRange(double minimum, double maximum)
{
    // Part of a repaint: no change to report.
    if (FAutomaticMinimum)
        FMinimum = minimum;
    if (FAutomaticMaximum)
        FMaximum = maximum;
}

TChartAxis::TState TChartAxis::State() const
{
    // Filled by position: the order must match the members of TState, where swapped flags would
    // still compile.
    return {FAutomatic, FAutomaticMinimum, FAutomaticMaximum, FMinimum, FMaximum};
}

void TChartAxis::Restore(const TState& state)
{
    // Set directly, since SetMinMax would clear the automatic flags being restored.
    FAutomatic = state.Automatic;
    FAutomaticMinimum = state.AutomaticMinimum;
    FAutomaticMaximum = state.AutomaticMaximum;
    FMinimum = state.Minimum;
    FMaximum = state.Maximum;
    Changed();
}

void TChartAxis::Changed()
{
    if (OnChange)
        OnChange();
}
