// SPDX-License-Identifier: GPL-3.0-or-later
// The look of the plot window's tracks: the background gradient and the point shapes of the
// antenna's series, the Sun's and the cross. varn-track's pictures draw the tracks the same
// way, so the look is written once, here, without Qt.
#pragma once

#include "chart/ChartTypes.h"
#include "chart/PointSeries.h"

namespace TrackLook {

inline constexpr TColor kGradientStart{128, 255, 255}, kGradientEnd{223, 255, 255};

inline constexpr TSeriesPointer kAntennaPointer{.Style = TSeriesPointerStyle::psRectangle,
                                                .HorizSize = 2,
                                                .VertSize = 2,
                                                .BrushColor = ChartColors::Blue,
                                                .PenColor = ChartColors::Navy,
                                                .PenWidth = 1};

inline constexpr TSeriesPointer kSunPointer{.Style = TSeriesPointerStyle::psRectangle,
                                            .HorizSize = 1,
                                            .VertSize = 1,
                                            .BrushColor = ChartColors::Red,
                                            .PenColor = TColor{255, 128, 64},  // orange
                                            .PenWidth = 1};

inline constexpr TSeriesPointer kCrossPointer{.Style = TSeriesPointerStyle::psDiagCross,
                                              .HorizSize = 4,
                                              .VertSize = 4,
                                              .BrushColor = ChartColors::Red,
                                              .PenColor = ChartColors::Red,
                                              .PenWidth = 2};

}  // namespace TrackLook
