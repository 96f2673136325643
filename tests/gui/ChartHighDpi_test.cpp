// SPDX-License-Identifier: GPL-3.0-or-later
// The chart's points on a screen of two device pixels per logical pixel (run with
// QT_SCALE_FACTOR=2): each mark is painted in device pixels, placed on the nearest device
// pixel, with its outline and size scaled, not enlarged from a logical-size picture.
#include <QApplication>
#include <QImage>
#include <QPixmap>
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

}  // namespace
