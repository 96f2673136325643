// SPDX-License-Identifier: GPL-3.0-or-later
// The chart model's colours as Qt's, for the drawing.
#pragma once

#include <QColor>

#include "chart/ChartTypes.h"

inline QColor ToQColor(const TColor& color)
{
    return QColor(color.R, color.G, color.B);
}
