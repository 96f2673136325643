// SPDX-License-Identifier: GPL-3.0-or-later
#include "chart/view/Chart.h"

#include <algorithm>
#include <cmath>

#include <QMouseEvent>
#include <QRubberBand>
#include <QWheelEvent>

#include "chart/view/ChartColor.h"
#include "chart/view/ChartTicker.h"
#include "chart/view/SeriesPlottable.h"

namespace {

// A left drag zooms or undoes only when it covers more than this across and up or down.
constexpr int kZoomThreshold = 16;
// A press this far beyond an axis line, towards the plot area, still counts as on the axis.
constexpr int kAxisClickSpare = 3;

// The grid's dotted lines, `width` logical pixels wide (1: each dot one pixel long and two
// apart), so that on a screen of several device pixels per logical one they grow with the
// axis lines (a cosmetic pen would stay one device pixel wide with dots one device pixel
// long). At one device pixel per logical one Qt draws a line of one pixel with its one-pixel
// stroker, which gives these dots to the pen's usual square ends; at a higher resolution the
// ends are flat, or the dots would grow by half a pixel at each end.
QPen GridPen(const QColor& colour, double width, double deviceRatio)
{
    return QPen(colour, width, Qt::DotLine, deviceRatio > 1 ? Qt::FlatCap : Qt::SquareCap,
                Qt::BevelJoin);
}

}  // namespace

struct TChart::TDrag {
    Qt::MouseButton Button;
    QPoint Start;
    // The drawn ranges when the drag began; a scroll moves them by the distance dragged.
    QCPRange StartBottom, StartLeft;
    std::unique_ptr<QRubberBand> Band;
};

TChart::TChart(QWidget* parent) : QCustomPlot(parent)
{
    setAutoAddPlottableToLegend(false);
    legend->setVisible(false);
    setInteractions(QCP::Interactions());
    FTopAxis.SetVisible(false);
    FRightAxis.SetVisible(false);

    FAxisLinks = {{&FLeftAxis, yAxis, {}, {}},
                  {&FBottomAxis, xAxis, {}, {}},
                  {&FTopAxis, xAxis2, {}, {}},
                  {&FRightAxis, yAxis2, {}, {}}};
    for (TAxisLink& link : FAxisLinks) {
        link.Ticker = QSharedPointer<TChartTicker>::create(link.View);
        link.LogTicker = QSharedPointer<TChartLogTicker>::create();
        link.View->setTicker(link.Ticker);
        link.View->setTickLength(0, 4);
        link.View->setSubTickLength(0, 2);
        link.View->grid()->setZeroLinePen(Qt::NoPen);
        link.View->grid()->setSubGridVisible(false);
        link.Model->OnChange = [this] { RequestRepaint(); };
        TChartAxis* axis = link.Model;
        link.Model->AutomaticRange = [this, axis] { return AutomaticRangeOf(*axis); };
    }
    // Every repaint first brings the drawing up to date with the models.
    connect(this, &QCustomPlot::beforeReplot, this, &TChart::UpdateFromModel);
}

TChart::~TChart()
{
    // The plottables refer to the series; let them go first.
    clearPlottables();
    for (TAxisLink& link : FAxisLinks) {
        link.Model->OnChange = nullptr;
        link.Model->AutomaticRange = nullptr;
    }
}

TPointSeries* TChart::AddSeries(const std::string& title)
{
    FSeries.push_back(std::make_unique<TPointSeries>(title));
    TPointSeries* series = FSeries.back().get();
    series->OnChange = [this] { RequestRepaint(); };
    FPlottables.push_back(new TSeriesPlottable(xAxis, yAxis, *series));
    RequestRepaint();
    return series;
}

int TChart::SeriesCount() const
{
    return static_cast<int>(FSeries.size());
}

TPointSeries& TChart::Series(int index)
{
    return *FSeries.at(static_cast<size_t>(index));
}

