// SPDX-License-Identifier: GPL-3.0-or-later
// The Earth's orientation from the IERS's daily file (finals2000A, the fixed-column format of
// finals2000A.all, .data and .daily that stations download): UT1-UTC and the pole's x, y at
// 0h UTC of each day, interpolated for any instant between two days.
//
// Columns read (1-based, as the file's ReadMe numbers them): 8-15 the MJD; 19-27 and 38-46
// bulletin A's pole x and y (arcseconds); 59-68 bulletin A's UT1-UTC (seconds); 135-144,
// 145-154 and 155-165 bulletin B's pole and UT1-UTC, taken in place of A's where the line has
// them. A line without UT1-UTC or the pole (the file's last lines carry the date alone) ends
// the days.
//
// Interpolation is linear in time between the two days around the instant, which keeps the
// tables' own accuracy (UT1-UTC changes by at most 3 ms a day, the pole by 0.003"): the error
// of the interpolation is some 0.02 ms and 0.0002". At a leap second UT1-UTC steps by one
// second between the two days; the step is taken off the difference that is interpolated and
// falls at 0h UTC of the second day, where the step in UTC itself falls.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/DateTime.h"
#include "sky/PreciseSun.h"

namespace EarthOrientation {

// One day of the file, at 0h UTC.
struct TDay {
    std::int32_t Mjd = 0;   // Modified Julian Date
    double Dut1 = 0;        // UT1-UTC, seconds
    double Xp = 0, Yp = 0;  // the pole's coordinates, arcseconds
};

// A file that cannot be read ("FILE:17: MJD '5775x.00' is not a number"), or an instant outside
// its days ("2017-02-01 14:00:00 UTC lies outside the Earth orientation file's days, 2016-12-16 to
// 2017-01-15").
class EEarthOrientationError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TTable {
public:
    // Given consecutive days (at least two). Throws EEarthOrientationError otherwise.
    explicit TTable(std::vector<TDay> days, std::string source = "the Earth orientation file");

    // Reads a finals2000A file. Throws EEarthOrientationError naming the file and the line for
    // a line that does not read, days that do not follow one another or fewer than two days;
    // EInOutError as coordinate files give it for a file that cannot be opened or read.
    static TTable Read(const std::string& path);

    // Given UTC (TDateTime: days since 1899-12-30), returns UT1-UTC (seconds) and the pole
    // (radians) interpolated between the days around it. An instant from 0h of the first day
    // to 0h of the last is inside. Throws EEarthOrientationError naming the instant outside.
    PreciseSun::TEarthOrientation At(TDateTime utc) const;

    const std::vector<TDay>& Days() const { return FDays; }

private:
    std::vector<TDay> FDays;
    std::string FSource;  // for the message of an instant outside
};

}  // namespace EarthOrientation
