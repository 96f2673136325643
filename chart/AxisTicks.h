// SPDX-License-Identifier: GPL-3.0-or-later
// Where an axis puts its labels and how it writes them; no drawing.
#pragma once

#include <string>
#include <vector>

namespace AxisTicks {

// The label of an axis value in the form "#,##0.###": "-" for a negative value, the integer
// digits grouped by three with ",", and up to three decimals after "." without trailing zeros
// (1234.5 gives "1,234.5", 0.0004 gives "0").
std::string FormatAxisLabel(double value);

// The smallest step of the form 1, 2 or 5 times a power of ten that is at least minimumStep
// (minimumStep > 0).
double NiceStepAtLeast(double minimumStep);

// The distance between labels, given the desired increment (0: none) and the smallest
// distance at which the labels fit (in axis units). An increment that fits is kept as it is;
// otherwise the smallest step of the form 1, 2 or 5 times a power of ten that fits, so that
// the labels read evenly in their three decimals. Never below 0.001, the finest step the
// labels show.
double LabelStep(double increment, double minimumStep);

// The label values: the multiples of step from lower to upper, with a tolerance of a
// billionth of a step at both ends so that a step that is a multiple of an inexact increment
// still labels the ends of the range.
std::vector<double> TickValues(double lower, double upper, double step);

}  // namespace AxisTicks
