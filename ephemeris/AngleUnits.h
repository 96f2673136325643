// SPDX-License-Identifier: GPL-3.0-or-later
// The one conversion between degrees (the station settings, the chart, the labels and the
// dialogs), radians (the ephemeris and the coordinate files) and arcseconds (the pointing
// model, the residuals and the sample mount's faults).
#pragma once

#include <numbers>

namespace AngleUnits {

inline constexpr double kRadiansPerDegree = std::numbers::pi / 180.0;
inline constexpr double kDegreesPerRadian = 180.0 / std::numbers::pi;
inline constexpr double kArcsecondsPerDegree = 3600.0;
inline constexpr double kRadiansPerArcsecond = std::numbers::pi / (180.0 * 3600.0);

}  // namespace AngleUnits
