// SPDX-License-Identifier: GPL-3.0-or-later
// Dates and times as the program holds them, and the local clock.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// Days since 1899-12-30 00:00; the integral part designates the day, the fraction is the
// time of day. Local clock times and universal times are both held this way.
using TDateTime = double;

// Gregorian calendar, years 1..9999. Leap years: divisible by 4, centuries only by 400.
bool IsLeapYear(int year);
int DaysInMonth(int year, int month);  // 0 for a month outside 1..12

// The date's day number at 00:00; false (and `value` untouched) for an invalid date.
bool TryEncodeDate(int year, int month, int day, TDateTime& value);
// The fraction of a day for a time of day; false for hour > 23, minute or second > 59,
// millisecond > 999 or any negative field.
bool TryEncodeTime(int hour, int minute, int second, int millisecond, TDateTime& value);

// The calendar date of the day that the integral part of `value` designates.
void DecodeDate(TDateTime value, uint16_t& year, uint16_t& month, uint16_t& day);
// The time of day of `value`, to the millisecond (rounded), from its fraction's magnitude.
void DecodeTime(TDateTime value, uint16_t& hour, uint16_t& minute, uint16_t& second,
                uint16_t& millisecond);

// "hh:nn:ss" with `separator` between the fields, the time of day of `value`.
std::string FormatTimeOfDay(TDateTime value, char separator = ':');

// The local clock: the current local date and time, with milliseconds.
TDateTime Now();

// Tests replace the clock; an empty function restores the system clock.
using TClock = std::function<TDateTime()>;
void SetClockForTesting(TClock clock);

// The computer's local time minus universal time at this moment, in seconds (east
// positive): the time zone that the local clock keeps, summer time included.
int32_t UtcOffsetSeconds();
// Tests replace the computer's offset; an empty function restores the system's.
using TUtcOffset = std::function<int32_t()>;
void SetUtcOffsetForTesting(TUtcOffset offset);
