// SPDX-License-Identifier: GPL-3.0-or-later
#include "track/pictures/TrackPlot.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <numbers>
#include <thread>

#include <QBuffer>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPageSize>
#include <QPaintEngine>
#include <QPdfWriter>
#include <QPolygonF>
#include <QSaveFile>
#include <QSvgGenerator>

#include "chart/AxisTicks.h"
#include "chart/TrackLook.h"
#include "chart/view/ChartColor.h"

namespace VarnTrack {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

constexpr double kMarginLeft = 80, kMarginRight = 24, kTitleHeight = 40;
constexpr double kPanelTitleHeight = 24, kAxisLabelHeight = 44, kPanelGap = 8;
constexpr double kHourAxisSeconds = 2 * 3600;  // a longer run's time axis is in hours

std::string Fixed4(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.4f", value);
    return text;
}

double Rms(const std::vector<double>& values)
{
    double sum = 0;
    std::size_t count = 0;
    for (double value : values) {
        if (std::isfinite(value)) {
            sum += value * value;
            ++count;
        }
    }
    return count > 0 ? std::sqrt(sum / double(count)) : kNaN;
}

std::string RmsText(const std::vector<double>& dEl, const std::vector<double>& dXel)
{
    return "rms d_el " + Fixed4(Rms(dEl)) + ", d_xel " + Fixed4(Rms(dXel)) + " arcsec";
}

// A residual axis: both series and 0, widened by a tenth and to a whole label step.
void ResidualRange(const std::vector<double>& a, const std::vector<double>& b, double& lower,
                   double& upper)
{
    lower = 0, upper = 0;
    for (const std::vector<double>* values : {&a, &b}) {
        for (double value : *values) {
            if (std::isfinite(value)) {
                lower = std::min(lower, value);
                upper = std::max(upper, value);
            }
        }
    }
    const double pad = std::max(0.1 * (upper - lower), 1.0);
    lower -= pad, upper += pad;
    const double step = AxisTicks::NiceStepAtLeast((upper - lower) / 8);
    lower = std::floor(lower / step) * step;
    upper = std::ceil(upper / step) * step;
}

void DrawText(QPainter& painter, const QRectF& rect, int flags, const std::string& text)
{
    painter.drawText(rect, flags, QString::fromStdString(text));
}

// The residual panels' axes, the pictures' own: black, with a light, thin grid.
constexpr TAxisLook kResidualAxis{.AxisPen = {.Color = ChartColors::Black, .Width = 1},
                                  .GridColor = {160, 160, 200},
                                  .GridWidth = 0.5};

// Every panel is framed by a black line 1 pixel wide; an axis whose line is drawn otherwise
// has it drawn over the frame's side.
constexpr TAxisPen kFramePen{.Color = ChartColors::Black, .Width = 1};

QPen PenOf(const TAxisPen& pen)
{
    return QPen(ToQColor(pen.Color), pen.Width);
}

// The frame, grid, labels and axis titles of a panel, the horizontal axis in `xLook` and the
// vertical one in `yLook`.
void DrawAxes(QPainter& painter, const TPanelFrame& frame, const std::string& xTitle,
              const TAxisLook& xLook, const std::string& yTitle, const TAxisLook& yLook)
{
    QFont font = painter.font();
    font.setPixelSize(12);
    painter.setFont(font);
    const QRectF& plot = frame.Plot;
    const double xStep = AxisTicks::NiceStepAtLeast((frame.XMax - frame.XMin) / 10);
    const double yStep = AxisTicks::NiceStepAtLeast((frame.YMax - frame.YMin) / 6);
    painter.setPen(QPen(ToQColor(xLook.GridColor), xLook.GridWidth, Qt::DotLine));
    for (double x : AxisTicks::TickValues(frame.XMin, frame.XMax, xStep)) {
        const QPointF p = frame.Map(x, frame.YMin);
        painter.drawLine(QPointF(p.x(), plot.top()), QPointF(p.x(), plot.bottom()));
    }
    painter.setPen(QPen(ToQColor(yLook.GridColor), yLook.GridWidth, Qt::DotLine));
    for (double y : AxisTicks::TickValues(frame.YMin, frame.YMax, yStep)) {
        const QPointF p = frame.Map(frame.XMin, y);
        painter.drawLine(QPointF(plot.left(), p.y()), QPointF(plot.right(), p.y()));
    }
    painter.setPen(PenOf(kFramePen));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(plot);
    if (xLook.AxisPen != kFramePen) {
        painter.setPen(PenOf(xLook.AxisPen));
        painter.drawLine(plot.bottomLeft(), plot.bottomRight());
    }
    if (yLook.AxisPen != kFramePen) {
        painter.setPen(PenOf(yLook.AxisPen));
        painter.drawLine(plot.topLeft(), plot.bottomLeft());
    }
    painter.setPen(ToQColor(xLook.LabelsColor));
    for (double x : AxisTicks::TickValues(frame.XMin, frame.XMax, xStep)) {
        const QPointF p = frame.Map(x, frame.YMin);
        DrawText(painter, QRectF(p.x() - 40, plot.bottom() + 2, 80, 16), Qt::AlignCenter,
                 AxisTicks::FormatAxisLabel(x));
    }
    painter.setPen(ToQColor(yLook.LabelsColor));
    for (double y : AxisTicks::TickValues(frame.YMin, frame.YMax, yStep)) {
        const QPointF p = frame.Map(frame.XMin, y);
        DrawText(painter, QRectF(plot.left() - 66, p.y() - 8, 60, 16),
                 Qt::AlignRight | Qt::AlignVCenter, AxisTicks::FormatAxisLabel(y));
    }
    painter.setPen(ToQColor(xLook.TitleColor));
    DrawText(painter, QRectF(plot.left(), plot.bottom() + 18, plot.width(), 18), Qt::AlignCenter,
             xTitle);
    painter.setPen(ToQColor(yLook.TitleColor));
    painter.save();
    painter.translate(plot.left() - 70, plot.center().y());
    painter.rotate(-90);
    DrawText(painter, QRectF(-plot.height() / 2, -10, plot.height(), 18), Qt::AlignCenter, yTitle);
    painter.restore();
}

void DrawPanelTitle(QPainter& painter, const TPanelFrame& frame, const std::string& title)
{
    QFont font = painter.font();
    font.setPixelSize(14);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::black);
    DrawText(painter,
             QRectF(frame.Plot.left(), frame.Plot.top() - kPanelTitleHeight, frame.Plot.width(),
                    kPanelTitleHeight),
             Qt::AlignLeft | Qt::AlignVCenter, title);
    font.setBold(false);
    painter.setFont(font);
}