void TChart::UndoZoom()
{
    if (FSavedAxes) {
        for (size_t i = 0; i < FAxisLinks.size(); ++i)
            FAxisLinks[i].Model->Restore((*FSavedAxes)[i]);
        FSavedAxes.reset();
    }
    RequestRepaint();
}

void TChart::SetGradient(const QColor& start, const QColor& end)
{
    // Relative to the area filled, so the gradient spans the chart at any size.
    QLinearGradient gradient(0, 0, 1, 0);
    gradient.setCoordinateMode(QGradient::ObjectMode);
    gradient.setColorAt(0, start);
    gradient.setColorAt(1, end);
    setBackground(QBrush(gradient));
    RequestRepaint();
}

void TChart::UpdateFromModel()
{
    for (const TAxisLink& link : FAxisLinks) {
        if (link.Model->Automatic()) {
            auto [minimum, maximum] = AutomaticRangeOf(*link.Model);
            link.Model->SetComputedRange(minimum, maximum);
        }
        ApplyAxis(link);
    }
    for (size_t i = 0; i < FSeries.size(); ++i)
        FPlottables[i]->setVisible(FSeries[i]->Active());
}

std::pair<double, double> TChart::AutomaticRangeOf(const TChartAxis& axis) const
{
    const bool isX = &axis == &FBottomAxis;
    const bool isY = &axis == &FLeftAxis;
    bool found = false;
    double minimum = 0, maximum = 0;
    if (isX || isY) {
        for (const auto& series : FSeries) {
            if (!series->Active())
                continue;
            const TChartValueList& values = isX ? series->XValues() : series->YValues();
            if (!values.HasValues())
                continue;
            minimum = found ? std::min(minimum, values.MinValue()) : values.MinValue();
            maximum = found ? std::max(maximum, values.MaxValue()) : values.MaxValue();
            found = true;
        }
    }
    if (!found)
        return {axis.Minimum(), axis.Maximum()};
    if (!axis.AutomaticMinimum())
        minimum = axis.Minimum();
    if (!axis.AutomaticMaximum())
        maximum = axis.Maximum();
    return {minimum, maximum};
}

QCPRange TChart::DrawnRange(const TAxisLink& link) const
{
    const TChartAxis& axis = *link.Model;
    double minimum = axis.Minimum();
    double maximum = axis.Maximum();
    if (!(maximum > minimum)) {
        // One value (an automatic axis over a single point): show it in the middle.
        minimum -= 1;
        maximum += 1;
    }
    if (axis.Automatic() && !axis.Logarithmic()) {
        const bool horizontal = link.View->orientation() == Qt::Horizontal;
        int reach = 0;
        for (const auto& series : FSeries) {
            if (series->Active() && series->Pointer.InflateMargins && series->Count() > 0)
                reach = std::max(
                    reach, (horizontal ? series->Pointer.HorizSize : series->Pointer.VertSize) +
                               series->Pointer.PenWidth);
        }
        const int length =
            horizontal ? link.View->axisRect()->width() : link.View->axisRect()->height();
        if (reach > 0 && length > 4 * reach) {
            double margin = reach * (maximum - minimum) / (length - 2 * reach);
            minimum -= margin;
            maximum += margin;
        }
    }
    return QCPRange(minimum, maximum);
}

