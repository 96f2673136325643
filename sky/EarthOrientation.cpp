// SPDX-License-Identifier: GPL-3.0-or-later
#include "sky/EarthOrientation.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string_view>

#include <erfam.h>

#include "platform/LineFile.h"

namespace EarthOrientation {

namespace {

// TDateTime 0 (1899-12-30 00:00) as a Modified Julian Date.
constexpr double kMjdOfTDateTimeZero = 15018;
// The file's lines are 185 or 187 bytes; anything far longer is not such a file.
constexpr std::size_t kMaxLineLength = 1024;

// A fixed-column field, 1-based inclusive columns as the file's ReadMe gives them; the part
// of it that the line holds, without blanks.
std::string_view Columns(std::string_view line, std::size_t first, std::size_t last)
{
    if (line.size() < first)
        return {};
    std::string_view field = line.substr(first - 1, last - first + 1);
    while (!field.empty() && field.front() == ' ')
        field.remove_prefix(1);
    while (!field.empty() && field.back() == ' ')
        field.remove_suffix(1);
    return field;
}

bool ParseNumber(std::string_view text, double& value)
{
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    const char* const end = text.data() + text.size();
    const auto [next, error] = std::from_chars(text.data(), end, value);
    return !text.empty() && error == std::errc() && next == end && std::isfinite(value);
}

// "2016-12-31" for an MJD, or "2016-12-31 14:00" for an instant.
std::string DateText(TDateTime value, bool withTime)
{
    uint16_t year, month, day;
    DecodeDate(value, year, month, day);
    char text[32];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u", unsigned(year), unsigned(month),
                  unsigned(day));
    std::string date = text;
    if (withTime)
        date += " " + FormatTimeOfDay(value) + " UTC";
    return date;
}

std::string MjdText(std::int32_t mjd)
{
    return DateText(mjd - kMjdOfTDateTimeZero, false);
}

}  // namespace

TTable::TTable(std::vector<TDay> days, std::string source)
    : FDays(std::move(days)),
      FSource(std::move(source))
{
    if (FDays.size() < 2)
        throw EEarthOrientationError(FSource + ": fewer than two days of Earth orientation");
    for (std::size_t i = 1; i < FDays.size(); ++i)
        if (FDays[i].Mjd != FDays[i - 1].Mjd + 1)
            throw EEarthOrientationError(FSource + ": day " + MjdText(FDays[i].Mjd) +
                                         " does not follow " + MjdText(FDays[i - 1].Mjd));
}

TTable TTable::Read(const std::string& path)
{
    TLineFile file(path, kMaxLineLength);
    std::vector<TDay> days;
    const auto fail = [&](const std::string& text) {
        throw EEarthOrientationError(path + ":" + std::to_string(file.LineNumber()) + ": " + text);
    };
    // Reads the field of columns first..last as a number; false when the line has none there.
    const auto number = [&](std::string_view line, std::size_t first, std::size_t last,
                            const char* name, double& value) {
        const std::string_view field = Columns(line, first, last);
        if (field.empty())
            return false;
        if (!ParseNumber(field, value))
            fail(std::string(name) + " '" + std::string(field) + "' is not a number");
        return true;
    };
    std::string_view line;
    bool ended = false;  // a line without values was read: no day may follow
    for (;;) {
        try {
            if (!file.Next(line))
                break;
        } catch (const ELineTooLong& e) {
            throw EEarthOrientationError(path + ":" + std::to_string(file.LineNumber() + 1) + ": " +
                                         e.what() + ": not a finals2000A file");
        }
        if (Columns(line, 1, line.size()).empty())
            continue;
        double mjd = 0;
        const std::string_view mjdField = Columns(line, 8, 15);
        if (!ParseNumber(mjdField, mjd) || mjd != std::floor(mjd) || mjd < 0 || mjd > 1e6)
            fail("no MJD in columns 8-15 ('" + std::string(mjdField) +
                 "'): not a finals2000A file");
        TDay day;
        day.Mjd = std::int32_t(mjd);
        // The predictions end with lines of the date alone (or without the pole): the days end.
        const bool hasDut1 = number(line, 59, 68, "UT1-UTC", day.Dut1);
        const bool hasPole =
            number(line, 19, 27, "pole x", day.Xp) && number(line, 38, 46, "pole y", day.Yp);
        if (!hasDut1 || !hasPole) {
            ended = true;
            continue;
        }
        if (ended)
            fail("a day of values after days without");
        // Bulletin B where the line has it.
        double xp, yp, dut1;
        if (number(line, 155, 165, "UT1-UTC (B)", dut1)) {
            if (!number(line, 135, 144, "pole x (B)", xp) ||
                !number(line, 145, 154, "pole y (B)", yp))
                fail("bulletin B's UT1-UTC without its pole");
            day.Dut1 = dut1;
            day.Xp = xp;
            day.Yp = yp;
        }
        if (std::fabs(day.Dut1) > 1 || std::fabs(day.Xp) > 2 || std::fabs(day.Yp) > 2)
            fail("UT1-UTC or the pole beyond any value the Earth takes");
        if (!days.empty() && day.Mjd != days.back().Mjd + 1)
            fail("day " + MjdText(day.Mjd) + " does not follow " + MjdText(days.back().Mjd));
        days.push_back(day);
    }
    if (days.size() < 2)
        throw EEarthOrientationError(path + ": fewer than two days of Earth orientation");
    return TTable(std::move(days), path);
}

PreciseSun::TEarthOrientation TTable::At(TDateTime utc) const
{
    const double mjd = utc + kMjdOfTDateTimeZero;
    const double first = FDays.front().Mjd, last = FDays.back().Mjd;
    if (!(mjd >= first && mjd <= last))
        throw EEarthOrientationError(
            (std::isfinite(utc) && utc >= 0 ? DateText(utc, true) : std::string("the instant")) +
            " lies outside " + FSource + "'s days, " + MjdText(FDays.front().Mjd) + " to " +
            MjdText(FDays.back().Mjd));
    // The day at or before the instant, and the fraction of the day after it.
    std::size_t i = std::size_t(std::floor(mjd) - first);
    if (i + 1 == FDays.size())
        --i;  // 0h of the last day: the end of the last interval
    const TDay &day = FDays[i], &next = FDays[i + 1];
    const double fraction = mjd - double(day.Mjd);
    double step = next.Dut1 - day.Dut1;
    step -= std::round(step);  // a leap second's step falls at 0h of the next day
    constexpr double kRadiansPerArcsec = ERFA_DAS2R;
    PreciseSun::TEarthOrientation orientation;
    orientation.Dut1 = fraction >= 1 ? next.Dut1 : day.Dut1 + fraction * step;
    orientation.Xp = (day.Xp + fraction * (next.Xp - day.Xp)) * kRadiansPerArcsec;
    orientation.Yp = (day.Yp + fraction * (next.Yp - day.Yp)) * kRadiansPerArcsec;
    return orientation;
}

}  // namespace EarthOrientation