// A vector picture (SVG, PDF) holds each mark it draws, some fifty bytes apiece; a set of
// more marks than this is drawn into it as an image.
constexpr std::size_t kMostVectorMarks = 8000;

// DrawMarks: `count` marks, drawn by `draw` into `painter` within `area` (the painter's units),
// with the painter's pen, brush and hints: as they are on a raster image, and into an SVG or
// PDF as an image of the area's pixels when they are more than kMostVectorMarks, so that a
// dense panel costs its pixels, not its marks. The image holds the pixels the marks light in
// the PNG picture (one device unit a pixel) and leaves the others clear.
void DrawMarks(QPainter& painter, const QRectF& area, std::size_t count,
               const std::function<void(QPainter&)>& draw)
{
    if (count <= kMostVectorMarks || painter.paintEngine()->type() == QPaintEngine::Raster) {
        draw(painter);
        return;
    }
    const QRect pixels = painter.transform().mapRect(area).toAlignedRect();
    QImage image(pixels.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter onImage(&image);
        onImage.setRenderHints(painter.renderHints());
        onImage.setPen(painter.pen());
        onImage.setBrush(painter.brush());
        onImage.setTransform(painter.transform() *
                             QTransform::fromTranslate(-pixels.left(), -pixels.top()));
        draw(onImage);
    }
    painter.save();
    painter.resetTransform();
    painter.drawImage(pixels.topLeft(), image);
    painter.restore();
}

// The window program's square marks of `pointer`, at `centres`, within `area`.
void DrawMarkers(QPainter& painter, const QRectF& area, const std::vector<QPointF>& centres,
                 const TSeriesPointer& pointer)
{
    const double h = pointer.HorizSize, v = pointer.VertSize;
    painter.setPen(QPen(ToQColor(pointer.PenColor), pointer.PenWidth));
    painter.setBrush(ToQColor(pointer.BrushColor));
    std::vector<QRectF> rects;
    rects.reserve(centres.size());
    for (const QPointF& c : centres)
        rects.emplace_back(c.x() - h, c.y() - v, 2 * h, 2 * v);
    DrawMarks(painter, area, rects.size(),
              [&](QPainter& onto) { onto.drawRects(rects.data(), int(rects.size())); });
}

void DrawChart(QPainter& painter, const TPanelFrame& frame, const TTrackPicture& picture)
{
    QLinearGradient gradient(frame.Plot.topLeft(), frame.Plot.topRight());
    gradient.setColorAt(0, ToQColor(TrackLook::kGradientStart));
    gradient.setColorAt(1, ToQColor(TrackLook::kGradientEnd));
    painter.fillRect(frame.Plot, gradient);
    DrawAxes(painter, frame, "Azimuth, deg", TrackLook::kAzimuthAxis, "Elevation, deg",
             TrackLook::kElevationAxis);
    DrawPanelTitle(painter, frame, "Antenna (blue) and Sun (red)");

    std::vector<QPointF> antenna, sun;
    for (const CoordFile::TTrackPoint& point : picture.Points) {
        antenna.push_back(frame.Map(point.AntennaAz, point.AntennaEl));
        if (point.HasSun)
            sun.push_back(frame.Map(point.SunAz, point.SunEl));
    }
    painter.save();
    painter.setClipRect(frame.Plot);
    // The Sun's series lies over the antenna's, as in the window.
    for (const auto& [centres, pointer] : {std::pair{&antenna, TrackLook::kAntennaPointer},
                                           std::pair{&sun, TrackLook::kSunPointer}}) {
        const double reachX = pointer.HorizSize + pointer.PenWidth;
        const double reachY = pointer.VertSize + pointer.PenWidth;
        const QRectF area = frame.Plot.adjusted(-reachX, -reachY, reachX, reachY);
        DrawMarkers(painter, area, OnePerPixel(*centres, area, TMarkKind::Square), pointer);
    }
    painter.restore();
}

// One series as a line through its finite values, broken where a value is missing or the
// time goes back (a picture of several runs).
void DrawSeries(QPainter& painter, const TPanelFrame& frame,
                const std::vector<CoordFile::TTrackPoint>& points,
                const std::vector<double>& values, double secondsPerUnit, QColor colour,
                std::size_t begin = 0, std::size_t end = std::numeric_limits<std::size_t>::max())
{
    // A one-pixel line: a wider one is stroked as an outline, which costs seconds for a noisy
    // run of thousands of points.
    QPen pen(colour, 1);
    pen.setCosmetic(true);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    TBrokenLine line;
    QPolygonF piece;
    const auto flush = [&] {
        if (piece.size() == 1)
            line.Dots.push_back(piece.front());
        else if (piece.size() > 1)
            line.Pieces.push_back(std::move(piece));
        piece = QPolygonF();
    };
    for (std::size_t i = begin; i < end && i < points.size() && i < values.size(); ++i) {
        // The runs of a picture of several start afresh: no line back to the start.
        if (i > begin && points[i].Seconds < points[i - 1].Seconds)
            flush();
        if (std::isfinite(values[i]))
            piece.append(frame.Map(points[i].Seconds / secondsPerUnit, values[i]));
        else
            flush();
    }
    flush();
    // One colour: the pieces may be drawn in any order.
    const QRectF area = frame.Plot.adjusted(-1, -1, 1, 1);
    const TBrokenLine shown = DecimatedLine(line, area);
    for (const QPolygonF& each : shown.Pieces)
        painter.drawPolyline(each);
    DrawMarks(painter, area, shown.Dots.size(),
              [&](QPainter& onto) { onto.drawPoints(shown.Dots.data(), int(shown.Dots.size())); });
}

