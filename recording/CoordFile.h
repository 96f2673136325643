// SPDX-License-Identifier: GPL-3.0-or-later
// Coordinate files: the start time carried by a file's name, the records, and the antenna
// and Sun tracks that the window program plots and varn-track prints.
#pragma once

#include <cstddef>
#include <exception>
#include <string>
#include <vector>

#include "ephemeris/AngleUnits.h"
#include "ephemeris/SunPos.h"
#include "platform/DateTime.h"
#include "platform/FloatCheck.h"
#include "platform/TextFile.h"

namespace CoordFile {

// The local clock time at which the run started, from the file's name without directory and
// extension: "20050612-1030" (digits form) or "12.6.2005-10.30" (dotted form), to the
// minute. 0 when the name carries none.
TDateTime StartTimeFromName(const std::string& fileName);

// ParseStartText: a start written as the station's names write it in digits, "YYYYMMDD-HHMM",
// the whole of `text`.
//   Given:    text   e.g. "20050612-1030"
//   Returned: local  the local clock time, TDateTime; untouched when false
// Returns false for any other text or for a date or time that does not exist.
bool ParseStartText(const std::string& text, TDateTime& local);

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

// The longest line that RecordText writes.
inline constexpr std::size_t kMaxRecordText = 128;

// RecordText: a record as the station's recorder writes its line: the seconds since the start
// in their shortest round-trip form, the unused number with 4 decimals, the azimuth and the
// elevation in radians with 9 decimals (0.0002 arcseconds, below anything a model resolves),
// separated by one blank, ended by CR LF. Writes at `at`, which has room for kMaxRecordText
// characters, and returns the end. The numbers must be finite and below 1e15 in magnitude.
char* RecordText(char* at, const TCoordRecord& record);

// One record's points as the chart shows them, degrees. A southern station plots azimuths
// above 180 minus 360.
struct TTrackPoint {
    double Seconds;
    double AntennaAz, AntennaEl;
    bool HasSun;  // a start time is known; SunAz and SunEl are 0 otherwise
    double SunAz, SunEl;
};

// An azimuth in radians as the chart's azimuth in degrees.
double PlotAzimuth(double azimuth, bool southern);

// Whether the chart plots the station's azimuths as a southern station's: south of the equator.
inline bool IsSouthern(const SunPos::TStation& station)
{
    return station.Latitude < 0;
}

// The instant of universal time of a record: `startTime` is local clock time, `zone` local
// minus universal hours.
TDateTime RecordInstant(const TCoordRecord& record, TDateTime startTime, int zone);

// The points of one record with the Sun's place at its instant, radians, when `hasSun`. A
// point beyond the double range throws EMathError: it would be no point at all.
TTrackPoint TrackPointWithSun(const TCoordRecord& record, bool hasSun, double sunAzimuth,
                              double sunElevation, bool southern);

// The points of one record at `station`. The Sun is computed only for a start time above 0.
// Throws EMathError as TrackPointWithSun.
TTrackPoint TrackPoint(const TCoordRecord& record, const SunPos::TStation& station,
                       TDateTime startTime, int zone);

// Records read and handed over at once: the Sun's places of a block are computed together.
struct TRecordBlock {
    static constexpr std::size_t kSize = 1024;
    std::vector<TCoordRecord> Records = std::vector<TCoordRecord>(kSize);
    std::vector<TDateTime> Instants = std::vector<TDateTime>(kSize);
    std::vector<double> SunAzimuths = std::vector<double>(kSize);
    std::vector<double> SunElevations = std::vector<double>(kSize);
};

// Fills block.SunAzimuths and block.SunElevations for its first `count` records at `station`
// (SunAzElMany).
void ComputeSun(TRecordBlock& block, std::size_t count, const SunPos::TStation& station,
                TDateTime startTime, int zone);

// Reads the next records of `file` into `block`, at most TRecordBlock::kSize; returns how many.
// An error of reading is kept in `readError`, with the records before it in the block; fewer
// than kSize records without one: the data have ended.
std::size_t ReadBlock(TTextFile& file, TRecordBlock& block, std::exception_ptr& readError);

// Hands the points of the first `count` records of `block` to `onPoint(const TTrackPoint&)` in
// order, their Sun at `station` computed first when `startTime` is above 0. Throws EMathError
// as TrackPointWithSun, after the points before it.
template <class Handler>
void HandOverBlock(TRecordBlock& block, std::size_t count, const SunPos::TStation& station,
                   TDateTime startTime, int zone, Handler&& onPoint)
{
    const bool hasSun = startTime > 0;
    const bool southern = IsSouthern(station);
    if (hasSun)
        ComputeSun(block, count, station, startTime, zone);
    for (std::size_t i = 0; i < count; ++i)
        onPoint(TrackPointWithSun(block.Records[i], hasSun, block.SunAzimuths[i],
                                  block.SunElevations[i], southern));
}

// Reads the coordinate file at `path` to its end and hands each record's points at `station` to
// `onPoint(const TTrackPoint&)` in file order; returns the number of records. The records are
// read in blocks, and the points of a block handed over before an error of reading that block
// is raised, so that an error (EInOutError, EMathError) leaves after the records before it
// were handed over, as one record at a time would; the file is closed on every path. The
// Sun is computed block by block from the start of the file: varn-track's chunks keep to the
// same blocks, so that both get the same bits.
template <class Handler>
std::size_t ReadTrack(const std::string& path, const SunPos::TStation& station, TDateTime startTime,
                      int zone, Handler&& onPoint)
{
    TTextFile file(path);
    std::size_t records = 0;
    TRecordBlock block;
    for (;;) {
        std::exception_ptr readError;
        const std::size_t count = ReadBlock(file, block, readError);
        HandOverBlock(block, count, station, startTime, zone, [&](const TTrackPoint& point) {
            onPoint(point);
            ++records;
        });
        if (readError)
            std::rethrow_exception(readError);
        if (count < TRecordBlock::kSize)
            return records;
    }
}

}  // namespace CoordFile
