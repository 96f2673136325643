// SPDX-License-Identifier: GPL-3.0-or-later
#include "chart/view/ChartTicker.h"

#include <algorithm>
#include <cmath>

#include "chart/AxisTicks.h"

namespace {

constexpr int kMinorTicks = 3;           // between two labels
constexpr int kMinimumMinorSpacing = 4;  // pixels between minor ticks, or none are drawn
constexpr int kLabelGap = 8;             // pixels between two horizontal labels

QString LabelText(double value)
{
    return QString::fromStdString(AxisTicks::FormatAxisLabel(value));
}

}  // namespace

// Works from the viewport and the margins rather than the axis rect's own width or height, which
// may still be those of the previous layout.
int TChartTicker::AxisLength() const
{
    QCPAxisRect* rect = FAxis->axisRect();
    QRect viewport = FAxis->parentPlot()->viewport();
    QMargins margins = rect->margins();
    int length = FAxis->orientation() == Qt::Horizontal
                     ? viewport.width() - margins.left() - margins.right()
                     : viewport.height() - margins.top() - margins.bottom();
    // MinimumStep divides by this length, so a widget smaller than its margins must not yield zero
    // or less.
    return std::max(length, 1);
}

// With a widest label of 32 pixels on a horizontal axis of 400 pixels showing 0 to 100, the result
// is (32 + 8) * 100 / 400 = 10 units.
double TChartTicker::MinimumStep(const QCPRange& range, const QVector<QString>& labels) const
{
    QFontMetrics metrics(FAxis->tickLabelFont());
    double extent;
    if (FAxis->orientation() == Qt::Horizontal) {
        int widest = 0;
        for (const QString& label : labels)
            widest = std::max(widest, metrics.boundingRect(label).width());
        extent = widest + kLabelGap;
    } else {
        // Stacked labels collide by height only, so their text does not matter here.
        extent = metrics.height() * 1.5;
    }
    return extent * range.size() / AxisLength();
}

void TChartTicker::generate(const QCPRange& range, const QLocale& locale, QChar formatChar,
                            int precision, QVector<double>& ticks, QVector<double>* subTicks,
                            QVector<QString>* tickLabels)
{
    ticks.clear();
    if (subTicks)
        subTicks->clear();
    if (tickLabels)
        tickLabels->clear();
    // First guess from whole-number labels at the range's ends, then widen until the real
    // labels fit (decimals make labels wider).
    double step =
        AxisTicks::LabelStep(FIncrement, MinimumStep(range, {LabelText(std::round(range.lower)),
                                                             LabelText(std::round(range.upper))}));
    std::vector<double> values;
    QVector<QString> labels;
    for (int attempt = 0; attempt < 6; ++attempt) {
        values = AxisTicks::TickValues(range.lower, range.upper, step);
        labels.clear();
        for (double value : values)
            labels.append(getTickLabel(value, locale, formatChar, precision));
        double needed = MinimumStep(range, labels);
        // The small tolerance keeps a rounding error from widening a step that already fits.
        if (needed <= step * (1 + 1e-9))
            break;
        step = AxisTicks::LabelStep(FIncrement, needed);
    }
    FLastStep = step;
    ticks = QVector<double>(values.begin(), values.end());
    if (tickLabels)
        *tickLabels = labels;
    if (subTicks) {
        double pixelsPerStep = step / range.size() * AxisLength();
        // Labels closer than (3 + 1) * 4 = 16 pixels get no minor ticks.
        if (pixelsPerStep >= (kMinorTicks + 1) * kMinimumMinorSpacing) {
            double minorStep = step / (kMinorTicks + 1);
            // Without a label in the range, the next multiple of the step serves as anchor: for 12
            // to 18 with step 20 it is 20, and start becomes 20 - 1 * 5 = 15.
            double first = values.empty() ? std::ceil(range.lower / step) * step : values.front();
            // The minor ticks run over the whole range, before the first label and after the last.
            double start = first - std::floor((first - range.lower) / minorStep) * minorStep;
            for (int i = 0;; ++i) {
                // Multiplying by the index keeps rounding errors from adding up along the axis.
                double tick = start + i * minorStep;
                if (tick > range.upper + minorStep * 1e-9)
                    break;
                // Distance to the nearest label position. With first 20 and step 20, tick 35 is 5
                // away and stays, while tick 40 is 0 away and is left to the label.
                double fromLabel = std::fabs(std::remainder(tick - first, step));
                if (fromLabel > minorStep * 0.5)
                    subTicks->append(tick);
            }
        }
    }
}

// The locale, format and precision set on the axis have no effect on the text.
QString TChartTicker::getTickLabel(double tick, const QLocale&, QChar, int)
{
    return LabelText(tick);
}

// Only the text is replaced; the base class still places the ticks.
QString TChartLogTicker::getTickLabel(double tick, const QLocale&, QChar, int)
{
    return LabelText(tick);
}
