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
bool ReadRecord(TTextFile& file, TCoordRecord& record);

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
double PlotAzimuth(double azimuth, bool southern);

// The points of one record. `startTime` is local clock time, `zone` local minus universal
// hours; the Sun is computed only for a start time above 0. Uses SunPos's station. A point
// beyond the double range throws EMathError: it would be no point at all.
TTrackPoint TrackPoint(const TCoordRecord& record, TDateTime startTime, int zone, bool southern);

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
