// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/DateTime.h"

#include <array>
#include <cstdlib>
#include <ctime>
#include <string>
#include <utility>

#include <gtest/gtest.h>

namespace {

// Expected is the day count with 1899-12-30 as day 0, negative before it. The list of refused
// dates fills it with 0 and does not read it.
struct TDateCase {
    int Year, Month, Day;
    double Expected;
};

class EncodeDateTest : public ::testing::TestWithParam<TDateCase> {};

TEST_P(EncodeDateTest, EncodesAndDecodesTheDay)
{
    const TDateCase& c = GetParam();
    // No case expects -1, so a call that reports success without storing a date fails the
    // comparison below.
    TDateTime value = -1;
    ASSERT_TRUE(TryEncodeDate(c.Year, c.Month, c.Day, value));
    EXPECT_EQ(value, c.Expected);
    // The integral part designates the day; before 1899-12-30 the time of day counts
    // backwards from it.
    uint16_t year, month, day;
    // Day 2 is decoded from 2.75 and day -693593 from -693593.75. Rounding down would turn the
    // latter into -693594, the day before, so the fraction has to be cut off toward zero.
    DecodeDate(value >= 0 ? value + 0.75 : value - 0.75, year, month, day);
    EXPECT_EQ(year, c.Year);
    EXPECT_EQ(month, c.Month);
    EXPECT_EQ(day, c.Day);
}

// 1900-03-01 is day 61: 1900-01-01 is 2, plus 31 days of January and 28 of February, since 1900 is
// no leap year. Years 1 and 9999 are the ends of the range; 0 and 10000 are refused below.
INSTANTIATE_TEST_SUITE_P(Dates, EncodeDateTest,
                         ::testing::Values(TDateCase{1899, 12, 30, 0}, TDateCase{1900, 1, 1, 2},
                                           TDateCase{1900, 3, 1, 61}, TDateCase{2005, 6, 21, 38524},
                                           TDateCase{2005, 12, 21, 38707},
                                           TDateCase{2000, 2, 29, 36585},
                                           TDateCase{1, 1, 1, -693593},
                                           TDateCase{9999, 12, 31, 2958465}));

TEST(EncodeDateTest, RefusesInvalidDates)
{
    const TDateCase invalid[] = {{2005, 2, 29, 0}, {1900, 2, 29, 0}, {2005, 13, 1, 0},
                                 {2005, 0, 1, 0},  {2005, 4, 31, 0}, {0, 1, 1, 0},
                                 {10000, 1, 1, 0}, {2005, 1, 0, 0}};
    for (const TDateCase& c : invalid) {
        // A refused date must leave the output as it was, so 123 has to survive the call.
        TDateTime value = 123;
        EXPECT_FALSE(TryEncodeDate(c.Year, c.Month, c.Day, value))
            << c.Year << '-' << c.Month << '-' << c.Day;
        EXPECT_EQ(value, 123);
    }
    TDateTime value = 0;
    EXPECT_TRUE(TryEncodeDate(2000, 2, 29, value));
    EXPECT_TRUE(TryEncodeDate(2004, 2, 29, value));
}

TEST(EncodeTimeTest, FractionOfTheDay)
{
    TDateTime value = -1;
    ASSERT_TRUE(TryEncodeTime(9, 0, 0, 0, value));
    EXPECT_DOUBLE_EQ(value, 0.375);
    ASSERT_TRUE(TryEncodeTime(7, 22, 0, 0, value));
    EXPECT_DOUBLE_EQ(value, 442.0 / 1440.0);
    // Each refused call puts a single field just outside its range, so each limit is tested by
    // itself.
    EXPECT_FALSE(TryEncodeTime(24, 0, 0, 0, value));
    EXPECT_FALSE(TryEncodeTime(23, 60, 0, 0, value));
    EXPECT_FALSE(TryEncodeTime(23, 59, 60, 0, value));
    EXPECT_FALSE(TryEncodeTime(0, 0, 0, 1000, value));
    EXPECT_FALSE(TryEncodeTime(-1, 0, 0, 0, value));
}

TEST(DecodeTimeTest, RoundsToTheMillisecondWithinTheDay)
{
    uint16_t h, m, s, ms;
    DecodeTime(38524.375, h, m, s, ms);
    EXPECT_EQ((std::array{h, m, s, ms}), (std::array<uint16_t, 4>{9, 0, 0, 0}));
    // This fraction lies less than a microsecond short of 07:22, so cutting it to milliseconds
    // would give 07:21:59.999.
    DecodeTime(38355.30694444444, h, m, s, ms);
    EXPECT_EQ((std::array{h, m, s, ms}), (std::array<uint16_t, 4>{7, 22, 0, 0}));
    // Just before midnight stays on the same day.
    DecodeTime(1.0 - 1e-12, h, m, s, ms);
    // Plain rounding would reach 86400000 ms, which is hour 24; the result is held at the day's
    // last millisecond.
    EXPECT_EQ((std::array{h, m, s, ms}), (std::array<uint16_t, 4>{23, 59, 59, 999}));
}

TEST(FormatTimeOfDayTest, TwoDigitFieldsWithTheSeparator)
{
    TDateTime time = 0;
    ASSERT_TRUE(TryEncodeTime(15, 0, 0, 0, time));
    EXPECT_EQ(FormatTimeOfDay(38524 + time), "15:00:00");
    // The 999 ms are dropped, not rounded up: 9.999 s prints as 09.
    ASSERT_TRUE(TryEncodeTime(7, 5, 9, 999, time));
    EXPECT_EQ(FormatTimeOfDay(38524 + time, '.'), "07.05.09");
}

TEST(ClockTest, TestClockReplacesTheSystemClock)
{
    SetClockForTesting([] { return 38524.625; });
    EXPECT_EQ(Now(), 38524.625);
    // An empty function brings the system clock back; otherwise the fixed time would stay in force
    // for later tests in this process.
    SetClockForTesting({});
    // The system clock says some day after 2020.
    EXPECT_GT(Now(), 43831.0);
}

}  // namespace

