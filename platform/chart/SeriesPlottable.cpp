#include "platform/chart/SeriesPlottable.h"

#include <algorithm>
#include <cmath>

#include "platform/chart/ChartColor.h"

namespace {

// The pixel of a coordinate on a linear axis, computed exactly as QCPAxis::coordToPixel
// does, so that points land on the pixels the rest of the chart expects.
struct TLinearMap {
    double Lower, Upper, Size, Length, Base;
    bool Reversed, Horizontal;

    double operator()(double value) const
    {
        const double along =
            Reversed ? (Upper - value) / Size * Length : (value - Lower) / Size * Length;
        return Horizontal ? along + Base : Base - along;
    }
};

TLinearMap LinearMapOf(const QCPAxis* axis)
{
    const QCPRange range = axis->range();
    const QRect plot = axis->axisRect()->rect();
    const bool horizontal = axis->orientation() == Qt::Horizontal;
    return {range.lower,
            range.upper,
            range.size(),
            static_cast<double>(horizontal ? plot.width() : plot.height()),
            static_cast<double>(horizontal ? plot.left() : plot.bottom()),
            axis->rangeReversed(),
            horizontal};
}

}  // namespace

TSeriesPlottable::TSeriesPlottable(QCPAxis* keyAxis, QCPAxis* valueAxis, const TPointSeries& series)
    : QCPAbstractPlottable(keyAxis, valueAxis),
      FSeries(series)
{
    setAntialiased(false);
    setAntialiasedFill(false);
    setSelectable(QCP::stNone);
}

double TSeriesPlottable::selectTest(const QPointF&, bool, QVariant*) const
{
    return -1;
}

QCPRange TSeriesPlottable::getKeyRange(bool& foundRange, QCP::SignDomain) const
{
    foundRange = FSeries.Count() > 0;
    return QCPRange(FSeries.XValues().MinValue(), FSeries.XValues().MaxValue());
}

QCPRange TSeriesPlottable::getValueRange(bool& foundRange, QCP::SignDomain, const QCPRange&) const
{
    foundRange = FSeries.Count() > 0;
    return QCPRange(FSeries.YValues().MinValue(), FSeries.YValues().MaxValue());
}

void TSeriesPlottable::draw(QCPPainter* painter)
{
    FLastDrawnCount = 0;
    QCPAxis* keyAxis = mKeyAxis.data();
    QCPAxis* valueAxis = mValueAxis.data();
    if (!keyAxis || !valueAxis || !FSeries.Active() || FSeries.Count() == 0)
        return;
    const TSeriesPointer& pointer = FSeries.Pointer;
    const int reachX = std::max(pointer.HorizSize, 0) + pointer.PenWidth;
    const int reachY = std::max(pointer.VertSize, 0) + pointer.PenWidth;
    // Points whose shape can show: within the plot area widened by the shape's reach.
    const QRect area = clipRect().adjusted(-reachX, -reachY, reachX, reachY);
    if (area.isEmpty())
        return;

    const int count = FSeries.Count();
    const double* xs = FSeries.SortedX();
    const double* ys = FSeries.SortedY();
    double keyFrom = keyAxis->pixelToCoord(area.left());
    double keyTo = keyAxis->pixelToCoord(area.right());
    if (keyAxis->orientation() == Qt::Vertical) {
        keyFrom = keyAxis->pixelToCoord(area.bottom());
        keyTo = keyAxis->pixelToCoord(area.top());
    }
    if (keyFrom > keyTo)
        std::swap(keyFrom, keyTo);
    const double* begin = std::lower_bound(xs, xs + count, keyFrom, XLess);
    const double* end = std::upper_bound(begin, xs + count, keyTo, XLess);

    const bool keyLinear = keyAxis->scaleType() == QCPAxis::stLinear;
    const bool valueLinear = valueAxis->scaleType() == QCPAxis::stLinear;
    const TLinearMap keyMap = LinearMapOf(keyAxis);
    const TLinearMap valueMap = LinearMapOf(valueAxis);
    const bool keyHorizontal = keyAxis->orientation() == Qt::Horizontal;

    const int width = area.width();
    const int height = area.height();
    FDrawnPixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    FCentres.clear();
    for (const double* x = begin; x != end; ++x) {
        const double y = ys[x - xs];
        if (!std::isfinite(*x) || !std::isfinite(y))
            continue;
        double keyPixel = keyLinear ? keyMap(*x) : keyAxis->coordToPixel(*x);
        double valuePixel = valueLinear ? valueMap(y) : valueAxis->coordToPixel(y);
        double px = keyHorizontal ? keyPixel : valuePixel;
        double py = keyHorizontal ? valuePixel : keyPixel;
        // Comparing as doubles first keeps infinities (a log axis at 0) and not-a-number out
        // of the conversion; in the area, adding a half and truncating rounds.
        if (!(px > area.left() - 0.5 && px < area.right() + 0.5 && py > area.top() - 0.5 &&
              py < area.bottom() + 0.5))
            continue;
        const int column = static_cast<int>(px - area.left() + 0.5);
        const int row = static_cast<int>(py - area.top() + 0.5);
        if (column >= width || row >= height)
            continue;
        uint8_t& drawn = FDrawnPixels[static_cast<size_t>(row) * width + column];
        if (drawn)
            continue;
        drawn = 1;
        FCentres.emplace_back(column + area.left(), row + area.top());
    }
    FLastDrawnCount = static_cast<int>(FCentres.size());
    applyDefaultAntialiasingHint(painter);
    if (!PaintSquares(painter, FCentres))
        DrawShapes(painter, FCentres);
}

