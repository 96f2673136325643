// Coordinate files: the start time carried by a file's name, the records, and the antenna
// and Sun tracks that the window program plots and varn-track prints.
#pragma once

#include <cstddef>
#include <numbers>
#include <string>

#include "ephemeris/SunPos.h"
#include "platform/DateTime.h"
#include "platform/FloatCheck.h"
#include "platform/TextFile.h"

namespace CoordFile {

// The local clock time at which the run started, from the file's name without directory and
// extension: "20050612-1030" (digits form) or "12.6.2005-10.30" (dotted form), to the
// minute. 0 when the name carries none.
TDateTime StartTimeFromName(const std::string& fileName);

// One record of a coordinate file.
struct TCoordRecord {
    double Seconds = 0;    // time since the start of the run, s
    double Unused = 0;     // read and dropped
    double Azimuth = 0;    // antenna azimuth, rad
    double Elevation = 0;  // antenna elevation, rad
};

// Reads the next record: four numbers, then the rest of their line. False when the data have
// ended before it; numbers missing at the end read 0. Throws EInOutError for a bad number.
inline bool ReadRecord(TTextFile& file, TCoordRecord& record)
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

// One record's points as the chart shows them, degrees. A southern station plots azimuths
// above 180 minus 360.
struct TTrackPoint {
    double Seconds;
    double AntennaAz, AntennaEl;
    bool HasSun;  // a start time is known; SunAz and SunEl are 0 otherwise
    double SunAz, SunEl;
};

constexpr double kRadToDeg = 180.0 / std::numbers::pi;

// An azimuth in radians as the chart's azimuth in degrees.
inline double PlotAzimuth(double azimuth, bool southern)
{
    const double degrees = azimuth * kRadToDeg;
    return southern && degrees > 180.0 ? degrees - 360.0 : degrees;
}

// The points of one record. `startTime` is local clock time, `zone` local minus universal
// hours; the Sun is computed only for a start time above 0. Uses SunPos's station. A point
// beyond the double range throws EMathError: it would be no point at all.
inline TTrackPoint TrackPoint(const TCoordRecord& record, TDateTime startTime, int zone,
                              bool southern)
{
    TTrackPoint point{record.Seconds,
                      PlotAzimuth(record.Azimuth, southern),
                      record.Elevation * kRadToDeg,
                      false,
                      0.0,
                      0.0};
    if (startTime > 0) {
        const TDateTime instant = startTime + record.Seconds / 86400.0 - zone / 24.0;
        double azimuth, elevation;
        SunPos::SunAzEl(instant, azimuth, elevation);
        point.HasSun = true;
        point.SunAz = PlotAzimuth(azimuth, southern);
        point.SunEl = elevation * kRadToDeg;
        ThrowIfNotFinite(point.SunAz);
        ThrowIfNotFinite(point.SunEl);
    }
    ThrowIfNotFinite(point.AntennaAz);
    ThrowIfNotFinite(point.AntennaEl);
    return point;
}

// Reads the coordinate file at `path` to its end and hands each record's points to
// `onPoint(const TTrackPoint&)` in file order; returns the number of records. An error
// (EInOutError, EMathError) leaves after the records before it were handed over; the file is closed on
// every path.
template <class Handler>
std::size_t ReadTrack(const std::string& path, TDateTime startTime, int zone, Handler&& onPoint)
{
    TTextFile file(path);
    const bool southern = SunPos::StationLat < 0;
    std::size_t records = 0;
    TCoordRecord record;
    while (ReadRecord(file, record)) {
        onPoint(TrackPoint(record, startTime, zone, southern));
        ++records;
    }
    return records;
}

}  // namespace CoordFile
