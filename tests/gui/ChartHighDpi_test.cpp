// SPDX-License-Identifier: GPL-3.0-or-later
// The chart on a screen of two device pixels per logical pixel (run with QT_SCALE_FACTOR=2):
// each mark is painted in device pixels, placed on the nearest device pixel, with its outline
// and size scaled, not enlarged from a logical-size picture; the grid's dotted lines grow
// with the axis lines (that test runs at one device pixel per logical one too).
#include <vector>

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "chart/view/Chart.h"

namespace {

constexpr QRgb kFill = 0xffff0000;     // the mark's inside
constexpr QRgb kOutline = 0xff00c800;  // and its outline

// The device pixels of one colour: their bounding box.
QRect Extent(const QImage& image, QRgb colour)
{
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) == colour)
                box |= QRect(x, y, 1, 1);
    return box;
}

TEST(ChartHighDpiTest, MarksArePaintedAtTheDevicesResolution)
{
    TChart chart;
    TPointSeries* series = chart.AddSeries("point");
    series->Pointer.BrushColor = {255, 0, 0};
    series->Pointer.PenColor = {0, 200, 0};
    chart.BottomAxis().SetMinMax(0, 100);
    chart.LeftAxis().SetMinMax(0, 100);
    chart.resize(400, 300);
    chart.show();
    QApplication::processEvents();
    ASSERT_EQ(chart.devicePixelRatioF(), 2.0) << "run with QT_SCALE_FACTOR=2";

    const auto grab = [&](double x) {
        series->Clear();
        series->AddXY(x, 50);
        chart.UpdateFromModel();
        chart.replot();
        QImage image = chart.grab().toImage().convertToFormat(QImage::Format_RGB32);
        return image;
    };
    const double halfPixel = 100.0 / chart.axisRect()->rect().width() / 2;

    const QImage at = grab(50);
    const QRect fill = Extent(at, kFill);
    const QRect outline = Extent(at, kOutline);
    ASSERT_FALSE(fill.isEmpty());
    // Reaching 4 logical pixels each way: 9 logical pixels across, 18 device pixels, with a
    // 2-pixel outline, as QPainter draws the same square.
    EXPECT_EQ(outline.width(), 18);
    EXPECT_EQ(outline.height(), 18);
    EXPECT_EQ(fill.width(), 14);
    EXPECT_EQ(fill.height(), 14);

    // Half a logical pixel further is one device pixel further.
    const QRect moved = Extent(grab(50 + halfPixel), kFill);
    EXPECT_EQ(moved.left() - fill.left(), 1);
    EXPECT_EQ(moved.top(), fill.top());
}

// The runs of `colour` along a row of device pixels from `from` to `to`, and the gaps between
// them: their lengths, in order.
struct TRuns {
    std::vector<int> On, Off;
};
TRuns RunsAlongRow(const QImage& image, int row, int from, int to, QRgb colour)
{
    TRuns runs;
    int run = 0, gap = -1;  // no gap before the first run
    for (int x = from; x < to; ++x) {
        if (image.pixel(x, row) == colour) {
            if (gap > 0)
                runs.Off.push_back(gap);
            gap = 0;
            ++run;
            continue;
        }
        if (run > 0)
            runs.On.push_back(run);
        run = 0;
        if (gap >= 0)
            ++gap;
    }
    return runs;
}

TEST(ChartHighDpiTest, GridDotsScaleWithTheAxisLines)
{
    constexpr QRgb kGrid = 0xff0000c8;
    TChart chart;
    chart.BottomAxis().SetMinMax(0, 100);
    chart.LeftAxis().SetMinMax(0, 100);
    chart.BottomAxis().Look.GridColor = {255, 255, 255};  // out of the way of the left's
    chart.LeftAxis().Look.GridColor = {0, 0, 200};
    chart.LeftAxis().Look.AxisPen = {{0, 0, 200}, 1};
    chart.resize(400, 300);
    chart.show();
    QApplication::processEvents();
    // Run at both resolutions: the dots at two device pixels per logical one are those at
    // one, scaled.
    const int scale = qRound(chart.devicePixelRatioF());
    ASSERT_TRUE(scale == 1 || scale == 2) << chart.devicePixelRatioF();
    chart.UpdateFromModel();
    chart.replot();
    const QImage image = chart.grab().toImage().convertToFormat(QImage::Format_RGB32);

    // The grid line at 50 and the axis line, both one logical pixel wide: `scale` device rows
    // and columns.
    const int gridRow = qRound(chart.yAxis->coordToPixel(50) * scale);
    int rows = 0, firstRow = -1;
    const int column = qRound(chart.xAxis->coordToPixel(37) * scale);
    for (int y = gridRow - 4; y <= gridRow + 4; ++y) {
        for (int x = column; x < column + 8; ++x) {
            if (image.pixel(x, y) == kGrid) {
                firstRow = firstRow < 0 ? y : firstRow;
                ++rows;
                break;
            }
        }
    }
    EXPECT_EQ(rows, scale);
    const int axisRow = qRound(chart.yAxis->coordToPixel(37) * scale);
    const TRuns axis = RunsAlongRow(image, axisRow, 0, image.width(), kGrid);
    ASSERT_FALSE(axis.On.empty());
    EXPECT_EQ(axis.On.front(), scale);  // the axis line, the first run from the left

    // The dots: one logical pixel long and two apart.
    ASSERT_GE(firstRow, 0);
    const TRuns dots = RunsAlongRow(image, firstRow, qRound(chart.xAxis->coordToPixel(20) * scale),
                                    qRound(chart.xAxis->coordToPixel(80) * scale), kGrid);
    ASSERT_GT(dots.On.size(), 10u);
    // The first run may be cut by the start of the stretch looked at.
    EXPECT_THAT(std::vector<int>(dots.On.begin() + 1, dots.On.end()), ::testing::Each(scale));
    EXPECT_THAT(dots.Off, ::testing::Each(2 * scale));
}

}  // namespace