// Below this many records a piece, more threads cost more than they save.
constexpr std::size_t kRecordsPerThread = std::size_t(1) << 17;
constexpr unsigned kMaxThreads = 8;

// Runs `each(first, last)` over the pieces of [0, count), side by side on threads of their own
// for a run of some hundred thousand records or more (the picture of one large file, while
// the pool has nothing else to do), else on this thread. Each piece writes only its own
// records' results; the threads are joined before this returns.
void InPieces(std::size_t count, const std::function<void(std::size_t, std::size_t)>& each)
{
    const std::size_t threads =
        std::min<std::size_t>({std::max(std::thread::hardware_concurrency(), 1u), kMaxThreads,
                               std::max<std::size_t>(count / kRecordsPerThread, 1)});
    std::vector<std::jthread> workers;
    for (std::size_t t = 1; t < threads; ++t)
        workers.emplace_back([&, t] { each(count * t / threads, count * (t + 1) / threads); });
    each(0, count / threads);
}

// A white picture of `size` with `title` in its top line.
void DrawPictureTitle(QPainter& painter, QSizeF size, const std::string& title)
{
    painter.fillRect(QRectF(QPointF(0, 0), size), Qt::white);
    QFont font = painter.font();
    font.setPixelSize(16);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::black);
    DrawText(painter, QRectF(kMarginLeft, 8, size.width() - kMarginLeft - kMarginRight, 24),
             Qt::AlignLeft | Qt::AlignVCenter, title);
}

// The residuals' legend, d_el and d_xel, in the panel's upper right corner.
void DrawResidualLegend(QPainter& painter, const TPanelFrame& frame)
{
    const QRectF box(frame.Plot.right() - 110, frame.Plot.top() + 6, 104, 44);
    painter.setPen(QPen(Qt::black, 0.8));
    painter.setBrush(QColor(255, 255, 255, 230));
    painter.drawRect(box);
    const std::pair<const char*, QRgb> entries[] = {{"d_el", kElResidualColour},
                                                    {"d_xel", kXelResidualColour}};
    for (int i = 0; i < 2; ++i) {
        const double y = box.top() + 12 + 20 * i;
        painter.setPen(QPen(QColor::fromRgb(entries[i].second), 2));
        painter.drawLine(QPointF(box.left() + 8, y), QPointF(box.left() + 38, y));
        painter.setPen(Qt::black);
        DrawText(painter, QRectF(box.left() + 46, y - 9, 56, 18), Qt::AlignLeft | Qt::AlignVCenter,
                 entries[i].first);
    }
}

// The runs' colours under the picture's title, outside every panel: each run's name (up to
// kMaxRunColours), or the ramp's ends and a note beyond.
void DrawRunLegend(QPainter& painter, QSizeF size, const TTrackPicture& picture)
{
    const std::size_t runs = picture.RunNames.size();
    if (runs < 2)
        return;
    painter.save();
    QFont font = painter.font();
    font.setPixelSize(11);
    font.setBold(false);
    painter.setFont(font);
    const double top = 26, height = 13;
    const double width =
        std::min(200.0, (size.width() - kMarginLeft - kMarginRight) / double(runs));
    if (runs > kMaxRunColours) {
        painter.setPen(Qt::black);
        DrawText(painter, QRectF(kMarginLeft, top, size.width() - kMarginLeft, height),
                 Qt::AlignLeft | Qt::AlignVCenter,
                 std::to_string(runs) + " runs coloured by start time, from " +
                     picture.RunNames.front() + " (blue) to " + picture.RunNames.back() +
                     " (red); d_xel lighter");
        painter.restore();
        return;
    }
    for (std::size_t k = 0; k < runs; ++k) {
        const double left = kMarginLeft + width * double(k);
        painter.fillRect(QRectF(left, top + 3, 10, 8), QColor::fromRgb(RunColour(k, runs)));
        painter.setPen(Qt::black);
        std::string name = picture.RunNames[k];
        const std::size_t slash = name.find_last_of("/\\");
        if (slash != std::string::npos)
            name = name.substr(slash + 1);
        DrawText(painter, QRectF(left + 13, top, width - 15, height),
                 Qt::AlignLeft | Qt::AlignVCenter, name);
    }
    painter.restore();
}

// Grey crosses at the rejected records' residuals, held inside the panel: they do not set its
// scale.
void DrawRejected(QPainter& painter, const TPanelFrame& frame, const TTrackPicture& picture)
{
    QPen pen(QColor::fromRgb(kRejectedColour), 1);
    pen.setCosmetic(true);
    painter.setPen(pen);
    std::vector<QPointF> centres;
    for (const std::vector<double>* values : {&picture.RejectedDEl, &picture.RejectedDXel}) {
        for (std::size_t i = 0; i < values->size() && i < picture.Points.size(); ++i) {
            if (!std::isfinite((*values)[i]))
                continue;
            const double y = std::clamp((*values)[i], frame.YMin, frame.YMax);
            centres.push_back(frame.Map(picture.Points[i].Seconds / picture.SecondsPerTimeUnit, y));
        }
    }
    constexpr double kArm = 3;
    const QRectF area = frame.Plot.adjusted(-kArm, -kArm, kArm, kArm);
    const std::vector<QPointF> shown = OnePerPixel(centres, area, TMarkKind::Dot);
    DrawMarks(painter, area.adjusted(-1, -1, 1, 1), shown.size(), [&](QPainter& onto) {
        for (const QPointF& c : shown) {
            onto.drawLine(c + QPointF(-kArm, -kArm), c + QPointF(kArm, kArm));
            onto.drawLine(c + QPointF(-kArm, kArm), c + QPointF(kArm, -kArm));
        }
    });
}

