// SPDX-License-Identifier: GPL-3.0-or-later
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

    // The chart and its series 0, 1 and 2.
    TChart& Chart() const { return *chtElAz; }
    TPointSeries& AntennaTrack() const { return *psrAVK; }
    TPointSeries& SunTrack() const { return *psrSun; }
    TPointSeries& CrossMarker() const { return *psrAVKCross; }

protected:
    void closeEvent(QCloseEvent* event) override;

private slots:
    void chtClickAxis(TChartAxis* axis, Qt::MouseButton button, Qt::KeyboardModifiers shift,
                      QPoint position);

private:
    // Components.
    TChart* chtElAz;
    TPointSeries* psrAVK;       // antenna track
    TPointSeries* psrSun;       // Sun track
    TPointSeries* psrAVKCross;  // cross marker, inactive

    // The creation event: the cross marker gets its one point.
    void FormCreate();
    void createComponents();
    void setUpChart();
    void setUpSeries();
};

// The program-wide plot window.
extern THSunPlotFormL* HSunPlotFormL;
