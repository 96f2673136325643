// SPDX-License-Identifier: GPL-3.0-or-later
// CoordFile::StartTimeFromName on any file name.
//
// Checked: the result is 0 (no start time) or a finite TDateTime within years 1..9999 that
// - decodes (DecodeDate, DecodeTime) to a valid Gregorian date with hour 0..23, minute 0..59,
//   second 0 and millisecond 0, and
// - is the sum of a date and a time of day, as the name's fields give it: with day = floor(t)
//   that day decodes to a valid date that encodes back to the day, and t - day is a time of
//   day of whole minutes that encodes back to the same fraction (before 1899-12-30 the sum
//   is below 0 and its fraction counts up from the day before, so DecodeTime alone does not
//   give the name's time there).
// A name whose part without directory and extension holds no "-" gives 0.
//
// And the result is that of a reference model of the naming rules written plainly here: the
// name taken apart by its own search, the five fields converted by its own reading of
// integers, the date checked and counted by its own calendar; equal to within a millisecond.
#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "platform/DateTime.h"
#include "recording/CoordFile.h"
#include "text/TextUtil.h"

namespace {

// ---- The model ------------------------------------------------------------------------------

// Characters `first` to `last` of `s`, counted from 1, clipped to what is there.
std::string Part(const std::string& s, long first, long last)
{
    std::string part;
    for (long i = first; i <= last; ++i)
        if (i >= 1 && i <= long(s.size()))
            part += s[std::size_t(i - 1)];
    return part;
}

// Position of the first (or last) `c` in `s`, from 1; 0 when there is none.
long FirstPos(char c, const std::string& s)
{
    for (std::size_t i = 0; i < s.size(); ++i)
        if (s[i] == c)
            return long(i) + 1;
    return 0;
}
long LastPos(char c, const std::string& s)
{
    for (std::size_t i = s.size(); i > 0; --i)
        if (s[i - 1] == c)
            return long(i);
    return 0;
}

// A field: blanks, then a signed decimal number in the 32-bit range, or "$", "x", "X", "0x"
// or "0X" and one to eight hexadecimal digits as a 32-bit pattern; it must lie in 0..65535.
bool ModelField(const std::string& text, long& value)
{
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    const std::string rest = text.substr(i);
    std::size_t digitsFrom = std::string::npos;
    if (rest.starts_with("0x") || rest.starts_with("0X"))
        digitsFrom = 2;
    else if (!rest.empty() && (rest[0] == '$' || rest[0] == 'x' || rest[0] == 'X'))
        digitsFrom = 1;
    if (digitsFrom != std::string::npos) {
        const std::string digits = rest.substr(digitsFrom);
        if (digits.empty() || digits.size() > 8)
            return false;
        uint32_t pattern = 0;
        for (const char c : digits) {
            const char* const hex = "0123456789abcdef";
            const char* at = std::strchr(hex, std::tolower(static_cast<unsigned char>(c)));
            if (c == 0 || at == nullptr)
                return false;
            pattern = pattern * 16 + uint32_t(at - hex);
        }
        value = long(int32_t(pattern));
        return value >= 0 && value <= 65535;
    }
    std::size_t k = 0;
    bool negative = false;
    if (k < rest.size() && (rest[k] == '+' || rest[k] == '-'))
        negative = rest[k++] == '-';
    if (k == rest.size())
        return false;
    long long number = 0;
    for (; k < rest.size(); ++k) {
        if (rest[k] < '0' || rest[k] > '9')
            return false;
        number = std::min(number * 10 + (rest[k] - '0'), 1LL << 40);
    }
    if (negative)
        number = -number;
    if (number < INT32_MIN || number > INT32_MAX)
        return false;
    value = long(number);
    return value >= 0 && value <= 65535;
}

bool IsLeapYear(long year)
{
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

// Days from 1899-12-30 to the date, counted day by year and month.
long DayNumber(long year, long month, long day)
{
    static const int kLengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    long days = 0;  // from 0001-01-01
    for (long y = 1; y < year; ++y)
        days += IsLeapYear(y) ? 366 : 365;
    for (long m = 1; m < month; ++m)
        days += kLengths[m - 1] + (m == 2 && IsLeapYear(year));
    days += day - 1;
    return days - 693593;  // 1899-12-30 is day 693593 from 0001-01-01
}

double ModelStart(const std::string& fileName)
{
    std::size_t nameStart = 0;
    for (std::size_t i = 0; i < fileName.size(); ++i)
        if (fileName[i] == '\\' || fileName[i] == ':' || fileName[i] == '/')
            nameStart = i + 1;
    std::string n = fileName.substr(nameStart);
    if (const long dot = LastPos('.', n); dot > 0)
        n = n.substr(0, std::size_t(dot - 1));

    const long dash = FirstPos('-', n);
    if (dash == 0)
        return 0;
    const std::string a = Part(n, 1, dash - 1), b = Part(n, dash + 1, long(n.size()));
    std::string fields[5];  // year, month, day, hour, minute
    if (FirstPos('.', n) == 0) {
        fields[0] = Part(n, 1, 4);
        fields[1] = Part(n, 5, 6);
        fields[2] = Part(n, 7, 8);
        fields[3] = Part(n, 10, 11);
        fields[4] = Part(n, 12, 13);
    } else {
        const long d = FirstPos('.', n), l = LastPos('.', a), t = FirstPos('.', b);
        fields[2] = Part(a, 1, d - 1);
        fields[1] = Part(a, d + 1, l - 1);
        fields[0] = Part(a, l + 1, long(a.size()));
        fields[3] = Part(b, 1, t - 1);
        fields[4] = Part(b, t + 1, long(b.size()));
    }
    long v[5];
    for (int i = 0; i < 5; ++i)
        if (!ModelField(fields[i], v[i]))
            return 0;
    const long year = v[0], month = v[1], day = v[2], hour = v[3], minute = v[4];
    static const int kLengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
        day > kLengths[month - 1] + (month == 2 && IsLeapYear(year)) || hour > 23 || minute > 59)
        return 0;
    return double(DayNumber(year, month, day)) + hour / 24.0 + minute / 1440.0;
}

// ---- The checks -----------------------------------------------------------------------------

bool IsValidDate(uint16_t year, uint16_t month, uint16_t day)
{
    return year >= 1 && year <= 9999 && day >= 1 && day <= DaysInMonth(year, month);
}

std::string Show(double v)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.17g", v);
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::string name(reinterpret_cast<const char*>(data), size);
    const TDateTime start = CoordFile::StartTimeFromName(name);
    const auto context = [&] { return "name " + Fuzz::Quoted(name) + ", start " + Show(start); };