void DrawResiduals(QPainter& painter, const TPanelFrame& frame, const TTrackPicture& picture,
                   const std::vector<double>& dEl, const std::vector<double>& dXel,
                   const std::string& title, bool model)
{
    painter.fillRect(frame.Plot, Qt::white);
    DrawAxes(painter, frame,
             picture.SecondsPerTimeUnit == 1 ? "Time since the start, s"
                                             : "Time since the start, h",
             kResidualAxis, "Residual, arcsec", kResidualAxis);
    DrawPanelTitle(painter, frame,
                   model ? title + ": rms after " + Fixed4(picture.ModelRms) +
                               " arcsec (rejected records grey)"
                         : title + ": " + RmsText(dEl, dXel));
    painter.save();
    painter.setClipRect(frame.Plot);
    painter.setPen(QPen(Qt::gray, 0.8));
    painter.drawLine(frame.Map(frame.XMin, 0), frame.Map(frame.XMax, 0));
    if (model)
        DrawRejected(painter, frame, picture);
    const std::size_t runs = picture.RunStarts.size();
    if (runs > 1) {
        // Each run in its colour, d_xel lighter.
        for (std::size_t k = 0; k < runs; ++k) {
            const std::size_t end = k + 1 < runs ? picture.RunStarts[k + 1] : picture.Points.size();
            const QColor colour = QColor::fromRgb(RunColour(k, runs));
            DrawSeries(painter, frame, picture.Points, dEl, picture.SecondsPerTimeUnit, colour,
                       picture.RunStarts[k], end);
            DrawSeries(painter, frame, picture.Points, dXel, picture.SecondsPerTimeUnit,
                       colour.lighter(160), picture.RunStarts[k], end);
        }
        painter.restore();
        return;
    }
    DrawSeries(painter, frame, picture.Points, dEl, picture.SecondsPerTimeUnit,
               QColor::fromRgb(kElResidualColour));
    DrawSeries(painter, frame, picture.Points, dXel, picture.SecondsPerTimeUnit,
               QColor::fromRgb(kXelResidualColour));
    painter.restore();

    // The legend, in the title's row at the right: outside the data, so that it covers none.
    const std::pair<const char*, QRgb> entries[] = {{"d_el", kElResidualColour},
                                                    {"d_xel", kXelResidualColour}};
    for (int i = 0; i < 2; ++i) {
        const double left = frame.Plot.right() - 180 + 90 * i;
        const double y = frame.Plot.top() - kPanelTitleHeight / 2;
        painter.setPen(QPen(QColor::fromRgb(entries[i].second), 2));
        painter.drawLine(QPointF(left, y), QPointF(left + 30, y));
        painter.setPen(Qt::black);
        DrawText(painter, QRectF(left + 36, y - 9, 52, 18), Qt::AlignLeft | Qt::AlignVCenter,
                 entries[i].first);
    }
}

// The residuals after the model of the records used against the Sun's azimuth (`byAzimuth`)
// or elevation, as dots, d_el and d_xel each in its colour.
void DrawAgainstSky(QPainter& painter, const TPanelFrame& frame, const TTrackPicture& picture,
                    bool byAzimuth)
{
    painter.fillRect(frame.Plot, Qt::white);
    DrawAxes(painter, frame, byAzimuth ? "Sun azimuth, deg" : "Sun elevation, deg", kResidualAxis,
             "Residual, arcsec", kResidualAxis);
    DrawPanelTitle(painter, frame,
                   byAzimuth ? "After the model against azimuth" : "Against elevation");
    painter.save();
    painter.setClipRect(frame.Plot);
    for (const auto& [values, colour] : {std::pair{&picture.ModelDEl, kElResidualColour},
                                         {&picture.ModelDXel, kXelResidualColour}}) {
        QPen pen(QColor::fromRgb(colour), 1);
        pen.setCosmetic(true);
        painter.setPen(pen);
        std::vector<QPointF> dots;
        for (std::size_t i = 0; i < values->size() && i < picture.Points.size(); ++i)
            if (std::isfinite((*values)[i]))
                dots.push_back(frame.Map(
                    byAzimuth ? picture.Points[i].SunAz : picture.Points[i].SunEl, (*values)[i]));
        const QRectF area = frame.Plot.adjusted(-1, -1, 1, 1);
        const std::vector<QPointF> shown = OnePerPixel(dots, area, TMarkKind::Dot);
        DrawMarks(painter, area, shown.size(),
                  [&](QPainter& onto) { onto.drawPoints(shown.data(), int(shown.size())); });
    }
    painter.restore();
}

// The position on the sky map of a direction: the zenith at the centre, the horizon at radius
// 1, north up and east to the right.
QPointF SkyPoint(const TPanelFrame& frame, double azDegrees, double elDegrees)
{
    const double r = (90 - elDegrees) / 90, a = azDegrees * std::numbers::pi / 180;
    return frame.Map(r * std::sin(a), r * std::cos(a));
}

// The sky map: at most kSkyArrows of the records used, each an arrow from its Sun's place
// along its residual (d_xel along the azimuth, d_el toward the zenith), scaled so that the
// largest is a tenth of the map, with the scale in a legend under the map.
constexpr std::size_t kSkyArrows = 300;

