// SPDX-License-Identifier: GPL-3.0-or-later
// What the chart's refusals look like to a test.
#pragma once

#include <string>

#include "platform/Errors.h"

// The text of the EChartError that `action` throws, or "" when it throws none.
template <class Action>
inline std::string ChartErrorOf(Action action)
{
    try {
        action();
    } catch (const EChartError& error) {
        return error.what();
    }
    return {};
}

inline const std::string kLogarithmicRefused = "Logarithmic Axis Min and Max values should be >= 0";
