// SPDX-License-Identifier: GPL-3.0-or-later
#include "track/pictures/TrackPlot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>

#include <QBuffer>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPageSize>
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

// The window program's square marks of `pointer`, at `centres`.
void DrawMarkers(QPainter& painter, const std::vector<QPointF>& centres,
                 const TSeriesPointer& pointer)
{
    const double h = pointer.HorizSize, v = pointer.VertSize;
    painter.setPen(QPen(ToQColor(pointer.PenColor), pointer.PenWidth));
    painter.setBrush(ToQColor(pointer.BrushColor));
    std::vector<QRectF> rects;
    rects.reserve(centres.size());
    for (const QPointF& c : centres)
        rects.emplace_back(c.x() - h, c.y() - v, 2 * h, 2 * v);
    painter.drawRects(rects.data(), int(rects.size()));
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
    DrawMarkers(painter, antenna, TrackLook::kAntennaPointer);
    DrawMarkers(painter, sun, TrackLook::kSunPointer);
    painter.restore();
}

// One series as a line through its finite values, broken where a value is missing or the
// time goes back (a picture of several runs).
void DrawSeries(QPainter& painter, const TPanelFrame& frame,
                const std::vector<CoordFile::TTrackPoint>& points,
                const std::vector<double>& values, QColor colour)
{
    // A one-pixel line: a wider one is stroked as an outline, which costs seconds for a noisy
    // run of thousands of points.
    QPen pen(colour, 1);
    pen.setCosmetic(true);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    QPolygonF line;
    const auto flush = [&] {
        if (line.size() == 1)
            painter.drawPoint(line.front());
        else if (line.size() > 1)
            painter.drawPolyline(line);
        line.clear();
    };
    for (std::size_t i = 0; i < points.size() && i < values.size(); ++i) {
        // The runs of a picture of several start afresh: no line back to the start.
        if (i > 0 && points[i].Seconds < points[i - 1].Seconds)
            flush();
        if (std::isfinite(values[i]))
            line.append(frame.Map(points[i].Seconds, values[i]));
        else
            flush();
    }
    flush();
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

void DrawResiduals(QPainter& painter, const TPanelFrame& frame, const TTrackPicture& picture,
                   const std::vector<double>& dEl, const std::vector<double>& dXel,
                   const std::string& title)
{
    painter.fillRect(frame.Plot, Qt::white);
    DrawAxes(painter, frame, "Time since the start, s", kResidualAxis, "Residual, arcsec",
             kResidualAxis);
    DrawPanelTitle(painter, frame, title + ": " + RmsText(dEl, dXel));
    painter.save();
    painter.setClipRect(frame.Plot);
    painter.setPen(QPen(Qt::gray, 0.8));
    painter.drawLine(frame.Map(frame.XMin, 0), frame.Map(frame.XMax, 0));
    DrawSeries(painter, frame, picture.Points, dEl, QColor::fromRgb(kElResidualColour));
    DrawSeries(painter, frame, picture.Points, dXel, QColor::fromRgb(kXelResidualColour));
    painter.restore();

    DrawResidualLegend(painter, frame);
}

// Keeps Qt's warnings of the offscreen platform (a missing runtime directory, font
// substitutions) off standard error while a picture is drawn: the program writes nothing
// else. Critical and fatal messages still reach the previous handler.
class TQuietQt {
public:
    TQuietQt() { FPrevious = qInstallMessageHandler(&TQuietQt::Handle); }
    ~TQuietQt() { qInstallMessageHandler(FPrevious); }
    TQuietQt(const TQuietQt&) = delete;
    TQuietQt& operator=(const TQuietQt&) = delete;

private:
    static void Handle(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        if ((type == QtCriticalMsg || type == QtFatalMsg) && FPrevious)
            FPrevious(type, context, text);
    }
    static inline QtMessageHandler FPrevious = nullptr;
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

QPointF TPanelFrame::Map(double x, double y) const
{
    return {Plot.left() + (x - XMin) / (XMax - XMin) * Plot.width(),
            Plot.bottom() - (y - YMin) / (YMax - YMin) * Plot.height()};
}

TTrackPicture MakeTrackPicture(const TTrackPictureInfo& info,
                               std::vector<CoordFile::TTrackPoint> points, const TModelFit* model)
{
    TTrackPicture picture;
    picture.Info = info;
    std::vector<TOffsetRecord> records;
    records.reserve(points.size());
    for (const CoordFile::TTrackPoint& point : points)
        records.push_back(
            OffsetRecord(point.AntennaAz, point.AntennaEl, point.HasSun, point.SunAz, point.SunEl));
    // The residuals before the model are those after a model of no terms.
    ModelResiduals(records, TModelFit{}, picture.DEl, picture.DXel);
    if (model) {
        picture.HasModel = true;
        for (const TTermResult& term : model->Terms) {
            if (!picture.ModelTerms.empty())
                picture.ModelTerms += ",";
            picture.ModelTerms += TermName(term.Term);
        }
        ModelResiduals(records, *model, picture.ModelDEl, picture.ModelDXel);
    }
    picture.Points = std::move(points);
    return picture;
}

TTrackPictureLayout LayoutTrackPicture(const TTrackPicture& picture, QSizeF size)
{
    TTrackPictureLayout layout;
    const int panels = picture.HasModel ? 3 : 2;
    // The chart takes half the height beside one residual panel, 40 % beside two.
    const double available = size.height() - kTitleHeight;
    const double chartShare = picture.HasModel ? 0.4 : 0.55;
    const double width = size.width() - kMarginLeft - kMarginRight;
    double top = kTitleHeight;
    for (int i = 0; i < panels; ++i) {
        const double share = i == 0 ? chartShare : (1 - chartShare) / (panels - 1);
        const double height = available * share;
        TPanelFrame& frame = i == 0 ? layout.Chart : i == 1 ? layout.Residuals : layout.Model;
        frame.Plot = QRectF(kMarginLeft, top + kPanelTitleHeight, width,
                            height - kPanelTitleHeight - kAxisLabelHeight - kPanelGap);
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
        frame->XMax = seconds > 0 ? seconds : 1;
    }
    ResidualRange(picture.DEl, picture.DXel, layout.Residuals.YMin, layout.Residuals.YMax);
    if (picture.HasModel)
        ResidualRange(picture.ModelDEl, picture.ModelDXel, layout.Model.YMin, layout.Model.YMax);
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
            (info.ReadStopped.empty() ? "" : "   (read stopped: " + info.ReadStopped + ")"));

    DrawChart(painter, layout.Chart, picture);
    DrawResiduals(painter, layout.Residuals, picture, picture.DEl, picture.DXel, "Antenna - Sun");
    if (picture.HasModel)
        DrawResiduals(painter, layout.Model, picture, picture.ModelDEl, picture.ModelDXel,
                      "After the model " + picture.ModelTerms);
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
    const TQuietQt quiet;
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

void PreparePictures()
{
    const TQuietQt quiet;
    EnsureGuiApplication();
}

bool WriteRunPicture(const TRunPicture& run, const TModelFit* model, const std::string& path,
                     std::string& error)
{
    return WriteTrackPicture(
        MakeTrackPicture({run.FileName, run.Start, run.Station, run.ReadStopped}, run.Points,
                         model),
        path, error);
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

}  // namespace VarnTrack
