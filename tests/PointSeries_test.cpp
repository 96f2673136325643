// SPDX-License-Identifier: GPL-3.0-or-later
// The point series model: X order with arrival order among equal X, Y kept with its X, the
// extremes, and what a change reports.
#include "chart/PointSeries.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace {

using TPoints = std::vector<std::pair<double, double>>;

TPoints StoredPoints(const TPointSeries& series)
{
    TPoints points;
    for (int i = 0; i < series.Count(); ++i)
        points.emplace_back(series.XValues()[i], series.YValues()[i]);
    return points;
}

// What the series must hold: the points in X order, equal X in arrival order.
TPoints Expected(TPoints added)
{
    std::stable_sort(added.begin(), added.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    return added;
}

TEST(PointSeries, EqualAzimuthsKeepTheirArrivalOrderAndTheirElevations)
{
    TPointSeries series;
    series.AddXY(200, 1);
    series.AddXY(100, 2);
    series.AddXY(150, 3);
    series.AddXY(150, 4);
    EXPECT_EQ(StoredPoints(series), (TPoints{{100, 2}, {150, 3}, {150, 4}, {200, 1}}));
}

// Each Y is the point's arrival index, so any mix-up of pairs or of equal-X order shows.
// Reads between additions merge waiting points in several batches.
struct TOrderCase {
    const char* Name;
    int Count;
    int ReadEvery;  // 0: read only at the end
    std::vector<double> (*MakeX)(int count);
};

std::vector<double> Ascending(int count)
{
    std::vector<double> xs(count);
    std::iota(xs.begin(), xs.end(), 0.0);
    return xs;
}

std::vector<double> Descending(int count)
{
    std::vector<double> xs = Ascending(count);
    std::reverse(xs.begin(), xs.end());
    return xs;
}

std::vector<double> DescendingInPairs(int count)
{
    std::vector<double> xs(count);
    for (int i = 0; i < count; ++i)
        xs[i] = (count - i) / 2;
    return xs;
}

std::vector<double> FewDistinct(int count)
{
    std::mt19937 random(7);
    std::vector<double> xs(count);
    for (double& x : xs)
        x = static_cast<double>(random() % 5);
    return xs;
}

std::vector<double> Cloud(int count)
{
    std::mt19937 random(11);
    std::uniform_real_distribution<double> azimuth(90, 270);
    std::vector<double> xs(count);
    for (double& x : xs)
        x = std::round(azimuth(random) * 4) / 4;  // many equal azimuths
    return xs;
}

// Days of a recording: each day's azimuths rise from 60 to 300 with the antenna's jitter, in
// steps of a hundredth so that some repeat.
std::vector<double> Days(int count)
{
    std::mt19937 random(13);
    std::normal_distribution<double> jitter(0, 0.5);
    const int perDay = count / 4;
    std::vector<double> xs(count);
    for (int i = 0; i < count; ++i)
        xs[i] = std::round((60 + 240.0 * (i % perDay) / perDay + jitter(random)) * 100) / 100;
    return xs;
}

// Days of a track without jitter, every day's azimuths the same: rising runs with equal X
// across them.
template <int kDays>
std::vector<double> DaysWithoutJitter(int count)
{
    const int perDay = count / kDays;
    std::vector<double> xs(count);
    for (int i = 0; i < count; ++i)
        xs[i] = 60 + 240.0 * (i % perDay) / perDay;
    return xs;
}

// A cloud with infinities, both zeros and huge values among it.
std::vector<double> CloudWithExtremes(int count)
{
    std::vector<double> xs = Cloud(count);
    const double extremes[] = {std::numeric_limits<double>::infinity(),
                               -std::numeric_limits<double>::infinity(),
                               0.0,
                               -0.0,
                               1e300,
                               -1e300};
    for (int i = 0; i < count; i += 17)
        xs[i] = extremes[(i / 17) % 6];
    return xs;
}

class PointSeriesOrder : public ::testing::TestWithParam<TOrderCase> {};

TEST_P(PointSeriesOrder, HoldsThePointsInXOrderWithTheTieRule)
{
    const TOrderCase& order = GetParam();
    const std::vector<double> xs = order.MakeX(order.Count);
    TPointSeries series;
    TPoints added;
    for (int i = 0; i < order.Count; ++i) {
        series.AddXY(xs[i], i);
        added.emplace_back(xs[i], i);
        if (order.ReadEvery > 0 && i % order.ReadEvery == 0) {
            ASSERT_EQ(series.Count(), i + 1);
            ASSERT_EQ(StoredPoints(series), Expected(added)) << "after point " << i;
        }
    }
    EXPECT_EQ(series.Count(), order.Count);
    EXPECT_EQ(StoredPoints(series), Expected(added));
}

INSTANTIATE_TEST_SUITE_P(
    Orders, PointSeriesOrder,
    ::testing::Values(TOrderCase{"Ascending", 1000, 0, Ascending},
                      TOrderCase{"Descending", 1000, 0, Descending},
                      TOrderCase{"DescendingReadOften", 300, 7, Descending},
                      TOrderCase{"DescendingInPairs", 1000, 0, DescendingInPairs},
                      TOrderCase{"FewDistinct", 2000, 0, FewDistinct},
                      TOrderCase{"FewDistinctReadOften", 500, 13, FewDistinct},
                      TOrderCase{"CloudReadOften", 3000, 101, Cloud},
                      TOrderCase{"Days", 200000, 0, Days},
                      TOrderCase{"ThreeDaysWithoutJitter", 30000, 0, DaysWithoutJitter<3>},
                      TOrderCase{"ThreeDaysReadOften", 3000, 97, DaysWithoutJitter<3>},
                      TOrderCase{"SeventeenDaysWithoutJitter", 34000, 0, DaysWithoutJitter<17>},
                      TOrderCase{"CloudWithExtremes", 50000, 0, CloudWithExtremes}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(PointSeries, SortedArraysPairEachYWithItsX)
{
    TPointSeries series;
    for (double x : {5.0, 3.0, 4.0, 1.0, 2.0})
        series.AddXY(x, 10 * x);
    const double* xs = series.SortedX();
    const double* ys = series.SortedY();
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(xs[i], i + 1);
        EXPECT_EQ(ys[i], 10 * (i + 1));
    }
}

TEST(PointSeries, ExtremesAreZeroWhenEmptyAndCurrentAfterEveryChange)
{
    TPointSeries series;
    auto extremes = [&] {
        return std::vector<double>{series.XValues().MinValue(), series.XValues().MaxValue(),
                                   series.YValues().MinValue(), series.YValues().MaxValue()};
    };
    EXPECT_EQ(extremes(), (std::vector<double>{0, 0, 0, 0}));
    series.AddXY(150, 20);
    EXPECT_EQ(extremes(), (std::vector<double>{150, 150, 20, 20}));
    series.AddXY(210, 40);
    series.AddXY(120, 30);
    EXPECT_EQ(extremes(), (std::vector<double>{120, 210, 20, 40}));
    series.Clear();
    EXPECT_EQ(series.Count(), 0);
    EXPECT_EQ(extremes(), (std::vector<double>{0, 0, 0, 0}));
    // A negative first point after clearing is not hidden by the 0 of the empty series.
    series.AddXY(-30, -5);
    EXPECT_EQ(extremes(), (std::vector<double>{-30, -30, -5, -5}));
}

TEST(PointSeries, NotANumberGoesLastAndCountsForNoExtreme)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    TPointSeries series;
    series.AddXY(200, 1);
    series.AddXY(nan, 2);
    series.AddXY(100, nan);
    series.AddXY(nan, 3);
    series.AddXY(150, 4);
    ASSERT_EQ(series.Count(), 5);
    EXPECT_EQ(series.XValues()[0], 100);
    EXPECT_EQ(series.XValues()[1], 150);
    EXPECT_EQ(series.XValues()[2], 200);
    EXPECT_TRUE(std::isnan(series.XValues()[3]));
    EXPECT_TRUE(std::isnan(series.XValues()[4]));
    EXPECT_EQ(series.YValues()[3], 2);  // arrival order among them
    EXPECT_EQ(series.YValues()[4], 3);
    EXPECT_TRUE(std::isnan(series.YValues()[0]));
    EXPECT_EQ(series.XValues().MinValue(), 100);
    EXPECT_EQ(series.XValues().MaxValue(), 200);
    EXPECT_EQ(series.YValues().MinValue(), 1);
    EXPECT_EQ(series.YValues().MaxValue(), 4);
}

TEST(PointSeries, EveryChangeOfPointsOrActivityIsReported)
{
    TPointSeries series;
    int changes = 0;
    series.OnChange = [&] { ++changes; };
    series.AddXY(1, 1);
    series.AddXY(0, 1);
    EXPECT_EQ(changes, 2);
    series.Clear();
    EXPECT_EQ(changes, 3);
    series.SetActive(false);
    EXPECT_EQ(changes, 4);
    EXPECT_FALSE(series.Active());
}

}  // namespace