void TChart::ApplyAxis(const TAxisLink& link)
{
    const TChartAxis& axis = *link.Model;
    QCPAxis* view = link.View;
    view->setVisible(axis.Visible());
    view->setLabel(QString::fromStdString(axis.Title.Caption));
    const TAxisLook& look = axis.Look;
    view->setLabelColor(ToQColor(look.TitleColor));
    view->setLabelFont(font());
    view->setTickLabelFont(font());
    view->setTickLabelColor(ToQColor(look.LabelsColor));
    view->setBasePen(QPen(ToQColor(look.AxisPen.Color), look.AxisPen.Width));
    view->setTickPen(QPen(ToQColor(look.TicksColor), 1));
    view->setSubTickPen(QPen(ToQColor(look.MinorTicksColor), 1));
    view->grid()->setPen(
        GridPen(ToQColor(look.GridColor), look.GridWidth, bufferDevicePixelRatio()));
    if (axis.Logarithmic() != (view->scaleType() == QCPAxis::stLogarithmic)) {
        view->setScaleType(axis.Logarithmic() ? QCPAxis::stLogarithmic : QCPAxis::stLinear);
        if (axis.Logarithmic())
            view->setTicker(link.LogTicker);
        else
            view->setTicker(link.Ticker);
    }
    link.Ticker->SetIncrement(axis.Increment());
    view->setRangeReversed(axis.Inverted());
    view->setRange(DrawnRange(link));
}

void TChart::RequestRepaint()
{
    // Queued: any number of changes before the event loop runs again cost one repaint.
    replot(QCustomPlot::rpQueuedReplot);
}

void TChart::RecordAxesOnce()
{
    if (FSavedAxes)
        return;
    std::vector<TChartAxis::TState> states;
    for (const TAxisLink& link : FAxisLinks)
        states.push_back(link.Model->State());
    FSavedAxes = std::move(states);
}

QRect TChart::ClickStrip(const TAxisLink& link) const
{
    const QCPAxis* view = link.View;
    const QRect plot = view->axisRect()->rect();
    QFontMetrics metrics(view->tickLabelFont());
    int labels = 0;  // the labels' extent away from the line
    for (const QString& label : view->tickVectorLabels()) {
        QRect bounds = metrics.boundingRect(0, 0, 0, 0, Qt::TextDontClip, label);
        labels = std::max(labels,
                          view->orientation() == Qt::Horizontal ? bounds.height() : bounds.width());
    }
    const int outside = std::max({0, view->tickLengthOut(), view->subTickLengthOut()}) +
                        (labels > 0 ? view->tickLabelPadding() + labels : 0);
    // A line w pixels wide drawn at coordinate c covers the pixels from c - w/2 to
    // c + (w-1)/2: the spare counts from its last pixel towards the plot.
    const int width = std::max(view->basePen().width(), 1);
    const int towardsLower = kAxisClickSpare + width / 2;
    const int towardsHigher = kAxisClickSpare + (width - 1) / 2;
    switch (view->axisType()) {
    case QCPAxis::atBottom: {
        const int line = plot.bottom() + view->offset();
        return QRect(QPoint(plot.left(), line - towardsLower),
                     QPoint(plot.right(), line + outside));
    }
    case QCPAxis::atTop: {
        const int line = plot.top() - view->offset();
        return QRect(QPoint(plot.left(), line - outside),
                     QPoint(plot.right(), line + towardsHigher));
    }
    case QCPAxis::atLeft: {
        const int line = plot.left() - view->offset();
        return QRect(QPoint(line - outside, plot.top()),
                     QPoint(line + towardsHigher, plot.bottom()));
    }
    case QCPAxis::atRight: {
        const int line = plot.right() + view->offset();
        return QRect(QPoint(line - towardsLower, plot.top()),
                     QPoint(line + outside, plot.bottom()));
    }
    }
    return {};
}

TChartAxis* TChart::AxisAt(const QPoint& position)
{
    for (const TAxisLink& link : FAxisLinks) {
        if (link.Model->Visible() && link.View->visible() && ClickStrip(link).contains(position))
            return link.Model;
    }
    return nullptr;
}

void TChart::ZoomTo(const QRect& pixels)
{
    RecordAxesOnce();
    const double left = xAxis->pixelToCoord(pixels.left());
    const double right = xAxis->pixelToCoord(pixels.right());
    const double top = yAxis->pixelToCoord(pixels.top());
    const double bottom = yAxis->pixelToCoord(pixels.bottom());
    FBottomAxis.SetMinMax(left, right);
    FLeftAxis.SetMinMax(bottom, top);
}

