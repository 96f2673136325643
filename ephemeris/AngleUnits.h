// SPDX-License-Identifier: GPL-3.0-or-later
// The one conversion between degrees (the station settings, the chart, the labels and the
// dialogs) and radians (the ephemeris and the coordinate files).
#pragma once

#include <numbers>

namespace AngleUnits {

inline constexpr double kRadiansPerDegree = std::numbers::pi / 180.0;
inline constexpr double kDegreesPerRadian = 180.0 / std::numbers::pi;

}  // namespace AngleUnits
