// SPDX-License-Identifier: GPL-3.0-or-later
// A point series: the model of one point cloud of the chart, kept apart from its drawing.
// Points are kept in ascending order of X; a new point goes after every point whose X is less
// than or equal to its own, so points of equal X stay in the order in which they came.
// A point whose X is not a number is kept after all others; coordinates that are not finite
// count for neither MinValue/MaxValue nor the automatic axis range, and are not drawn.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "chart/ChartTypes.h"

class TPointSeries;

// One coordinate of a series' points (its X values or its Y values), read-only.
class TChartValueList {
public:
    int Count() const;
    double operator[](int index) const;  // the coordinate of the index-th point in X order
    double MinValue() const;             // 0 for an empty series
    double MaxValue() const;             // 0 for an empty series
    // Whether any point has a finite coordinate here, so that MinValue and MaxValue hold one.
    bool HasValues() const;
    const std::string& Name() const { return FName; }
    TValueListOrder Order() const { return FOrder; }

private:
    friend class TPointSeries;
    TChartValueList(const TPointSeries& owner, bool isX, std::string name, TValueListOrder order);
    const TPointSeries& FOwner;
    bool FIsX;
    std::string FName;
    TValueListOrder FOrder;
};

struct TSeriesPointer {
    TSeriesPointerStyle Style = TSeriesPointerStyle::psRectangle;
    int HorizSize = 4;  // the shape reaches this many pixels to each side of the point
    int VertSize = 4;
    TColor BrushColor = ChartColors::Red;
    TColor PenColor = ChartColors::Black;
    int PenWidth = 1;
    bool InflateMargins = true;
};

class TPointSeries {
public:
    explicit TPointSeries(std::string title = {});
    TPointSeries(const TPointSeries&) = delete;
    TPointSeries& operator=(const TPointSeries&) = delete;

    void AddXY(double x, double y);
    void Clear();
    int Count() const;

    const TChartValueList& XValues() const { return FXValues; }
    const TChartValueList& YValues() const { return FYValues; }

    bool Active() const { return FActive; }
    void SetActive(bool active);

    const std::string& Title() const { return FTitle; }
    // How the points are drawn: shape, size, fill and outline. The chart draws no value marks
    // and no legend, so a series has no colour or flags of its own besides.
    TSeriesPointer Pointer;

    // Called after every change of the points or of Active; the chart requests a repaint.
    std::function<void()> OnChange;

    // The points in X order, contiguous; valid until the next change.
    const double* SortedX() const;
    const double* SortedY() const;

private:
    friend class TChartValueList;
    void MergePending() const;
    void Changed();

    std::string FTitle;
    bool FActive = true;
    struct TPendingPoint {
        double X, Y;
    };
    // Below this many waiting points, only a read merges them (a live tick adds one at a time).
    static constexpr std::size_t kMergeAtLeast = 65536;
    // Sorted points, and points that came out of order and wait for the next merge (on the
    // first read of the sorted points).
    mutable std::vector<double> FX, FY;
    mutable std::vector<TPendingPoint> FPending;
    // Extremes of the finite coordinates; FHasX/FHasY tell whether there is any.
    double FMinX = 0, FMaxX = 0, FMinY = 0, FMaxY = 0;
    bool FHasX = false, FHasY = false;
    TChartValueList FXValues, FYValues;
};