namespace {

// The coordinate at a pixel of an axis while it shows the given range.
double CoordinateAt(const QCPAxis* axis, const QCPRange& range, double pixel)
{
    const QRect plot = axis->axisRect()->rect();
    double t = axis->orientation() == Qt::Horizontal
                   ? (pixel - plot.left()) / static_cast<double>(plot.width())
                   : (plot.bottom() - pixel) / static_cast<double>(plot.height());
    if (axis->rangeReversed())
        t = 1 - t;
    if (axis->scaleType() == QCPAxis::stLogarithmic)
        return range.lower * std::pow(range.upper / range.lower, t);
    return range.lower + t * range.size();
}

// The range moved so that the coordinate under `from` comes under `to`.
QCPRange Scrolled(const QCPAxis* axis, const QCPRange& range, double from, double to)
{
    const double grabbed = CoordinateAt(axis, range, from);
    const double under = CoordinateAt(axis, range, to);
    if (axis->scaleType() == QCPAxis::stLogarithmic)
        return QCPRange(range.lower * grabbed / under, range.upper * grabbed / under);
    return QCPRange(range.lower + grabbed - under, range.upper + grabbed - under);
}

}  // namespace

void TChart::ScrollBy(const QPoint& from, const QPoint& to)
{
    RecordAxesOnce();
    const QCPRange bottom = Scrolled(xAxis, FDrag->StartBottom, from.x(), to.x());
    const QCPRange left = Scrolled(yAxis, FDrag->StartLeft, from.y(), to.y());
    FBottomAxis.SetMinMax(bottom.lower, bottom.upper);
    FLeftAxis.SetMinMax(left.lower, left.upper);
}

void TChart::mousePressEvent(QMouseEvent* event)
{
    if (FDrag)
        return;  // another button holds a drag
    const QPoint position = event->position().toPoint();
    if (TChartAxis* axis = AxisAt(position)) {
        emit OnClickAxis(axis, event->button(), event->modifiers(), position);
        return;
    }
    const Qt::MouseButton button = event->button();
    if ((button != Qt::LeftButton && button != Qt::RightButton) ||
        !axisRect()->rect().contains(position))
        return;
    FDrag = std::make_unique<TDrag>();
    FDrag->Button = button;
    FDrag->Start = position;
    FDrag->StartBottom = xAxis->range();
    FDrag->StartLeft = yAxis->range();
}

void TChart::mouseMoveEvent(QMouseEvent* event)
{
    if (!FDrag)
        return;
    const QPoint position = event->position().toPoint();
    if (FDrag->Button == Qt::LeftButton) {
        if (!FDrag->Band)
            FDrag->Band = std::make_unique<QRubberBand>(QRubberBand::Rectangle, this);
        FDrag->Band->setGeometry(QRect(FDrag->Start, position).normalized());
        FDrag->Band->show();
    } else if (position != FDrag->Start) {
        ScrollBy(FDrag->Start, position);
    }
}

void TChart::mouseReleaseEvent(QMouseEvent* event)
{
    if (!FDrag || event->button() != FDrag->Button)
        return;
    const std::unique_ptr<TDrag> drag = std::move(FDrag);
    if (drag->Button != Qt::LeftButton)
        return;
    const QPoint end = event->position().toPoint();
    const QPoint moved = end - drag->Start;
    if (std::abs(moved.x()) <= kZoomThreshold || std::abs(moved.y()) <= kZoomThreshold)
        return;
    if (moved.x() > 0)
        ZoomTo(QRect(drag->Start, end).normalized());
    else
        UndoZoom();
}

void TChart::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The second press of a double click is a press like any other.
    mousePressEvent(event);
}

void TChart::wheelEvent(QWheelEvent* event)
{
    // The wheel neither zooms nor scrolls the chart.
    event->ignore();
}
