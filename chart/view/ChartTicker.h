// SPDX-License-Identifier: GPL-3.0-or-later
// The chart's label placement on a QCustomPlot axis: the step from the axis's increment,
// widened until the labels fit the axis's length, and labels in the form "#,##0.###".
#pragma once

#include <qcustomplot.h>

class TChartTicker : public QCPAxisTicker {
public:
    explicit TChartTicker(QCPAxis* axis) : FAxis(axis) {}

    void SetIncrement(double increment) { FIncrement = increment; }
    double Increment() const { return FIncrement; }
    // The step that the last generate chose.
    double LastStep() const { return FLastStep; }

    void generate(const QCPRange& range, const QLocale& locale, QChar formatChar, int precision,
                  QVector<double>& ticks, QVector<double>* subTicks,
                  QVector<QString>* tickLabels) override;

protected:
    QString getTickLabel(double tick, const QLocale& locale, QChar formatChar,
                         int precision) override;

private:
    // The axis's length in pixels as the coming layout will give it.
    int AxisLength() const;
    // The smallest label distance, in axis units, at which these labels do not overlap.
    double MinimumStep(const QCPRange& range, const QVector<QString>& labels) const;

    QCPAxis* FAxis;
    double FIncrement = 0;
    double FLastStep = 0;
};

// Labels of a logarithmic axis: the powers of ten, written like the linear labels.
class TChartLogTicker : public QCPAxisTickerLog {
protected:
    QString getTickLabel(double tick, const QLocale& locale, QChar formatChar,
                         int precision) override;
};
