// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording/CoordFile.h"

#include <charconv>
#include <cstdint>
#include <cstring>

#include "ephemeris/SunPos.h"
#include "platform/FloatCheck.h"
#include "platform/TextFile.h"
#include "text/TextUtil.h"

namespace CoordFile {

namespace {

// Characters `first` to `last` of `s`, counted from 1. A range that starts past the end is
// empty, one that runs past the end gives what is there, one of negative length is empty.
std::string Characters(const std::string& s, int first, int last)
{
    if (first < 1)
        first = 1;
    if (last > int(s.size()))
        last = int(s.size());
    if (first > last)
        return {};
    return s.substr(std::size_t(first - 1), std::size_t(last - first + 1));
}

// Position of the first `c` in `s`, from 1; 0 when there is none.
int FirstCharPos(char c, const std::string& s)
{
    const std::size_t found = s.find(c);
    return found == std::string::npos ? 0 : int(found) + 1;
}

// A field of the name: an integer from 0 to 65535.
bool TryField(const std::string& text, int& value)
{
    int32_t number = 0;
    if (!TextUtil::TryStrToInt(text, number) || number < 0 || number > 65535)
        return false;
    value = number;
    return true;
}

}  // namespace

void ComputeSun(const TCoordRecord* records, std::size_t count, TSunBlock& sun,
                const SunPos::TStation& station, TDateTime startTime, int zone)
{
    for (std::size_t i = 0; i < count; ++i)
        sun.Instants[i] = RecordInstant(records[i], startTime, zone);
    SunPos::SunAzElMany(station, sun.Instants.data(), count, sun.Azimuths.data(),
                        sun.Elevations.data());
}

void ReadPiece(TTextFile& file, std::vector<char>& bytes, bool& last, std::exception_ptr& readError)
{
    constexpr char kEndOfData = 26, kCarriageReturn = 13;
    bytes.clear();
    try {
        last = file.ReadBytes(bytes, kPieceBytes) < kPieceBytes;
        if (!last)
            file.ReadThroughLineEnd(bytes);
    } catch (...) {
        // The lines read whole stay: a number cut by the failure would read as another.
        readError = std::current_exception();
        last = false;
        const auto lineEnd = std::find(bytes.rbegin(), bytes.rend(), kCarriageReturn);
        bytes.erase(lineEnd.base(), bytes.end());
    }
    const void* end = bytes.empty() ? nullptr : std::memchr(bytes.data(), kEndOfData, bytes.size());
    if (end) {
        bytes.resize(std::size_t(static_cast<const char*>(end) - bytes.data()));
        last = true;
        readError = nullptr;  // the data ended before it
    }
}

namespace {

double& Number(TCoordRecord& record, std::size_t index)
{
    switch (index) {
    case 0: return record.Seconds;
    case 1: return record.Unused;
    case 2: return record.Azimuth;
    default: return record.Elevation;
    }
}

// Reads the rest of `open`'s numbers and the rest of its line; false when the data end first.
bool ReadRestOfRecord(TTextFile& text, TOpenRecord& open)
{
    for (; open.Numbers < 4; ++open.Numbers)
        if (!text.NextNumber(Number(open.Record, open.Numbers)))
            return false;
    text.SkipLine();
    return true;
}

}  // namespace

void ReadPieceRecords(const char* data, std::size_t size, bool last, TOpenRecord& open,
                      std::vector<TCoordRecord>& records)
{
    TTextFile text(data, size);
    for (;;) {
        if (!open.Open) {
            // A record starts wherever any character is left, a blank or a line end too.
            if (text.Eof())
                break;
            // The common case: the whole record lies ahead.
            TCoordRecord record;
            std::size_t numbers = 0;
            try {
                while (numbers < 4 && text.NextNumber(Number(record, numbers)))
                    ++numbers;
            } catch (...) {
                open = TOpenRecord{true, numbers, record};
                throw;
            }
            if (numbers == 4) {
                text.SkipLine();
                records.push_back(record);
                continue;
            }
            // The data ended within it: it stays open with the numbers it has.
            open = TOpenRecord{true, numbers, record};
            break;
        }
        if (!ReadRestOfRecord(text, open))
            break;
        records.push_back(open.Record);
        open = {};
    }
    if (last && open.Open) {
        records.push_back(open.Record);
        open = {};
    }
}

TDateTime StartTimeFromName(const std::string& fileName)
{
    const std::string name = TextUtil::FileNameNoExt(fileName);
    const int dash = FirstCharPos('-', name);
    if (dash == 0)
        return 0;
    const std::string datePart = Characters(name, 1, dash - 1);
    const std::string timePart = Characters(name, dash + 1, int(name.size()));

    std::string year, month, day, hour, minute;
    const int firstDot = FirstCharPos('.', name);
    if (firstDot == 0) {
        year = Characters(name, 1, 4);
        month = Characters(name, 5, 6);
        day = Characters(name, 7, 8);
        hour = Characters(name, 10, 11);
        minute = Characters(name, 12, 13);
    } else {
        // The first point of the whole name marks the day's end within the date part; when it
        // lies after the "-", the date part has no point and the month comes out empty.
        const int lastDateDot = TextUtil::LastCharPos('.', datePart);
        day = Characters(datePart, 1, firstDot - 1);
        month = Characters(datePart, firstDot + 1, lastDateDot - 1);
        year = Characters(datePart, lastDateDot + 1, int(datePart.size()));
        const int timeDot = FirstCharPos('.', timePart);
        hour = Characters(timePart, 1, timeDot - 1);
        minute = Characters(timePart, timeDot + 1, int(timePart.size()));
    }

    int y, mo, d, h, mi;
    if (!TryField(year, y) || !TryField(month, mo) || !TryField(day, d) || !TryField(hour, h) ||
        !TryField(minute, mi))
        return 0;
    TDateTime date = 0, time = 0;
    if (!TryEncodeDate(y, mo, d, date) || !TryEncodeTime(h, mi, 0, 0, time))
        return 0;
    return date + time;
}

bool ParseStartText(const std::string& text, TDateTime& local)
{
    int year, month, day, hour, minute;
    const auto field = [&](std::size_t at, std::size_t length, int& value) {
        const char* begin = text.data() + at;
        const auto [next, error] = std::from_chars(begin, begin + length, value);
        return error == std::errc() && next == begin + length;
    };
    if (text.size() != 13 || text[8] != '-' || !field(0, 4, year) || !field(4, 2, month) ||
        !field(6, 2, day) || !field(9, 2, hour) || !field(11, 2, minute))
        return false;
    TDateTime date = 0, time = 0;
    if (!TryEncodeDate(year, month, day, date) || !TryEncodeTime(hour, minute, 0, 0, time))
        return false;
    local = date + time;
    return true;
}

char* RecordText(char* at, const TCoordRecord& record)
{
    char* const end = at + kMaxRecordText;
    at = std::to_chars(at, end, record.Seconds).ptr;
    *at++ = ' ';
    at = std::to_chars(at, end, record.Unused, std::chars_format::fixed, 4).ptr;
    *at++ = ' ';
    at = std::to_chars(at, end, record.Azimuth, std::chars_format::fixed, 9).ptr;
    *at++ = ' ';
    at = std::to_chars(at, end, record.Elevation, std::chars_format::fixed, 9).ptr;
    *at++ = '\r';
    *at++ = '\n';
    return at;
}

bool ReadRecord(TTextFile& file, TCoordRecord& record)
{
    if (file.Eof())
        return false;
    record.Seconds = file.ReadNumber();
    record.Unused = file.ReadNumber();
    record.Azimuth = file.ReadNumber();
    record.Elevation = file.ReadNumber();
    file.SkipLine();
    return true;
}

double PlotAzimuth(double azimuth, bool southern)
{
    const double degrees = azimuth * AngleUnits::kDegreesPerRadian;
    return southern && degrees > 180.0 ? degrees - 360.0 : degrees;
}

TDateTime RecordInstant(const TCoordRecord& record, TDateTime startTime, int zone)
{
    return startTime + record.Seconds / 86400.0 - zone / 24.0;
}

TTrackPoint TrackPointWithSun(const TCoordRecord& record, bool hasSun, double sunAzimuth,
                              double sunElevation, bool southern)
{
    TTrackPoint point{record.Seconds,
                      PlotAzimuth(record.Azimuth, southern),
                      record.Elevation * AngleUnits::kDegreesPerRadian,
                      false,
                      0.0,
                      0.0};
    if (hasSun) {
        point.HasSun = true;
        point.SunAz = PlotAzimuth(sunAzimuth, southern);
        point.SunEl = sunElevation * AngleUnits::kDegreesPerRadian;
        ThrowIfNotFinite(point.SunAz);
        ThrowIfNotFinite(point.SunEl);
    }
    ThrowIfNotFinite(point.AntennaAz);
    ThrowIfNotFinite(point.AntennaEl);
    return point;
}

TTrackPoint TrackPoint(const TCoordRecord& record, const SunPos::TStation& station,
                       TDateTime startTime, int zone)
{
    double azimuth = 0, elevation = 0;
    const bool hasSun = startTime > 0;
    if (hasSun)
        SunPos::SunAzEl(station, RecordInstant(record, startTime, zone), azimuth, elevation);
    return TrackPointWithSun(record, hasSun, azimuth, elevation, IsSouthern(station));
}

}  // namespace CoordFile
