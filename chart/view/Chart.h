// SPDX-License-Identifier: GPL-3.0-or-later
// The chart: a QCustomPlot widget that draws the axis and series models and turns the
// mouse into zooms, scrolls and axis clicks.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <QColor>
#include <QPoint>
#include <qcustomplot.h>

#include "chart/ChartAxis.h"
#include "chart/PointSeries.h"

class TChartTicker;
class TChartLogTicker;
class TSeriesPlottable;

class TChart : public QCustomPlot {
    Q_OBJECT
public:
    explicit TChart(QWidget* parent = nullptr);
    ~TChart() override;

    TChartAxis& LeftAxis() { return FLeftAxis; }
    TChartAxis& BottomAxis() { return FBottomAxis; }
    TChartAxis& TopAxis() { return FTopAxis; }      // hidden
    TChartAxis& RightAxis() { return FRightAxis; }  // hidden

    // Series drawn against the bottom and left axes, in the order added (series 0, 1, ...).
    TPointSeries* AddSeries(const std::string& title);
    int SeriesCount() const;
    TPointSeries& Series(int index);

    // Puts back the axis settings recorded by the first mouse zoom or scroll since the last
    // UndoZoom (if any), forgets them, and repaints.
    void UndoZoom();
    bool Zoomed() const { return FSavedAxes.has_value(); }

    // Appearance.
    void SetGradient(const QColor& start, const QColor& end);  // horizontal, left to right

    // Computes automatic ranges and synchronises the drawing with the models now; a repaint
    // does the same. Tests without a display call it directly.
    void UpdateFromModel();

signals:
    // A mouse button went down over the strip of a visible axis, from its labels to its line
    // plus 3 pixels; no zoom or scroll starts for that press.
    void OnClickAxis(TChartAxis* axis, Qt::MouseButton button, Qt::KeyboardModifiers shift,
                     QPoint position);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    struct TDrag;
    // One model axis and the QCustomPlot axis that draws it.
    struct TAxisLink {
        TChartAxis* Model;
        QCPAxis* View;
        QSharedPointer<TChartTicker> Ticker;
        QSharedPointer<TChartLogTicker> LogTicker;
    };
    TChartAxis* AxisAt(const QPoint& position);
    // The strip of a visible axis in which a press counts as a click on it.
    QRect ClickStrip(const TAxisLink& link) const;
    void RecordAxesOnce();
    void RequestRepaint();
    // The range that automatic scaling gives an axis now: over the finite values of the active
    // series drawn on it; without any, the axis's current range.
    std::pair<double, double> AutomaticRangeOf(const TChartAxis& axis) const;
    // The range drawn for an axis: its own, widened when it is empty and, when automatic, by
    // the pointer sizes so that the outermost points are not cut.
    QCPRange DrawnRange(const TAxisLink& link) const;
    void ApplyAxis(const TAxisLink& link);
    void ZoomTo(const QRect& pixels);
    void ScrollBy(const QPoint& from, const QPoint& to);

    TChartAxis FLeftAxis, FBottomAxis, FTopAxis, FRightAxis;
    std::vector<TAxisLink> FAxisLinks;  // left, bottom, top, right
    std::vector<std::unique_ptr<TPointSeries>> FSeries;
    std::vector<TSeriesPlottable*> FPlottables;  // owned by QCustomPlot
    std::optional<std::vector<TChartAxis::TState>> FSavedAxes;
    std::unique_ptr<TDrag> FDrag;
};
