// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/DateTime.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace {

using namespace std::chrono;

// 1899-12-30, day 0 of TDateTime, counted in days from the Unix epoch.
constexpr int kEpochOffsetDays = -25569;
constexpr double kMillisecondsPerDay = 86400000.0;

// An empty function, the initial state, means that the system clock is in use.
TClock& ClockOverride()
{
    static TClock clock;
    return clock;
}

TDateTime SystemNow()
{
    const auto now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    // Taken from the same reading as the seconds, so a second that ends between two readings
    // cannot pair the wrong parts.
    const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
#if defined(_WIN32)
    localtime_s(&local, &seconds);
#else
    localtime_r(&seconds, &local);
#endif
    // Both start at zero because the encoders leave their output untouched when they refuse a
    // field.
    TDateTime date = 0, time = 0;
    TryEncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, date);
    // A leap second reads as the last second of its minute.
    TryEncodeTime(local.tm_hour, local.tm_min, local.tm_sec > 59 ? 59 : local.tm_sec,
                  static_cast<int>(ms), time);
    return date + time;
}

TUtcOffset& UtcOffsetOverride()
{
    static TUtcOffset offset;
    return offset;
}

// Seconds from 1970-01-01 00:00 to the calendar time `t` read as universal time.
int64_t SecondsOfCalendar(const std::tm& t)
{
    const auto date =
        sys_days(year_month_day(year(t.tm_year + 1900), month(static_cast<unsigned>(t.tm_mon + 1)),
                                day(static_cast<unsigned>(t.tm_mday))));
    // The day count is widened before multiplying: 24856 days already exceed a 32-bit number of
    // seconds.
    return int64_t(date.time_since_epoch().count()) * 86400 + t.tm_hour * 3600 + t.tm_min * 60 +
           t.tm_sec;
}

// The local calendar time less the universal one of the same instant.
int32_t SystemUtcOffsetSeconds()
{
    // Both calendar times are broken down from this one instant. The dates count too: 01:00 on the
    // 2nd local against 22:00 on the 1st universal gives 3 hours, or 10800.
    const std::time_t now = std::time(nullptr);
    std::tm local{}, universal{};
#if defined(_WIN32)
    localtime_s(&local, &now);
    gmtime_s(&universal, &now);
#else
    localtime_r(&now, &local);
    gmtime_r(&now, &universal);
#endif
    return static_cast<int32_t>(SecondsOfCalendar(local) - SecondsOfCalendar(universal));
}

}  // namespace

bool IsLeapYear(int year)
{
    // So 2000 is a leap year and 1900 is not.
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int DaysInMonth(int year, int month)
{
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // This also guards the table index below.
    if (month < 1 || month > 12)
        return 0;
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

bool TryEncodeDate(int year, int month, int day, TDateTime& value)
{
    // A month outside 1..12 is refused here as well, since DaysInMonth then returns 0 and no day
    // from 1 up fits.
    if (year < 1 || year > 9999 || day < 1 || day > DaysInMonth(year, month))
        return false;
    const year_month_day date{std::chrono::year{year}, std::chrono::month{unsigned(month)},
                              std::chrono::day{unsigned(day)}};
    // The offset is negative, so subtracting it adds: 1970-01-01 is 0 days from the Unix epoch and
    // becomes 25569.
    value = sys_days{date}.time_since_epoch().count() - kEpochOffsetDays;
    return true;
}

bool TryEncodeTime(int hour, int minute, int second, int millisecond, TDateTime& value)
{
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 ||
        millisecond < 0 || millisecond > 999)
        return false;
    // The result stays below 1, so adding it to a date never reaches the next day's number; 18:00
    // gives 0.75.
    value = (((hour * 60.0 + minute) * 60.0 + second) * 1000.0 + millisecond) / kMillisecondsPerDay;
    return true;
}

void DecodeDate(TDateTime value, uint16_t& year, uint16_t& month, uint16_t& day)
{
    // Truncation goes towards zero, so -1.25 designates day -1, 1899-12-29, and not day -2. The
    // limits below are 0001-01-01 and 9999-12-31; the negated test also turns away a value that is
    // not a number, before the cast to int.
    const double whole = std::trunc(value);
    // Outside the calendar's range there is no date to speak of.
    if (!(whole >= -693593.0 && whole <= 2958465.0)) {
        year = month = day = 0;
        return;
    }
    const sys_days days{std::chrono::days{static_cast<int>(whole) + kEpochOffsetDays}};
    const year_month_day date{days};
    year = static_cast<uint16_t>(static_cast<int>(date.year()));
    month = static_cast<uint16_t>(static_cast<unsigned>(date.month()));
    day = static_cast<uint16_t>(static_cast<unsigned>(date.day()));
}

void DecodeTime(TDateTime value, uint16_t& hour, uint16_t& minute, uint16_t& second,
                uint16_t& millisecond)
{
    // The magnitude is used because the time runs forward even before day 0: -1.25 is 06:00 on day
    // -1.
    const double fraction = std::fabs(value - std::trunc(value));
    // A fraction of a day is seldom exact in binary; truncating could show a time one millisecond
    // early.
    long long ms = std::llround(fraction * kMillisecondsPerDay);
    if (!(ms >= 0))
        ms = 0;  // not a number
    if (ms >= 86400000)
        ms = 86400000 - 1;  // rounding up to the next day stays in this one
    // For example, 45296789 ms splits into 12, 34, 56 and 789.
    hour = static_cast<uint16_t>(ms / 3600000);
    minute = static_cast<uint16_t>(ms / 60000 % 60);
    second = static_cast<uint16_t>(ms / 1000 % 60);
    millisecond = static_cast<uint16_t>(ms % 1000);
}

std::string FormatTimeOfDay(TDateTime value, char separator)
{
    uint16_t hour, minute, second, millisecond;
    DecodeTime(value, hour, minute, second, millisecond);
    char text[32];
    // Milliseconds are dropped here, not rounded: 12:34:56.789 gives "12:34:56".
    std::snprintf(text, sizeof text, "%02u%c%02u%c%02u", unsigned(hour), separator,
                  unsigned(minute), separator, unsigned(second));
    return text;
}

TDateTime Now()
{
    const TClock& clock = ClockOverride();
    // The override is looked up on every call, so a change takes effect at once.
    return clock ? clock() : SystemNow();
}

void SetClockForTesting(TClock clock)
{
    ClockOverride() = std::move(clock);
}

int32_t UtcOffsetSeconds()
{
    const TUtcOffset& offset = UtcOffsetOverride();
    return offset ? offset() : SystemUtcOffsetSeconds();
}

void SetUtcOffsetForTesting(TUtcOffset offset)
{
    UtcOffsetOverride() = std::move(offset);
}
