// SPDX-License-Identifier: GPL-3.0-or-later
// The axis model: range, automatic scaling, the refusals of a logarithmic scale and of a
// negative increment, and the label step and form.
#include "chart/ChartAxis.h"

#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "chart/AxisTicks.h"
#include "tests/ChartErrors.h"

namespace {

// A range as handed to SetMinMax and as the axis must then hold it. The two differ where the ends
// come reversed or lie too close together.
struct TMinMaxCase {
    double Minimum, Maximum;
    double ExpectedMinimum, ExpectedMaximum;
};

class ChartAxisSetMinMax : public ::testing::TestWithParam<TMinMaxCase> {};

TEST_P(ChartAxisSetMinMax, ShowsTheRangeAndLeavesAutomaticScaling)
{
    const TMinMaxCase& range = GetParam();
    TChartAxis axis;
    // Automatic scaling goes on first, so the three flag checks below pass only if SetMinMax
    // itself clears the flags, whatever state a new axis starts in.
    axis.SetAutomatic(true);
    axis.SetMinMax(range.Minimum, range.Maximum);
    // The comparison is exact, without tolerance: a widened maximum has to be the very double that
    // minimum + 1e-10 gives.
    EXPECT_EQ(axis.Minimum(), range.ExpectedMinimum);
    EXPECT_EQ(axis.Maximum(), range.ExpectedMaximum);
    EXPECT_FALSE(axis.Automatic());
    EXPECT_FALSE(axis.AutomaticMinimum());
    EXPECT_FALSE(axis.AutomaticMaximum());
}

// Reversed ends are swapped (270, 90 becomes 90, 270). A span under 1e-10 is widened by moving the
// maximum alone: 5 to 5 and a span of 1e-12 both end 1e-10 above the minimum, while a span of
// 2e-10 is kept.
INSTANTIATE_TEST_SUITE_P(Ranges, ChartAxisSetMinMax,
                         ::testing::Values(TMinMaxCase{90, 270, 90, 270},
                                           TMinMaxCase{270, 90, 90, 270},
                                           TMinMaxCase{-90, 90, -90, 90},
                                           TMinMaxCase{5, 5, 5, 5 + 1e-10},
                                           TMinMaxCase{1, 1 + 1e-12, 1, 1 + 1e-10},
                                           TMinMaxCase{10, 10 + 2e-10, 10, 10 + 2e-10}));

TEST(ChartAxis, AutomaticSetsTheAutomaticMinimumAndMaximumToo)
{
    TChartAxis axis;
    axis.SetAutomatic(true);
    EXPECT_TRUE(axis.Automatic());
    EXPECT_TRUE(axis.AutomaticMinimum());
    EXPECT_TRUE(axis.AutomaticMaximum());
}

struct TLogarithmicCase {
    double Minimum, Maximum;
    bool Refused;
};

class ChartAxisLogarithmic : public ::testing::TestWithParam<TLogarithmicCase> {};

TEST_P(ChartAxisLogarithmic, IsRefusedOverAValueBelowZeroAndTheFlagStays)
{
    const TLogarithmicCase& range = GetParam();
    TChartAxis axis;
    axis.SetMinMax(range.Minimum, range.Maximum);
    // ChartErrorOf gives "" when nothing is thrown, so one comparison covers refusal and
    // acceptance, wording included. An exception other than EChartError passes through it and
    // fails the test.
    EXPECT_EQ(ChartErrorOf([&] { axis.SetLogarithmic(true); }),
              range.Refused ? kLogarithmicRefused : "");
    EXPECT_EQ(axis.Logarithmic(), !range.Refused);
    // The minimum is neither clamped to zero nor otherwise adjusted to make a logarithmic scale
    // possible.
    EXPECT_EQ(axis.Minimum(), range.Minimum);
    // Switching it off always succeeds.
    axis.SetMinMax(-90, 90);
    // The range now starts at -90, which would refuse switching on. In the accepted cases the flag
    // is still set here, so they test a real change from on to off.
    EXPECT_EQ(ChartErrorOf([&] { axis.SetLogarithmic(false); }), "");
    EXPECT_FALSE(axis.Logarithmic());
}

// The limit is zero itself, with no tolerance: a minimum of -1e-9 is refused and 0 is accepted,
// even though zero has no logarithm.
INSTANTIATE_TEST_SUITE_P(Ranges, ChartAxisLogarithmic,
                         ::testing::Values(TLogarithmicCase{-90, 90, true},
                                           TLogarithmicCase{-3, -1, true},
                                           TLogarithmicCase{-1e-9, 10, true},
                                           TLogarithmicCase{0, 90, false},
                                           TLogarithmicCase{10, 80, false}));

TEST(ChartAxis, NegativeIncrementIsRefusedAndZeroAccepted)
{
    TChartAxis axis;
    // A value other than zero is set first, so that an increment kept after the refusal can be
    // told from one reset to zero.
    axis.SetIncrement(0.5);
    EXPECT_EQ(ChartErrorOf([&] { axis.SetIncrement(-1); }), "Axis increment must be >= 0");
    EXPECT_EQ(axis.Increment(), 0.5);
    EXPECT_EQ(ChartErrorOf([&] { axis.SetIncrement(0); }), "");
    EXPECT_EQ(axis.Increment(), 0);
}

TEST(ChartAxis, EveryChangeOfASettingIsReported)
{
    TChartAxis axis;
    int changes = 0;
    axis.OnChange = [&] { ++changes; };
    // A range without negative values comes first, because SetLogarithmic(true) further down would
    // throw over a negative one. The call counts as one change although it sets both ends.
    axis.SetMinMax(1, 2);
    axis.SetAutomatic(true);
    axis.SetInverted(true);
    axis.SetLogarithmic(true);
    axis.SetIncrement(1);
    EXPECT_EQ(changes, 5);
    // A refused setting changes nothing and reports nothing.
    EXPECT_NE(ChartErrorOf([&] { axis.SetIncrement(-1); }), "");
    EXPECT_EQ(changes, 5);
}

struct TLabelCase {
    double Value;
    const char* Text;
};

class AxisLabelForm : public ::testing::TestWithParam<TLabelCase> {};

TEST_P(AxisLabelForm, WritesGroupedIntegerDigitsAndUpToThreeDecimals)
{
    EXPECT_EQ(AxisTicks::FormatAxisLabel(GetParam().Value), GetParam().Text);
}

// Rounding to three decimals comes before grouping and before the sign: 999.9996 gains a digit and
// its comma as "1,000", and -0.0004 becomes "0", not "-0". Trailing zeros are dropped.
INSTANTIATE_TEST_SUITE_P(
    Values, AxisLabelForm,
    ::testing::Values(TLabelCase{0, "0"}, TLabelCase{90, "90"}, TLabelCase{0.5, "0.5"},
                      TLabelCase{1234.5, "1,234.5"}, TLabelCase{-1234.5678, "-1,234.568"},
                      TLabelCase{1234567.125, "1,234,567.125"}, TLabelCase{100000, "100,000"},
                      TLabelCase{999.9996, "1,000"}, TLabelCase{0.0004, "0"},
                      TLabelCase{-0.0004, "0"}, TLabelCase{-45, "-45"},
                      TLabelCase{9.99999999999999, "10"}, TLabelCase{0.125, "0.125"}));

TEST(AxisLabelStep, KeepsAnIncrementThatFits)
{
    // An increment fits when it is at least the room needed, equality included, and it need not be
    // a round number.
    EXPECT_EQ(AxisTicks::LabelStep(7, 3), 7);
    EXPECT_EQ(AxisTicks::LabelStep(10, 10), 10);
}

// The labels of a range: the step that the increment and the labels' room give, and the
// labels at its multiples.
struct TLabelRowCase {
    const char* Name;
    double Lower, Upper;
    double Increment;    // as the axis holds it; 0: none
    double MinimumStep;  // the room the labels need, in axis units
    const char* Labels;
    // GoogleTest finds this overload through the argument's type and prints the case's name in
    // messages; without it the struct would appear as raw bytes.
    friend void PrintTo(const TLabelRowCase& row, std::ostream* out) { *out << row.Name; }
};

class AxisLabelRow : public ::testing::TestWithParam<TLabelRowCase> {};

TEST_P(AxisLabelRow, ReadsEvenlyAndKeepsAnIncrementThatFits)
{
    const TLabelRowCase& row = GetParam();
    const double step = AxisTicks::LabelStep(row.Increment, row.MinimumStep);
    std::string labels;
    // Joining the labels into one string lets a single comparison catch a missing, extra or
    // misformatted label. Ticks are multiples of the step, not offsets from the lower end: 90 to
    // 130 by 7 starts at 91 = 13 * 7.
    for (double value : AxisTicks::TickValues(row.Lower, row.Upper, step))
        labels += (labels.empty() ? "" : " ") + AxisTicks::FormatAxisLabel(value);
    EXPECT_EQ(labels, row.Labels);
}

constexpr double kDesignedIncrement = 0.000694444444444444;  // just under 1/1440

INSTANTIATE_TEST_SUITE_P(
    Ranges, AxisLabelRow,
    ::testing::Values(
        // The designed increment, far too small: widened to an even step.
        TLabelRowCase{"DesignedIncrementOnTheDefaultRange", 90, 270, kDesignedIncrement, 8.2,
                      "90 100 110 120 130 140 150 160 170 180 190 200 210 220 230 240 250 260 "
                      "270"},
        TLabelRowCase{"DesignedIncrementOnAZoomedRange", 258.066, 258.072, kDesignedIncrement,
                      0.0009, "258.066 258.067 258.068 258.069 258.07 258.071 258.072"},
        TLabelRowCase{"DesignedIncrementOnARangeUnderADegree", 315.66, 315.7, kDesignedIncrement,
                      0.008, "315.66 315.67 315.68 315.69 315.7"},
        TLabelRowCase{"DesignedIncrementWidenedToTwos", 258.06, 258.072, kDesignedIncrement, 0.0015,
                      "258.06 258.062 258.064 258.066 258.068 258.07 258.072"},
        // An automatic range without an increment.
        TLabelRowCase{"NoIncrementUnderADegree", 315.671, 315.69, 0, 0.004,
                      "315.675 315.68 315.685 315.69"},
        // Never finer than the labels' three decimals.
        TLabelRowCase{"NoIncrementOnATinyRange", 0, 0.003, 0, 1e-7, "0 0.001 0.002 0.003"},
        TLabelRowCase{"AnIncrementFinerThanTheLabels", 0, 0.003, 0.0001, 1e-5,
                      "0 0.001 0.002 0.003"},
        // An entered increment that fits is used as entered, even an uneven one.
        TLabelRowCase{"AnEnteredIncrementThatFits", 0, 90, 15, 8, "0 15 30 45 60 75 90"},
        TLabelRowCase{"AnUnevenEnteredIncrementThatFits", 90, 130, 7, 5, "91 98 105 112 119 126"},
        // An entered increment that does not fit gives way to an even step.
        TLabelRowCase{"AnEnteredIncrementTooSmall", 90, 150, 7, 12, "100 120 140"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(AxisLabelStep, WithoutIncrementTakesTheRoundStepThatFits)
{
    // The step is the smallest of 1, 2 or 5 times a power of ten that is not below the room: for
    // 11, 10 is too small and 20 is next; for 0.03, 0.02 is too small and 0.05 is next.
    EXPECT_EQ(AxisTicks::LabelStep(0, 4.4), 5);
    EXPECT_EQ(AxisTicks::LabelStep(0, 11), 20);
    EXPECT_EQ(AxisTicks::LabelStep(0, 0.03), 0.05);
    // Finer than the labels can tell apart: one thousandth.
    EXPECT_EQ(AxisTicks::LabelStep(0, 1e-7), 0.001);
}

TEST(AxisTickValues, LabelTheEndsOfARangeDespiteAnInexactStep)
{
    // Nine such steps fall just short of 90, so a strict test against the lower end would lose the
    // first label. Multiples 9 to 27 make the 19 ticks expected.
    const double step = 14400 * 0.000694444444444444;  // a hair below 10
    const std::vector<double> ticks = AxisTicks::TickValues(90, 270, step);
    ASSERT_EQ(ticks.size(), 19u);
    // The text is compared, not the number, since the tick may differ from 90 in its last digits
    // and the label's rounding absorbs that.
    EXPECT_EQ(AxisTicks::FormatAxisLabel(ticks.front()), "90");
    EXPECT_EQ(AxisTicks::FormatAxisLabel(ticks.back()), "270");
}

}  // namespace