    const double expected = ModelStart(name);
    FUZZ_CHECK((start == 0) == (expected == 0) && std::fabs(start - expected) < 1.0 / 86400000,
               context() + ", model " + Show(expected));

    if (TextUtil::FileNameNoExt(name).find('-') == std::string::npos)
        FUZZ_CHECK(start == 0, context() + ": no \"-\"");
    if (start == 0)
        return 0;

    // 0001-01-01 is day -693593, 9999-12-31 day 2958465.
    FUZZ_CHECK(std::isfinite(start) && start >= -693593.0 && start < 2958466.0, context());

    uint16_t year, month, day, hour, minute, second, millisecond;
    DecodeDate(start, year, month, day);
    DecodeTime(start, hour, minute, second, millisecond);
    FUZZ_CHECK(IsValidDate(year, month, day) && hour <= 23 && minute <= 59 && second == 0 &&
                   millisecond == 0,
               context() + ", decoded " + std::to_string(year) + "-" + std::to_string(month) + "-" +
                   std::to_string(day) + " " + std::to_string(hour) + ":" + std::to_string(minute) +
                   ":" + std::to_string(second) + "." + std::to_string(millisecond));

    const double dayNumber = std::floor(start);
    DecodeDate(dayNumber, year, month, day);
    DecodeTime(start - dayNumber, hour, minute, second, millisecond);
    TDateTime date = 0, time = 0;
    FUZZ_CHECK(IsValidDate(year, month, day) && TryEncodeDate(year, month, day, date) &&
                   date == dayNumber,
               context() + ": date part");
    FUZZ_CHECK(second == 0 && millisecond == 0 && TryEncodeTime(hour, minute, 0, 0, time) &&
                   date + time == start,
               context() + ": time part " + std::to_string(hour) + ":" + std::to_string(minute));
    return 0;
}
