// SPDX-License-Identifier: GPL-3.0-or-later
// The plot window right after start-up, and closing it.
#include "plot/HSunPLOTL.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <gtest/gtest.h>

#include "chart/view/Chart.h"
#include "ui/FormLook.h"

namespace {

// Builds a fresh plot window for each test and checks its look, place, series, axes and drawn
// image, then that closing it merely hides it. The window shows itself on construction, so no test
// here has to show it first. Tests that depend on geometry or pixels call Settle() beforehand,
// because the window system applies size and place asynchronously; the others read the window's
// state directly. The series test runs once per table row, reaching its series through the
// accessor stored in the row.
class PlotWindowTest : public ::testing::Test {
protected:
    // Lets the window system place and size the window.
    void Settle()
    {
        QElapsedTimer waited;
        waited.start();
        // Ends as soon as the outer size is right, or after two seconds. A timeout is not reported
        // here; the caller's own expectations fail instead.
        while (waited.elapsed() < 2000 && FForm.frameGeometry().size() != QSize(647, 499))
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        // One more pass handles what is still queued once the size is right.
        QApplication::processEvents();
    }

    THSunPlotFormL FForm;
};

TEST_F(PlotWindowTest, ShowsAtOnceAsATopLevelWindowWithItsCaptionAndLook)
{
    EXPECT_TRUE(FForm.isVisible());
    EXPECT_TRUE(FForm.isWindow());
    EXPECT_EQ(FForm.parentWidget(), nullptr);
    EXPECT_EQ(FForm.windowTitle(), QString::fromUtf8("Varn - График"));
    EXPECT_EQ(FForm.font().family(), "MS Sans Serif");
    EXPECT_EQ(FForm.font(), Dialogs::FormFont(11));  // its character height, or a stand-in's
    EXPECT_FALSE(FForm.windowIcon().pixmap(32, 32).isNull());
    EXPECT_EQ(FForm.palette().color(QPalette::Window), FForm.palette().color(QPalette::Button));
    // It does not keep the program running once the control panel has closed.
    EXPECT_FALSE(FForm.testAttribute(Qt::WA_QuitOnClose));
}

TEST_F(PlotWindowTest, TakesItsDesignedPlaceAndOuterSizeAndTheChartFillsIt)
{
    Settle();
    // frameGeometry() includes the title bar and borders, so the client area is smaller than 647
    // by 499 wherever the window system draws a frame.
    EXPECT_EQ(FForm.frameGeometry(), QRect(308, 116, 647, 499));
    // A child's geometry is in its parent's coordinates, so equality with rect() means the chart
    // covers the client area with no margin.
    EXPECT_EQ(FForm.Chart().geometry(), FForm.rect());
    EXPECT_GE(FForm.Chart().minimumHeight(), 100);
}

// Expected settings of one series. Series points to a member function, so the table can be built
// before any window exists and the test applies it to its own window. Size stands for both the
// horizontal and the vertical pointer size.
struct TSeriesCase {
    const char* Name;
    TPointSeries& (THSunPlotFormL::*Series)() const;
    int Index;
    TSeriesPointerStyle Style;
    int Size;
    TColor Brush, Pen;
    int PenWidth;
    bool Active;
};

// Joins the window fixture with the parameter, so each row is tested on a new window.
class PlotWindowSeries : public PlotWindowTest,
                         public ::testing::WithParamInterface<TSeriesCase> {};

TEST_P(PlotWindowSeries, AreTheChartsSeriesInOrderWithTheirSettings)
{
    const TSeriesCase& expected = GetParam();
    TPointSeries* series = &(FForm.*expected.Series)();
    // Fatal on purpose: with another count, the index used next might not exist.
    ASSERT_EQ(FForm.Chart().SeriesCount(), 3);
    // Compares addresses, not contents: the accessor and the chart's index must lead to the same
    // object, which also pins the order of the series.
    EXPECT_EQ(&FForm.Chart().Series(expected.Index), series);
    EXPECT_EQ(series->Pointer.Style, expected.Style);
    EXPECT_EQ(series->Pointer.HorizSize, expected.Size);
    EXPECT_EQ(series->Pointer.VertSize, expected.Size);
    EXPECT_EQ(series->Pointer.BrushColor, expected.Brush);
    EXPECT_EQ(series->Pointer.PenColor, expected.Pen);
    EXPECT_EQ(series->Pointer.PenWidth, expected.PenWidth);
    EXPECT_TRUE(series->Pointer.InflateMargins);
    EXPECT_EQ(series->Active(), expected.Active);
    // Only the x values are declared sorted; the y values have no order of their own.
    EXPECT_EQ(series->XValues().Order(), TValueListOrder::loAscending);
    EXPECT_EQ(series->YValues().Order(), TValueListOrder::loNone);
}

// The last argument names each case after its row, giving endings such as "/psrSun" in place of
// "/1". gtest requires these names to be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Series, PlotWindowSeries,
    ::testing::Values(TSeriesCase{"psrAVK", &THSunPlotFormL::AntennaTrack, 0,
                                  TSeriesPointerStyle::psRectangle, 2, ChartColors::Blue,
                                  ChartColors::Navy, 1, true},
                      TSeriesCase{"psrSun", &THSunPlotFormL::SunTrack, 1,
                                  TSeriesPointerStyle::psRectangle, 1, ChartColors::Red,
                                  TColor{255, 128, 64}, 1, true},
                      TSeriesCase{"psrAVKCross", &THSunPlotFormL::CrossMarker, 2,
                                  TSeriesPointerStyle::psDiagCross, 4, ChartColors::Red,
                                  ChartColors::Red, 2, false}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(PlotWindowTest, StartsWithTheCrossMarkerPointAndEmptyTracks)
{
    EXPECT_EQ(FForm.AntennaTrack().Count(), 0);
    EXPECT_EQ(FForm.SunTrack().Count(), 0);
    // Fatal, since the two lines below read element 0.
    ASSERT_EQ(FForm.CrossMarker().Count(), 1);
    // The point lies at the middle of both designed axis ranges: (90 + 270) / 2 = 180 and (0 + 90)
    // / 2 = 45.
    EXPECT_EQ(FForm.CrossMarker().XValues()[0], 180);
    EXPECT_EQ(FForm.CrossMarker().YValues()[0], 45);
}

TEST_F(PlotWindowTest, AxesHaveTheirDesignedRangesTitlesAndColours)
{
    const TChartAxis& bottom = FForm.Chart().BottomAxis();
    EXPECT_EQ(bottom.Title.Caption, "Азимут, °");
    EXPECT_EQ(bottom.Minimum(), 90);
    EXPECT_EQ(bottom.Maximum(), 270);
    // Fails if one of the three flags is set; automatic scaling would let the data move the fixed
    // limits.
    EXPECT_FALSE(bottom.Automatic() || bottom.AutomaticMinimum() || bottom.AutomaticMaximum());
    EXPECT_EQ(bottom.Increment(), 0.000694444444444444);
    EXPECT_EQ(bottom.Look.AxisPen.Width, 1);
    EXPECT_FALSE(bottom.Inverted());
    EXPECT_FALSE(bottom.Logarithmic());

    const TChartAxis& left = FForm.Chart().LeftAxis();
    EXPECT_EQ(left.Title.Caption, "Угол места, °");
    EXPECT_EQ(left.Look.TitleColor, ChartColors::Navy);
    EXPECT_EQ(left.Minimum(), 0);
    EXPECT_EQ(left.Maximum(), 90);
    EXPECT_FALSE(left.Automatic() || left.AutomaticMinimum() || left.AutomaticMaximum());
    EXPECT_EQ(left.Increment(), 0);
    EXPECT_EQ(left.Look.AxisPen.Color, ChartColors::Blue);
    EXPECT_EQ(left.Look.AxisPen.Width, 2);
    EXPECT_EQ(left.Look.TicksColor, ChartColors::Blue);
    EXPECT_EQ(left.Look.MinorTicksColor, ChartColors::Blue);
    EXPECT_EQ(left.Look.GridColor, ChartColors::Blue);
    EXPECT_EQ(left.Look.LabelsColor, ChartColors::Navy);

    EXPECT_FALSE(FForm.Chart().TopAxis().Visible());
    EXPECT_FALSE(FForm.Chart().RightAxis().Visible());
}

TEST_F(PlotWindowTest, TheChartIsFlatWithAGradientAndNoLegendAndTheCrossIsNeverDrawn)
{
    Settle();
    TChart& chart = FForm.Chart();
    // Draws with the settled size, so the axes' pixel positions used further down are up to date.
    chart.replot();
    // No legend and no entry in one: the series are drawn as their points alone.
    EXPECT_FALSE(chart.legend->visible());
    EXPECT_EQ(chart.legend->itemCount(), 0);
    const QImage image = chart.toPixmap().toImage();
    // Red rises from about 128 at the left edge to about 223 at the right, so the gradient runs
    // across the window. The tolerance of 2 allows for rounding in the colour steps.
    EXPECT_NEAR(image.pixelColor(0, 1).red(), 128, 2);
    EXPECT_NEAR(image.pixelColor(image.width() - 1, 1).red(), 223, 2);
    // Turns the marker's axis values into pixels; they are rounded because the conversion gives
    // fractions.
    const QPoint cross(qRound(chart.xAxis->coordToPixel(180)),
                       qRound(chart.yAxis->coordToPixel(45)));
    // Samples the centre and two points on the lower diagonals, y growing downwards. A drawn cross
    // of size 4 in pure red would reach them, but its series is inactive.
    for (QPoint arm : {QPoint(0, 0), QPoint(3, 3), QPoint(-3, 3)})
        EXPECT_NE(image.pixelColor(cross + arm), QColor(Qt::red));
}

TEST_F(PlotWindowTest, ClosingOnlyHidesTheWindowWithAllItsPoints)
{
    FForm.AntennaTrack().AddXY(170, 40);
    FForm.SunTrack().AddXY(171, 41);
    // close() returns false because the window refuses the close event, yet the next check finds
    // it hidden.
    EXPECT_FALSE(FForm.close());
    EXPECT_FALSE(FForm.isVisible());
    EXPECT_EQ(FForm.AntennaTrack().Count(), 1);
    EXPECT_EQ(FForm.SunTrack().Count(), 1);
    FForm.show();
    EXPECT_TRUE(FForm.isVisible());
    // The point added before closing is still there after the window is shown again, so hiding did
    // not rebuild the series.
    EXPECT_EQ(FForm.AntennaTrack().XValues()[0], 170);
}

}  // namespace