bool TSeriesPlottable::PaintSquares(QCPPainter* painter, const std::vector<QPoint>& centres)
{
    const TSeriesPointer& pointer = FSeries.Pointer;
    // Squares with a one-pixel outline, onto a pixel device: written pixel by pixel into an
    // image of the plot area, in the series' order, then drawn at once. Many thousands of small
    // squares cost a fraction of what QPainter needs for them. Anything else goes to QPainter.
    if (pointer.Style != TSeriesPointerStyle::psRectangle || pointer.PenWidth > 1 ||
        painter->modes().testFlag(QCPPainter::pmVectorized) || centres.empty())
        return false;
    const QRect plot = clipRect();
    if (plot.isEmpty())
        return true;
    if (FSquares.size() != plot.size())
        FSquares = QImage(plot.size(), QImage::Format_ARGB32_Premultiplied);
    FSquares.fill(Qt::transparent);
    const QRgb fill = ToQColor(pointer.BrushColor).rgb();
    const QRgb outline = pointer.PenWidth == 1 ? ToQColor(pointer.PenColor).rgb() : fill;
    const int h = std::max(pointer.HorizSize, 0);
    const int v = std::max(pointer.VertSize, 0);
    const int width = plot.width();
    const int height = plot.height();
    for (const QPoint& centre : centres) {
        const int cx = centre.x() - plot.left();
        const int cy = centre.y() - plot.top();
        const int left = cx - h, right = cx + h, top = cy - v, bottom = cy + v;
        const int from = std::max(left, 0), to = std::min(right, width - 1);
        if (from > to)
            continue;
        for (int y = std::max(top, 0); y <= std::min(bottom, height - 1); ++y) {
            QRgb* line = reinterpret_cast<QRgb*>(FSquares.scanLine(y));
            if (y == top || y == bottom) {
                std::fill(line + from, line + to + 1, outline);
                continue;
            }
            std::fill(line + from, line + to + 1, fill);
            if (left >= 0)
                line[left] = outline;
            if (right < width)
                line[right] = outline;
        }
    }
    painter->drawImage(plot.topLeft(), FSquares);
    return true;
}

void TSeriesPlottable::DrawShapes(QCPPainter* painter, const std::vector<QPoint>& centres) const
{
    if (centres.empty())
        return;
    const TSeriesPointer& pointer = FSeries.Pointer;
    const int h = std::max(pointer.HorizSize, 0);
    const int v = std::max(pointer.VertSize, 0);
    QPen pen(ToQColor(pointer.PenColor), std::max(pointer.PenWidth, 0));
    if (pointer.PenWidth <= 0)
        pen = Qt::NoPen;
    switch (pointer.Style) {
    case TSeriesPointerStyle::psRectangle:
        FRects.clear();
        FRects.reserve(centres.size());
        for (const QPoint& centre : centres)
            FRects.emplace_back(centre.x() - h, centre.y() - v, 2 * h, 2 * v);
        painter->setPen(pen);
        painter->setBrush(ToQColor(pointer.BrushColor));
        painter->drawRects(FRects.data(), static_cast<int>(FRects.size()));
        break;
    case TSeriesPointerStyle::psDiagCross:
        FLines.clear();
        FLines.reserve(2 * centres.size());
        for (const QPoint& centre : centres) {
            FLines.emplace_back(centre.x() - h, centre.y() - v, centre.x() + h, centre.y() + v);
            FLines.emplace_back(centre.x() - h, centre.y() + v, centre.x() + h, centre.y() - v);
        }
        painter->setPen(pen);
        painter->drawLines(FLines.data(), static_cast<int>(FLines.size()));
        break;
    }
}

void TSeriesPlottable::drawLegendIcon(QCPPainter* painter, const QRectF& rect) const
{
    DrawShapes(painter, {rect.center().toPoint()});
}