void DrawSkyMap(QPainter& painter, const TPanelFrame& frame, const TTrackPicture& picture)
{
    painter.fillRect(frame.Plot, Qt::white);
    DrawPanelTitle(painter, frame, "Sky map of residuals");
    painter.setPen(QPen(QColor(160, 160, 200), 0.5, Qt::DotLine));
    painter.setBrush(Qt::NoBrush);
    const QPointF centre = frame.Map(0, 0);
    const double unit = frame.Map(1, 0).x() - centre.x();
    for (double el : {0.0, 30.0, 60.0})
        painter.drawEllipse(centre, unit * (90 - el) / 90, unit * (90 - el) / 90);
    painter.setPen(QPen(Qt::black, 1));
    painter.drawRect(frame.Plot);
    DrawText(painter, QRectF(centre.x() - 20, frame.Plot.top() + 2, 40, 14), Qt::AlignCenter, "N");
    DrawText(painter, QRectF(frame.Plot.right() - 16, centre.y() - 7, 14, 14), Qt::AlignCenter,
             "E");

    std::vector<std::size_t> used;
    double largest = 0;
    for (std::size_t i = 0; i < picture.ModelDEl.size() && i < picture.Points.size(); ++i) {
        if (std::isfinite(picture.ModelDEl[i]) && std::isfinite(picture.ModelDXel[i])) {
            used.push_back(i);
            largest = std::max(largest, std::hypot(picture.ModelDEl[i], picture.ModelDXel[i]));
        }
    }
    if (used.empty() || !(largest > 0))
        return;
    const std::size_t every = (used.size() + kSkyArrows - 1) / kSkyArrows;
    const double pixelsPerArcsec = 0.1 * unit / largest;
    painter.setPen(QPen(QColor::fromRgb(kSkyArrowColour), 1));
    for (std::size_t k = 0; k < used.size(); k += every) {
        const std::size_t i = used[k];
        const CoordFile::TTrackPoint& p = picture.Points[i];
        const QPointF from = SkyPoint(frame, p.SunAz, p.SunEl);
        // Along the azimuth (clockwise from north) and toward the centre.
        const double a = p.SunAz * std::numbers::pi / 180;
        const QPointF east(std::cos(a), std::sin(a)), up(-std::sin(a), std::cos(a));
        const QPointF to =
            from + pixelsPerArcsec * (picture.ModelDXel[i] * east + picture.ModelDEl[i] * up);
        painter.drawLine(from, to);
    }
    painter.setPen(Qt::black);
    DrawText(painter,
             QRectF(frame.Plot.left() - 40, frame.Plot.bottom() + 2, frame.Plot.width() + 40, 18),
             Qt::AlignRight | Qt::AlignVCenter | Qt::TextDontClip,
             "a tenth of the map: " + Fixed4(largest) + " arcsec");
}

// Keeps Qt's warnings of the offscreen platform (a missing runtime directory, font
// substitutions) off standard error while pictures are drawn: the program writes nothing
// else. Critical and fatal messages still reach the previous handler. Qt's message handler is
// one for the process: it is installed once, before the pictures are drawn side by side on
// other threads, and put back after the last.
class TQuietQt {
public:
    TQuietQt() : FRestore(qInstallMessageHandler(&TQuietQt::Handle))
    {
        // A guard inside another passes its messages on to the handler before both.
        if (FRestore != &TQuietQt::Handle)
            FPrevious = FRestore;
    }
    ~TQuietQt() { qInstallMessageHandler(FRestore); }
    TQuietQt(const TQuietQt&) = delete;
    TQuietQt& operator=(const TQuietQt&) = delete;

private:
    static void Handle(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        if ((type == QtCriticalMsg || type == QtFatalMsg) && FPrevious)
            FPrevious(type, context, text);
    }
    static inline QtMessageHandler FPrevious = nullptr;
    QtMessageHandler FRestore;
};

void EnsureGuiApplication()
{
    if (QCoreApplication::instance())
        return;
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "varn-track";
    static char* argv[] = {name, nullptr};
    static QGuiApplication application(argc, argv);
}

}  // namespace

QPoint MarkPixel(QPointF centre, TMarkKind kind)
{
    const double shift = kind == TMarkKind::Square ? 0 : 0.5;
    return {int(std::floor(centre.x() + shift)), int(std::floor(centre.y() + shift))};
}

std::vector<QPointF> OnePerPixel(const std::vector<QPointF>& centres, const QRectF& area,
                                 TMarkKind kind)
{
    const QRect pixels = area.toAlignedRect();
    std::vector<uint8_t> drawn(
        std::size_t(std::max(pixels.width(), 0)) * std::size_t(std::max(pixels.height(), 0)), 0);
    std::vector<QPointF> kept;
    for (auto c = centres.rbegin(); c != centres.rend(); ++c) {
        // Comparing as doubles first keeps not-a-number and the far-off out of the conversion.
        if (!(c->x() > pixels.left() - 1 && c->x() < pixels.right() + 1 &&
              c->y() > pixels.top() - 1 && c->y() < pixels.bottom() + 1))
            continue;
        const QPoint pixel = MarkPixel(*c, kind);
        if (!pixels.contains(pixel))
            continue;
        uint8_t& isDrawn =
            drawn[std::size_t(pixel.y() - pixels.top()) * std::size_t(pixels.width()) +
                  std::size_t(pixel.x() - pixels.left())];
        if (isDrawn)
            continue;
        isDrawn = 1;
        kept.push_back(*c);
    }
    std::reverse(kept.begin(), kept.end());
    return kept;
}

QPolygonF DecimatedLine(const QPolygonF& line)
{
    QPolygonF kept;
    for (qsizetype first = 0; first < line.size();) {
        // The one-pixel painter draws a steep stretch in the column of its X's integer part.
        const double column = std::floor(line[first].x());
        qsizetype end = first + 1, low = first, high = first;
        for (; end < line.size() && std::floor(line[end].x()) == column; ++end) {
            if (line[end].y() < line[low].y())
                low = end;
            if (line[end].y() > line[high].y())
                high = end;
        }
        if (end - first <= 4) {
            for (qsizetype i = first; i < end; ++i)
                kept.append(line[i]);
        } else {
            qsizetype order[] = {first, std::min(low, high), std::max(low, high), end - 1};
            for (std::size_t k = 0; k < std::size(order); ++k)
                if (k == 0 || order[k] != order[k - 1])
                    kept.append(line[order[k]]);
        }
        first = end;
    }
    return kept;
}

