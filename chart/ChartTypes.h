// SPDX-License-Identifier: GPL-3.0-or-later
// Plain value types shared by the chart layer's model and its drawing.
#pragma once

#include <cmath>
#include <cstdint>

struct TColor {
    uint8_t R = 0, G = 0, B = 0;
    friend bool operator==(const TColor&, const TColor&) = default;
};

namespace ChartColors {
inline constexpr TColor Red{255, 0, 0};
inline constexpr TColor Blue{0, 0, 255};
inline constexpr TColor Navy{0, 0, 128};
inline constexpr TColor White{255, 255, 255};
inline constexpr TColor Black{0, 0, 0};
inline constexpr TColor Gray{128, 128, 128};
}  // namespace ChartColors

enum class TSeriesPointerStyle { psRectangle, psDiagCross };

enum class TValueListOrder { loNone, loAscending };

// The X order of a series: ascending, with not-a-number after every number (and equal to
// itself), so that such a point cannot break the order of the others.
inline bool XLess(double a, double b)
{
    return a < b || (std::isnan(b) && !std::isnan(a));
}
