// The plot window: the azimuth/elevation chart with the antenna track, the Sun track and the
// (never shown) cross marker.
#pragma once

#include <QPoint>
#include <QWidget>

class TChart;
class TChartAxis;
class TPointSeries;

class THSunPlotFormL : public QWidget {
    Q_OBJECT
public:
    // A top-level window of its own (its own taskbar button, owned by no other window); it
    // shows itself at once.
    explicit THSunPlotFormL();

    // Components. The series are the chart's series 0, 1 and 2.
    TChart* chtElAz;
    TPointSeries* psrAVK;       // antenna track
    TPointSeries* psrSun;       // Sun track
    TPointSeries* psrAVKCross;  // cross marker, inactive

public slots:
    void FormCreate();
    void chtClickAxis(TChartAxis* axis, Qt::MouseButton button, Qt::KeyboardModifiers shift,
                      QPoint position);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void createComponents();
    void setUpChart();
    void setUpSeries();
};

// The program-wide plot window.
extern THSunPlotFormL* HSunPlotFormL;