TBrokenLine DecimatedLine(const TBrokenLine& line, const QRectF& area)
{
    TBrokenLine kept;
    kept.Dots = OnePerPixel(line.Dots, area, TMarkKind::Dot);
    // The pieces within one pixel column, as spans of rows: those that overlap or touch make
    // one span, which lights the rows that they light.
    struct TSpan {
        double Column, X, Top, Bottom;
    };
    std::vector<TSpan> spans;
    for (const QPolygonF& piece : line.Pieces) {
        QPolygonF decimated = DecimatedLine(piece);
        const double column = std::floor(decimated.front().x());
        TSpan span{column, decimated.front().x(), decimated.front().y(), decimated.front().y()};
        bool oneColumn = true;
        for (const QPointF& vertex : decimated) {
            oneColumn = oneColumn && std::floor(vertex.x()) == column;
            span.Top = std::min(span.Top, vertex.y());
            span.Bottom = std::max(span.Bottom, vertex.y());
        }
        if (oneColumn && std::isfinite(span.Top) && std::isfinite(span.Bottom))
            spans.push_back(span);
        else
            kept.Pieces.push_back(std::move(decimated));
    }
    std::sort(spans.begin(), spans.end(), [](const TSpan& a, const TSpan& b) {
        return a.Column != b.Column ? a.Column < b.Column : a.Top < b.Top;
    });
    for (std::size_t first = 0; first < spans.size();) {
        TSpan joined = spans[first];
        std::size_t next = first + 1;
        // A span that starts less than a pixel below the joined one's end lights no row apart.
        for (; next < spans.size() && spans[next].Column == joined.Column &&
               spans[next].Top < joined.Bottom + 1;
             ++next)
            joined.Bottom = std::max(joined.Bottom, spans[next].Bottom);
        kept.Pieces.push_back(
            QPolygonF{QPointF(joined.X, joined.Top), QPointF(joined.X, joined.Bottom)});
        first = next;
    }
    return kept;
}

QRgb RunColour(std::size_t index, std::size_t runs)
{
    static constexpr QRgb kColours[kMaxRunColours] = {
        0xff1f77b4, 0xffd62728, 0xff2ca02c, 0xff9467bd, 0xffff7f0e, 0xff8c564b,
        0xffe377c2, 0xff17becf, 0xffbcbd22, 0xff393b79, 0xff7f7f7f, 0xff000000};
    if (runs <= kMaxRunColours)
        return kColours[index % kMaxRunColours];
    const double f = runs > 1 ? double(index) / double(runs - 1) : 0;
    return qRgb(int(std::lround(255 * f)), 0, int(std::lround(255 * (1 - f))));
}

QPointF TPanelFrame::Map(double x, double y) const
{
    return {Plot.left() + (x - XMin) / (XMax - XMin) * Plot.width(),
            Plot.bottom() - (y - YMin) / (YMax - YMin) * Plot.height()};
}

TTrackPicture MakeTrackPicture(const TTrackPictureInfo& info,
                               std::vector<CoordFile::TTrackPoint> points, const TModelFit* model,
                               const std::vector<TRecordState>& states)
{
    TTrackPicture picture;
    picture.Info = info;
    double seconds = 0;
    for (const CoordFile::TTrackPoint& point : points)
        if (std::isfinite(point.Seconds))
            seconds = std::max(seconds, point.Seconds);
    picture.SecondsPerTimeUnit = seconds > kHourAxisSeconds ? 3600 : 1;
    const std::size_t count = points.size();
    picture.DEl.assign(count, kNaN);
    picture.DXel.assign(count, kNaN);
    if (model) {
        picture.HasModel = true;
        picture.ModelTerms = FittedTermsText(*model);
        picture.ModelRms = model->RmsAfter;
        picture.ModelDEl.assign(count, kNaN);
        picture.ModelDXel.assign(count, kNaN);
    }
    // Each record's residuals on their own (as ModelResiduals gives them): before the model
    // those of a mount without faults.
    InPieces(count, [&](std::size_t first, std::size_t last) {
        for (std::size_t i = first; i < last; ++i) {
            const TModelRecord record = ModelRecord(points[i], 0);
            if ((record.Flags & kRecordHasSun) == 0)
                continue;
            ModelResidual(record, TMountFaults{}, picture.DEl[i], picture.DXel[i]);
            if (model)
                ModelResidual(record, model->Faults, picture.ModelDEl[i], picture.ModelDXel[i]);
        }
    });
    if (model) {
        picture.RejectedDEl.assign(count, kNaN);
        picture.RejectedDXel.assign(count, kNaN);
        for (std::size_t i = 0; i < states.size() && i < count; ++i) {
            if (states[i] == TRecordState::Used)
                continue;
            if (states[i] != TRecordState::LeftOut) {
                picture.RejectedDEl[i] = picture.ModelDEl[i];
                picture.RejectedDXel[i] = picture.ModelDXel[i];
            }
            picture.ModelDEl[i] = picture.ModelDXel[i] = kNaN;
        }
    }
    picture.Points = std::move(points);
    return picture;
}