namespace {

// Runs `check` with the process's time zone set to the POSIX zone `tz`, then restores it.
template <typename TCheck>
void WithZone(const char* tz, TCheck check)
{
    const char* old = std::getenv("TZ");
    // Copied before setenv, which may invalidate the pointer getenv returned; after that, old
    // serves just to tell unset from set.
    const std::string saved = old ? old : "";
    setenv("TZ", tz, 1);
    tzset();
    check();
    // A variable that was unset is removed again, because an empty TZ does not mean the same as
    // none.
    if (old)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

TEST(UtcOffsetTest, IsTheComputersZone)
{
    // POSIX zones without summer time: the sign is west positive there.
    const std::pair<const char*, int32_t> cases[] = {
        {"UTC0", 0},          {"MSK-3", 3 * 3600},    {"EST+5", -5 * 3600},  {"IST-5:30", 19800},
        {"NST+3:30", -12600}, {"LINT-14", 14 * 3600}, {"BIT+12", -12 * 3600}};
    // The init-captures copy the structured bindings, which a lambda cannot capture by plain
    // reference before C++20.
    for (const auto& [tz, seconds] : cases)
        WithZone(tz,
                 [&, tz = tz, seconds = seconds] { EXPECT_EQ(UtcOffsetSeconds(), seconds) << tz; });
}

TEST(UtcOffsetTest, TestOffsetReplacesTheComputers)
{
    SetUtcOffsetForTesting([] { return 7200; });
    // UTC0 alone would give 0, so 7200 can come only from the replacement.
    WithZone("UTC0", [] { EXPECT_EQ(UtcOffsetSeconds(), 7200); });
    SetUtcOffsetForTesting({});
    WithZone("UTC0", [] { EXPECT_EQ(UtcOffsetSeconds(), 0); });
}

}  // namespace
