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

    // Marks are placed on the device's own pixels: on a screen of two device pixels per
    // logical one, a mark lands on the nearest device pixel, not on the nearest logical one.
    const double scale = DeviceScale(painter);
    FScale = scale;
    const int width = static_cast<int>(std::ceil(area.width() * scale));
    const int height = static_cast<int>(std::ceil(area.height() * scale));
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
        const int column = static_cast<int>((px - area.left()) * scale + 0.5);
        const int row = static_cast<int>((py - area.top()) * scale + 0.5);
        if (column >= width || row >= height)
            continue;
        uint8_t& drawn = FDrawnPixels[static_cast<size_t>(row) * width + column];
        if (drawn)
            continue;
        drawn = 1;
        FCentres.emplace_back(column, row);
    }
    FLastDrawnCount = static_cast<int>(FCentres.size());
    FCentresOrigin = area.topLeft();
    applyDefaultAntialiasingHint(painter);
    if (PaintSquares(painter, FCentres))
        return;
    // QPainter draws in logical pixels and maps them to the device itself.
    std::vector<QPoint> logical;
    logical.reserve(FCentres.size());
    for (const QPoint& centre : FCentres)
        logical.emplace_back(area.left() + static_cast<int>(std::lround(centre.x() / scale)),
                             area.top() + static_cast<int>(std::lround(centre.y() / scale)));
    DrawShapes(painter, logical);
}

double TSeriesPlottable::DeviceScale(const QCPPainter* painter)
{
    // A vector device (printing, PDF) has no pixels of its own.
    if (painter->modes().testFlag(QCPPainter::pmVectorized) || !painter->device())
        return 1.0;
    return std::max(painter->device()->devicePixelRatioF(), 1.0);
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
    // The image has the device's resolution; the squares' sizes and outline scale with it.
    const double scale = FScale;
    const QSize size(static_cast<int>(std::ceil(plot.width() * scale)),
                     static_cast<int>(std::ceil(plot.height() * scale)));
    if (FSquares.size() != size)
        FSquares = QImage(size, QImage::Format_ARGB32_Premultiplied);
    FSquares.setDevicePixelRatio(scale);
    FSquares.fill(Qt::transparent);
    const QRgb fill = ToQColor(pointer.BrushColor).rgb();
    const QRgb outline = pointer.PenWidth == 1 ? ToQColor(pointer.PenColor).rgb() : fill;
    const int h = static_cast<int>(std::lround(std::max(pointer.HorizSize, 0) * scale));
    const int v = static_cast<int>(std::lround(std::max(pointer.VertSize, 0) * scale));
    const int line = std::max(static_cast<int>(std::lround(scale)), 1);  // the outline's width
    const int width = size.width();
    const int height = size.height();
    // The centres count from the widened area's corner, in device pixels.
    const int originX = static_cast<int>(std::lround((FCentresOrigin.x() - plot.left()) * scale));
    const int originY = static_cast<int>(std::lround((FCentresOrigin.y() - plot.top()) * scale));
    for (const QPoint& centre : centres) {
        const int cx = centre.x() + originX;
        const int cy = centre.y() + originY;
        // A logical pixel covers `line` device pixels: the mark ends on the last of them, as
        // QPainter's outline of the same square does.
        const int left = cx - h, right = cx + h + line - 1;
        const int top = cy - v, bottom = cy + v + line - 1;
        const int from = std::max(left, 0), to = std::min(right, width - 1);
        if (from > to)
            continue;
        for (int y = std::max(top, 0); y <= std::min(bottom, height - 1); ++y) {
            QRgb* row = reinterpret_cast<QRgb*>(FSquares.scanLine(y));
            if (y < top + line || y > bottom - line) {
                std::fill(row + from, row + to + 1, outline);
                continue;
            }
            // The outline's columns where they are on the image, the inside between them.
            const int insideFrom = std::min(std::max(left + line, from), to + 1);
            const int insideTo = std::max(std::min(right - line, to), insideFrom - 1);
            std::fill(row + from, row + insideFrom, outline);
            std::fill(row + insideFrom, row + insideTo + 1, fill);
            std::fill(row + insideTo + 1, row + to + 1, outline);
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