TTrackPictureLayout LayoutTrackPicture(const TTrackPicture& picture, QSizeF size)
{
    TTrackPictureLayout layout;
    const int panels = picture.HasModel ? 4 : 2;
    // The chart takes 55 % of the height beside one residual panel; with a model the chart,
    // the two time panels and the row of the panels against the sky share it.
    const double available = size.height() - kTitleHeight;
    const double shares[] = {picture.HasModel ? 0.28 : 0.55, picture.HasModel ? 0.2 : 0.45, 0.2,
                             0.32};
    const double width = size.width() - kMarginLeft - kMarginRight;
    double top = kTitleHeight;
    for (int i = 0; i < panels; ++i) {
        const double height = available * shares[i];
        const double plotHeight = height - kPanelTitleHeight - kAxisLabelHeight - kPanelGap;
        if (i < 3) {
            TPanelFrame& frame = i == 0 ? layout.Chart : i == 1 ? layout.Residuals : layout.Model;
            frame.Plot = QRectF(kMarginLeft, top + kPanelTitleHeight, width, plotHeight);
        } else {
            // Three panels side by side, the sky map square.
            const double gap = kMarginLeft;
            const double mapSide = plotHeight;
            const double each = (width - mapSide - 2 * gap) / 2;
            layout.ByAzimuth.Plot = QRectF(kMarginLeft, top + kPanelTitleHeight, each, plotHeight);
            layout.ByElevation.Plot =
                QRectF(kMarginLeft + each + gap, top + kPanelTitleHeight, each, plotHeight);
            layout.SkyMap.Plot =
                QRectF(kMarginLeft + width - mapSide, top + kPanelTitleHeight, mapSide, plotHeight);
        }
        top += height;
    }

    // The chart: the window's azimuths 90 to 270, widened to the tracks in steps of 10.
    layout.Chart.XMin = 90, layout.Chart.XMax = 270;
    layout.Chart.YMin = 0, layout.Chart.YMax = 90;
    double seconds = 0;
    for (const CoordFile::TTrackPoint& point : picture.Points) {
        for (double az : {point.AntennaAz, point.HasSun ? point.SunAz : point.AntennaAz}) {
            if (std::isfinite(az)) {
                layout.Chart.XMin = std::min(layout.Chart.XMin, std::floor(az / 10) * 10);
                layout.Chart.XMax = std::max(layout.Chart.XMax, std::ceil(az / 10) * 10);
            }
        }
        if (std::isfinite(point.Seconds))
            seconds = std::max(seconds, point.Seconds);
    }
    for (TPanelFrame* frame : {&layout.Residuals, &layout.Model}) {
        frame->XMin = 0;
        frame->XMax = seconds > 0 ? seconds / picture.SecondsPerTimeUnit : 1;
    }
    ResidualRange(picture.DEl, picture.DXel, layout.Residuals.YMin, layout.Residuals.YMax);
    if (picture.HasModel) {
        ResidualRange(picture.ModelDEl, picture.ModelDXel, layout.Model.YMin, layout.Model.YMax);
        // Against the sky: the Sun's span over the records used, in steps of 5 degrees.
        double azMin = 360, azMax = -360, elMin = 90, elMax = -90;
        for (std::size_t i = 0; i < picture.Points.size() && i < picture.ModelDEl.size(); ++i) {
            if (!std::isfinite(picture.ModelDEl[i]))
                continue;
            azMin = std::min(azMin, picture.Points[i].SunAz);
            azMax = std::max(azMax, picture.Points[i].SunAz);
            elMin = std::min(elMin, picture.Points[i].SunEl);
            elMax = std::max(elMax, picture.Points[i].SunEl);
        }
        if (azMin > azMax)
            azMin = 0, azMax = 360, elMin = 0, elMax = 90;
        layout.ByAzimuth.XMin = std::floor(azMin / 5) * 5;
        layout.ByAzimuth.XMax = std::max(std::ceil(azMax / 5) * 5, layout.ByAzimuth.XMin + 5);
        layout.ByElevation.XMin = std::floor(elMin / 5) * 5;
        layout.ByElevation.XMax = std::max(std::ceil(elMax / 5) * 5, layout.ByElevation.XMin + 5);
        for (TPanelFrame* frame : {&layout.ByAzimuth, &layout.ByElevation})
            frame->YMin = layout.Model.YMin, frame->YMax = layout.Model.YMax;
        layout.SkyMap.XMin = layout.SkyMap.YMin = -1.05;
        layout.SkyMap.XMax = layout.SkyMap.YMax = 1.05;
    }
    return layout;
}

void DrawTrackPicture(QPainter& painter, QSizeF size, const TTrackPicture& picture)
{
    const TTrackPictureLayout layout = LayoutTrackPicture(picture, size);
    painter.setRenderHint(QPainter::Antialiasing, false);
    const TTrackPictureInfo& info = picture.Info;
    DrawPictureTitle(
        painter, size,
        info.FileName + "   start " + info.Start + "   station " + info.Station +
            (info.Sun.empty() ? "" : "   " + info.Sun) +
            (info.ReadStopped.empty() ? "" : "   (read stopped: " + info.ReadStopped + ")"));

    DrawRunLegend(painter, size, picture);
    DrawChart(painter, layout.Chart, picture);
    DrawResiduals(painter, layout.Residuals, picture, picture.DEl, picture.DXel, "Antenna - Sun",
                  false);
    if (picture.HasModel) {
        DrawResiduals(painter, layout.Model, picture, picture.ModelDEl, picture.ModelDXel,
                      "After the model " + picture.ModelTerms, true);
        DrawAgainstSky(painter, layout.ByAzimuth, picture, true);
        DrawAgainstSky(painter, layout.ByElevation, picture, false);
        DrawSkyMap(painter, layout.SkyMap, picture);
    }
}

