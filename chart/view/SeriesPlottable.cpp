// SPDX-License-Identifier: GPL-3.0-or-later
#include "chart/view/SeriesPlottable.h"

#include <algorithm>
#include <cmath>
#include <thread>

#include "chart/view/ChartColor.h"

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

// The device pixel grid of the widened plot area. A point's pixel coordinate counts when it
// lies within the area widened by half a pixel; it is then rounded onto the device's pixels by
// adding a half and truncating. Comparing as doubles first keeps infinities (a log axis at 0)
// and not-a-number out of the conversion.
struct TMarkGrid {
    QRect Area;    // logical pixels
    double Scale;  // device pixels per logical pixel
    int Width, Height;

    // The device column of a horizontal pixel coordinate: -1 before the area, Width after it
    // (or not a number), so that the column never decreases as the coordinate grows.
    int Column(double px) const
    {
        if (!(px < Area.right() + 0.5))
            return Width;
        if (!(px > Area.left() - 0.5))
            return -1;
        return std::min(static_cast<int>((px - Area.left()) * Scale + 0.5), Width);
    }
    // The device row of a vertical pixel coordinate, -1 off the area.
    int Row(double py) const
    {
        if (!(py > Area.top() - 0.5 && py < Area.bottom() + 0.5))
            return -1;
        const int row = static_cast<int>((py - Area.top()) * Scale + 0.5);
        return row < Height ? row : -1;
    }
};

// The end of the run of points from `first` on for which `same` holds, given that it holds
// for *first and, along [first, last), holds on one stretch only: an exponential search
// ahead, then a binary one, so a run of n points costs about 2 log2 n looks.
template <class TSame>
const double* EndOfRun(const double* first, const double* last, const TSame& same)
{
    const std::size_t n = static_cast<std::size_t>(last - first);
    std::size_t bound = 1;
    while (bound < n && same(first[bound]))
        bound *= 2;
    return std::partition_point(first + bound / 2 + 1, first + std::min(bound, n), same);
}

// The marks of the points [from, to) of a series whose X are sorted, on a linear horizontal
// key axis. The column is a function of X that never decreases (or, on a reversed axis, never
// increases) along the sorted points, so the points of one column are one run of them: the
// run is found by searching, not by mapping each X, and inside it only the rows need a pixel
// array of their own. The marks come out in the points' order, as the plain rule gives them.
template <class TValuePixel>
void MarksOfColumns(const double* xs, const double* ys, const double* from, const double* to,
                    const TLinearMap& keyMap, const TValuePixel& valuePixel, const TMarkGrid& grid,
                    std::vector<QPoint>& centres)
{
    std::vector<uint8_t> drawn(static_cast<std::size_t>(grid.Height), 0);
    for (const double* run = from; run != to;) {
        const int column = grid.Column(keyMap(*run));
        const double* runEnd =
            EndOfRun(run, to, [&](double x) { return grid.Column(keyMap(x)) == column; });
        if (column >= 0 && column < grid.Width) {
            const std::size_t first = centres.size();
            int undrawn = grid.Height;  // once every row is drawn, the rest of the run is hidden
            for (const double* x = run; x != runEnd && undrawn > 0; ++x) {
                const double y = ys[x - xs];
                if (!std::isfinite(y))
                    continue;
                const int row = grid.Row(valuePixel(y));
                if (row < 0 || drawn[static_cast<std::size_t>(row)])
                    continue;
                drawn[static_cast<std::size_t>(row)] = 1;
                --undrawn;
                centres.emplace_back(column, row);
            }
            for (std::size_t i = first; i < centres.size(); ++i)
                drawn[static_cast<std::size_t>(centres[i].y())] = 0;
        }
        run = runEnd;
    }
}

// Below this many points per thread, more threads cost more than they save.
constexpr std::size_t kPointsPerThread = std::size_t(1) << 20;
constexpr unsigned kMaxThreads = 8;

