// SPDX-License-Identifier: GPL-3.0-or-later
// Draws a point series straight from its model: no copy of the points is made. Only the
// points in the visible X range are looked at (binary search in the sorted X), and of the
// points that fall on one pixel only the first is drawn, so a million points cost about as
// much as the pixels they cover. On a linear X axis the points are taken a pixel column at a
// time (each column's run found by searching the sorted X, so only the Y are read one by
// one), and a series of millions of points in view is shared among a few threads by columns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <QImage>
#include <qcustomplot.h>

#include "chart/PointSeries.h"

class TSeriesPlottable : public QCPAbstractPlottable {
public:
    TSeriesPlottable(QCPAxis* keyAxis, QCPAxis* valueAxis, const TPointSeries& series);

    double selectTest(const QPointF& pos, bool onlySelectable,
                      QVariant* details = nullptr) const override;
    QCPRange getKeyRange(bool& foundRange,
                         QCP::SignDomain inSignDomain = QCP::sdBoth) const override;
    QCPRange getValueRange(bool& foundRange, QCP::SignDomain inSignDomain = QCP::sdBoth,
                           const QCPRange& inKeyRange = QCPRange()) const override;

    // How many shapes the last draw painted (after skipping points on drawn pixels).
    int LastDrawnCount() const { return FLastDrawnCount; }

    // The centres of the marks of the points (xs[i], ys[i]), i < count, sorted by X in the X
    // order, within `area` (logical pixels, laid out on the axes' rectangle): device pixels of
    // `scale` per logical pixel counted from the area's top-left corner, one mark per pixel
    // (the first point that falls on it), in the points' order.
    static void MarkCentres(const QCPAxis& keyAxis, const QCPAxis& valueAxis, const QRect& area,
                            double scale, const double* xs, const double* ys, std::size_t count,
                            std::vector<QPoint>& centres);

protected:
    void draw(QCPPainter* painter) override;
    void drawLegendIcon(QCPPainter* painter, const QRectF& rect) const override;

private:
    void DrawShapes(QCPPainter* painter, const std::vector<QPoint>& centres) const;
    // The fast way for the usual squares; false when the shapes need QPainter.
    bool PaintSquares(QCPPainter* painter, const std::vector<QPoint>& centres);
    // Device pixels per logical pixel of the painter's device (1 for vector output).
    static double DeviceScale(const QCPPainter* painter);

    const TPointSeries& FSeries;
    // Kept between draws.
    std::vector<QPoint> FCentres;  // device pixels from FCentresOrigin (logical)
    QPoint FCentresOrigin;
    double FScale = 1.0;
    QImage FSquares;
    mutable std::vector<QRect> FRects;
    mutable std::vector<QLine> FLines;
    int FLastDrawnCount = 0;
};