namespace {

// Writes what `draw` paints on a device of the picture's size to `path`, as PNG, SVG or PDF by
// its extension, replacing a file of that name; `title` is the SVG's and PDF's title.
bool WritePainted(const std::string& path, const std::string& title,
                  const std::function<void(QPainter&, QSizeF)>& draw, std::string& error)
{
    const std::string extension = PictureExtension(path);
    if (!IsPicturePath(path)) {
        error = path + ": not a .png, .svg or .pdf file";
        return false;
    }
    EnsureGuiApplication();
    const QSizeF size(kPictureWidth, kPictureHeight);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (extension == ".png") {
        QImage image(kPictureWidth, kPictureHeight, QImage::Format_RGB32);
        {
            QPainter painter(&image);
            draw(painter, size);
        }
        image.save(&buffer, "PNG");
    } else if (extension == ".svg") {
        QSvgGenerator generator;
        generator.setOutputDevice(&buffer);
        generator.setSize(QSize(kPictureWidth, kPictureHeight));
        generator.setViewBox(QRectF(QPointF(0, 0), size));
        generator.setTitle(QString::fromStdString(title));
        QPainter painter(&generator);
        draw(painter, size);
    } else {
        QPdfWriter writer(&buffer);
        writer.setPageSize(QPageSize(size, QPageSize::Point, QString(), QPageSize::ExactMatch));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        writer.setResolution(72);
        writer.setTitle(QString::fromStdString(title));
        QPainter painter(&writer);
        draw(painter, size);
    }
    buffer.close();

    // Unbuffered, and written until every byte is out or the system refuses one: a write
    // that stops short (a full disk) fails the next time with the system's own text, where a
    // buffered write only told "Unknown error" at the commit.
    QSaveFile file(QString::fromStdString(path));
    bool written = file.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    for (qint64 done = 0; written && done < bytes.size();) {
        const qint64 count = file.write(bytes.constData() + done, bytes.size() - done);
        written = count > 0;
        done += count;
    }
    if (!written || !file.commit()) {
        error = path + ": " + file.errorString().toStdString();
        return false;
    }
    return true;
}

}  // namespace

bool WriteTrackPicture(const TTrackPicture& picture, const std::string& path, std::string& error)
{
    return WritePainted(
        path, picture.Info.FileName,
        [&](QPainter& painter, QSizeF size) { DrawTrackPicture(painter, size, picture); }, error);
}

void DrawDriftPicture(QPainter& painter, QSizeF size, const std::vector<TDriftRun>& runs,
                      const std::string& title)
{
    painter.setRenderHint(QPainter::Antialiasing, true);
    DrawPictureTitle(painter, size, title);

    // Days since the earliest start; each run's bars span its mean -+ its rms.
    double first = std::numeric_limits<double>::infinity(), last = -first;
    std::vector<double> lows, highs;
    for (const TDriftRun& run : runs) {
        first = std::min(first, run.Start);
        last = std::max(last, run.Start);
        lows.insert(lows.end(), {run.ElMean - run.ElRms, run.XelMean - run.XelRms});
        highs.insert(highs.end(), {run.ElMean + run.ElRms, run.XelMean + run.XelRms});
    }
    TPanelFrame frame;
    frame.Plot = QRectF(kMarginLeft, kTitleHeight + kPanelTitleHeight,
                        size.width() - kMarginLeft - kMarginRight,
                        size.height() - kTitleHeight - kPanelTitleHeight - kAxisLabelHeight);
    const double span = last - first;
    frame.XMin = -0.05 * std::max(span, 1.0);
    frame.XMax = span + 0.05 * std::max(span, 1.0);
    ResidualRange(lows, highs, frame.YMin, frame.YMax);
    DrawAxes(painter, frame, "Days since " + StartText(first), kResidualAxis,
             "Mean after the model, arcsec", kResidualAxis);
    DrawPanelTitle(painter, frame,
                   "Each run's mean d_el and d_xel, its rms as bars (" +
                       std::to_string(runs.size()) + (runs.size() == 1 ? " run)" : " runs)"));

    painter.save();
    painter.setClipRect(frame.Plot);
    painter.setPen(QPen(Qt::gray, 0.8));
    painter.drawLine(frame.Map(frame.XMin, 0), frame.Map(frame.XMax, 0));
    // d_el a little to the left of the run's day, d_xel to the right: bars of runs on one day
    // stay apart.
    const auto drawRun = [&](double day, double mean, double rms, QRgb colour, double shift) {
        const QPointF centre = frame.Map(day, mean) + QPointF(shift, 0);
        const QPointF low = frame.Map(day, mean - rms) + QPointF(shift, 0);
        const QPointF high = frame.Map(day, mean + rms) + QPointF(shift, 0);
        painter.setPen(QPen(QColor::fromRgb(colour), 1.5));
        painter.drawLine(low, high);
        painter.drawLine(low - QPointF(4, 0), low + QPointF(4, 0));
        painter.drawLine(high - QPointF(4, 0), high + QPointF(4, 0));
        painter.setBrush(QColor::fromRgb(colour));
        painter.drawEllipse(centre, 4, 4);
    };
    for (const TDriftRun& run : runs) {
        const double day = run.Start - first;
        drawRun(day, run.ElMean, run.ElRms, kElResidualColour, -4);
        drawRun(day, run.XelMean, run.XelRms, kXelResidualColour, 4);
    }
    painter.restore();
    DrawResidualLegend(painter, frame);
}

bool WriteDriftPicture(const std::vector<TDriftRun>& runs, const std::string& title,
                       const std::string& path, std::string& error)
{
    return WritePainted(
        path, title,
        [&](QPainter& painter, QSizeF size) { DrawDriftPicture(painter, size, runs, title); },
        error);
}

std::shared_ptr<void> PreparePictures()
{
    auto quiet = std::make_shared<TQuietQt>();
    EnsureGuiApplication();
    // A line of text laid out here sets the fonts up on this thread (Qt's font database and
    // fontconfig's own state, which it makes the first time it is asked), before the
    // pictures' threads draw their text side by side.
    QImage image(16, 16, QImage::Format_RGB32);
    QPainter painter(&image);
    DrawText(painter, QRectF(0, 0, 16, 16), Qt::AlignCenter, "0");
    return quiet;
}

bool WriteRunPicture(const TRunPicture& run, const TModelFit* model, const std::string& path,
                     std::string& error)
{
    TTrackPicture picture =
        MakeTrackPicture({run.FileName, run.Start, run.Station, run.Sun, run.ReadStopped},
                         run.Points, model, run.States);
    picture.RunNames = run.RunNames;
    picture.RunStarts = run.RunStarts;
    return WriteTrackPicture(picture, path, error);
}

}  // namespace VarnTrack