// The same marks, with the points split among threads at column boundaries: each thread
// finds the marks of whole columns on its own, and their lists joined in order are the list
// one thread would give. The threads only read the points and write their own lists, and are
// joined before this returns: the program's logic stays on one thread.
void MarksOfColumnsInParallel(const double* xs, const double* ys, const double* from,
                              const double* to, const TLinearMap& keyMap,
                              const TLinearMap& valueMap, const TMarkGrid& grid,
                              std::vector<QPoint>& centres)
{
    const std::size_t count = static_cast<std::size_t>(to - from);
    const unsigned threads = static_cast<unsigned>(
        std::min<std::size_t>({std::max(std::thread::hardware_concurrency(), 1u), kMaxThreads,
                               std::max<std::size_t>(count / kPointsPerThread, 1)}));
    if (threads <= 1) {
        MarksOfColumns(xs, ys, from, to, keyMap, valueMap, grid, centres);
        return;
    }
    // Each split moves on to the start of the next column.
    std::vector<const double*> splits{from};
    for (unsigned t = 1; t < threads; ++t) {
        const double* split = std::max(from + count * t / threads, splits.back());
        if (split != from && split != to) {
            const int column = grid.Column(keyMap(split[-1]));
            split =
                EndOfRun(split - 1, to, [&](double x) { return grid.Column(keyMap(x)) == column; });
        }
        splits.push_back(split);
    }
    splits.push_back(to);
    std::vector<std::vector<QPoint>> parts(threads);
    {
        std::vector<std::jthread> workers;
        for (unsigned t = 1; t < threads; ++t)
            workers.emplace_back([&, t] {
                MarksOfColumns(xs, ys, splits[t], splits[t + 1], keyMap, valueMap, grid, parts[t]);
            });
        MarksOfColumns(xs, ys, splits[0], splits[1], keyMap, valueMap, grid, parts[0]);
    }  // the workers join here
    for (const std::vector<QPoint>& part : parts)
        centres.insert(centres.end(), part.begin(), part.end());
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

    // Marks are placed on the device's own pixels: on a screen of two device pixels per
    // logical one, a mark lands on the nearest device pixel, not on the nearest logical one.
    const double scale = DeviceScale(painter);
    FScale = scale;
    MarkCentres(*keyAxis, *valueAxis, area, scale, FSeries.SortedX(), FSeries.SortedY(),
                static_cast<std::size_t>(FSeries.Count()), FCentres);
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

void TSeriesPlottable::MarkCentres(const QCPAxis& keyAxis, const QCPAxis& valueAxis,
                                   const QRect& area, double scale, const double* xs,
                                   const double* ys, std::size_t count,
                                   std::vector<QPoint>& centres)
{
    centres.clear();
    if (area.isEmpty() || count == 0)
        return;
    double keyFrom = keyAxis.pixelToCoord(area.left());
    double keyTo = keyAxis.pixelToCoord(area.right());
    if (keyAxis.orientation() == Qt::Vertical) {
        keyFrom = keyAxis.pixelToCoord(area.bottom());
        keyTo = keyAxis.pixelToCoord(area.top());
    }
    if (keyFrom > keyTo)
        std::swap(keyFrom, keyTo);
    const double* begin = std::lower_bound(xs, xs + count, keyFrom, XLess);
    const double* end = std::upper_bound(begin, xs + count, keyTo, XLess);

    const TMarkGrid grid{area, scale, static_cast<int>(std::ceil(area.width() * scale)),
                         static_cast<int>(std::ceil(area.height() * scale))};
    const bool keyLinear = keyAxis.scaleType() == QCPAxis::stLinear;
    const bool valueLinear = valueAxis.scaleType() == QCPAxis::stLinear;
    const TLinearMap keyMap = LinearMapOf(&keyAxis);
    const TLinearMap valueMap = LinearMapOf(&valueAxis);
    auto valuePixel = [&](double value) {
        return valueLinear ? valueMap(value) : valueAxis.coordToPixel(value);
    };
    // Between keyFrom and keyTo every X is finite; on a linear horizontal axis of a proper
    // range its column follows the X order, so the points can be taken a column at a time.
    const bool byColumns = keyLinear && keyAxis.orientation() == Qt::Horizontal &&
                           keyMap.Size > 0 && std::isfinite(keyMap.Size);
    if (byColumns && valueLinear) {
        MarksOfColumnsInParallel(xs, ys, begin, end, keyMap, valueMap, grid, centres);
        return;
    }
    if (byColumns) {
        MarksOfColumns(xs, ys, begin, end, keyMap, valuePixel, grid, centres);
        return;
    }
    // Any other axis: each point on its own, the first on a pixel drawn.
    const bool keyHorizontal = keyAxis.orientation() == Qt::Horizontal;
    std::vector<uint8_t> drawn(
        static_cast<std::size_t>(grid.Width) * static_cast<std::size_t>(grid.Height), 0);
    for (const double* x = begin; x != end; ++x) {
        if (!std::isfinite(*x) || !std::isfinite(ys[x - xs]))
            continue;
        const double keyPixel = keyLinear ? keyMap(*x) : keyAxis.coordToPixel(*x);
        const double valuePixelOfPoint = valuePixel(ys[x - xs]);
        const int column = grid.Column(keyHorizontal ? keyPixel : valuePixelOfPoint);
        const int row = grid.Row(keyHorizontal ? valuePixelOfPoint : keyPixel);
        if (column < 0 || column >= grid.Width || row < 0)
            continue;
        uint8_t& pixel = drawn[static_cast<std::size_t>(row) * grid.Width + column];
        if (pixel)
            continue;
        pixel = 1;
        centres.emplace_back(column, row);
    }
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
