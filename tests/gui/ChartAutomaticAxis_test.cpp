// SPDX-License-Identifier: GPL-3.0-or-later
// The chart's automatic axes: their range comes from the active series of the chart at the
// next repaint, and a logarithmic scale is checked against the range the series give now.
#include <string>

#include <gtest/gtest.h>

#include "chart/view/Chart.h"
#include "tests/ChartErrors.h"

namespace {

TEST(ChartAxis, AutomaticRangeComesFromTheActiveSeriesAtTheNextRepaint)
{
    TChart chart;
    TPointSeries* antenna = chart.AddSeries("antenna");
    TPointSeries* hidden = chart.AddSeries("hidden");
    antenna->AddXY(150, 20);
    antenna->AddXY(210, 35);
    hidden->AddXY(0, -10);
    hidden->SetActive(false);
    chart.BottomAxis().SetMinMax(90, 270);
    chart.BottomAxis().SetAutomatic(true);
    chart.LeftAxis().SetAutomatic(true);
    // Until the repaint the axis reads the range it had.
    EXPECT_EQ(chart.BottomAxis().Minimum(), 90);
    chart.UpdateFromModel();
    EXPECT_EQ(chart.BottomAxis().Minimum(), 150);
    EXPECT_EQ(chart.BottomAxis().Maximum(), 210);
    EXPECT_EQ(chart.LeftAxis().Minimum(), 20);
    EXPECT_EQ(chart.LeftAxis().Maximum(), 35);
    EXPECT_TRUE(chart.BottomAxis().Automatic());
}

TEST(ChartAxis, AutomaticAxisWithoutPointsKeepsItsRange)
{
    TChart chart;
    TPointSeries* series = chart.AddSeries("empty");
    chart.LeftAxis().SetMinMax(10, 80);
    chart.LeftAxis().SetAutomatic(true);
    chart.UpdateFromModel();
    EXPECT_EQ(chart.LeftAxis().Minimum(), 10);
    EXPECT_EQ(chart.LeftAxis().Maximum(), 80);
    series->AddXY(100, 45);
    series->AddXY(110, 50);
    chart.UpdateFromModel();
    series->Clear();
    chart.UpdateFromModel();
    EXPECT_EQ(chart.LeftAxis().Minimum(), 45);
    EXPECT_EQ(chart.LeftAxis().Maximum(), 50);
}

TEST(ChartAxis, LogarithmicOnAnAutomaticAxisChecksTheRangeTheSeriesGiveNow)
{
    TChart chart;
    TPointSeries* series = chart.AddSeries("track");
    series->AddXY(-30, 10);
    series->AddXY(40, 20);
    TChartAxis& bottom = chart.BottomAxis();
    bottom.SetMinMax(90, 270);
    bottom.SetAutomatic(true);  // no repaint yet: Minimum still reads 90
    EXPECT_EQ(ChartErrorOf([&] { bottom.SetLogarithmic(true); }), kLogarithmicRefused);
    EXPECT_FALSE(bottom.Logarithmic());
    // And the other way round: a negative range from before, positive points now.
    TChartAxis& left = chart.LeftAxis();
    left.SetMinMax(-90, 90);
    left.SetAutomatic(true);
    EXPECT_EQ(ChartErrorOf([&] { left.SetLogarithmic(true); }), "");
    EXPECT_TRUE(left.Logarithmic());
}

}  // namespace
