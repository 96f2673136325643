// SPDX-License-Identifier: GPL-3.0-or-later
// The look of the azimuth/elevation chart, the one table of it: the background gradient, the
// two axes' colours and line widths, and the point shapes of the antenna's series, the Sun's
// and the cross. The plot window's chart and varn-track's pictures of it both take everything
// from here, so a colour changed here changes both (the pictures draw no tick marks).
#pragma once

#include "chart/ChartAxis.h"
#include "chart/ChartTypes.h"
#include "chart/PointSeries.h"

namespace TrackLook {

inline constexpr TColor kGradientStart{128, 255, 255}, kGradientEnd{223, 255, 255};

// The azimuth axis (bottom): a line 1 pixel wide, the other parts in the chart's own colours.
inline constexpr TAxisLook kAzimuthAxis{.AxisPen = {.Color = ChartColors::Black, .Width = 1}};

// The elevation axis (left): navy text; blue line (2 pixels wide), ticks and grid.
inline constexpr TAxisLook kElevationAxis{.TitleColor = ChartColors::Navy,
                                          .AxisPen = {.Color = ChartColors::Blue, .Width = 2},
                                          .TicksColor = ChartColors::Blue,
                                          .MinorTicksColor = ChartColors::Blue,
                                          .GridColor = ChartColors::Blue,
                                          .LabelsColor = ChartColors::Navy};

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
