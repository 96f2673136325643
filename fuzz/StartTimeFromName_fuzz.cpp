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
#include <cmath>
#include <cstdint>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "panel/CoordFile.h"
#include "platform/DateTime.h"
#include "text/TextUtil.h"

namespace {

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
