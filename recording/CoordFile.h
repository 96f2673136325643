// SPDX-License-Identifier: GPL-3.0-or-later
// Coordinate files: the start time carried by a file's name, the records, and the antenna
// and Sun tracks that the window program plots and varn-track prints.
#pragma once

#include <algorithm>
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

// The Sun of records computed together (SunAzElMany), kSunBlock at a time from the first record
// of each piece of the file.
inline constexpr std::size_t kSunBlock = 1024;
struct TSunBlock {
    std::vector<TDateTime> Instants = std::vector<TDateTime>(kSunBlock);
    std::vector<double> Azimuths = std::vector<double>(kSunBlock);
    std::vector<double> Elevations = std::vector<double>(kSunBlock);
};

// Fills sun.Azimuths and sun.Elevations for the `count` records at `records`, at most
// kSunBlock, at `station` (SunAzElMany).
void ComputeSun(const TCoordRecord* records, std::size_t count, TSunBlock& sun,
                const SunPos::TStation& station, TDateTime startTime, int zone);

// Hands the points of the `count` records at `records` to `onPoint(const TTrackPoint&)` in
// order, their Sun at `station` computed kSunBlock at a time into `sun` when `startTime` is
// above 0. Throws EMathError as TrackPointWithSun, after the points before it.
template <class Handler>
void HandOverRecords(const TCoordRecord* records, std::size_t count, TSunBlock& sun,
                     const SunPos::TStation& station, TDateTime startTime, int zone,
                     Handler&& onPoint)
{
    const bool hasSun = startTime > 0;
    const bool southern = IsSouthern(station);
    for (std::size_t first = 0; first < count; first += kSunBlock) {
        const std::size_t n = std::min(kSunBlock, count - first);
        if (hasSun)
            ComputeSun(records + first, n, sun, station, startTime, zone);
        for (std::size_t i = 0; i < n; ++i)
            onPoint(TrackPointWithSun(records[first + i], hasSun, sun.Azimuths[i],
                                      sun.Elevations[i], southern));
    }
}

// A file is read in pieces: its characters cut at the first line end after kPieceBytes, so that
// each piece can be parsed apart from the others (varn-track parses them side by side) by the
// rules of one reader from the start of the file. Where the pieces fall depends on the file
// alone.
inline constexpr std::size_t kPieceBytes = std::size_t(256) * 1024;

// Reads the next piece of `file` into `bytes`, replacing what it held: kPieceBytes characters
// and on through the next line end, cut before the first character 26; `last` is set when the
// data end within it (the piece may then be empty). An error of reading (EInOutError as
// TTextFile gives it) is kept in `readError`, with the piece's whole lines before it in `bytes`.
void ReadPiece(TTextFile& file, std::vector<char>& bytes, bool& last,
               std::exception_ptr& readError);

// A record whose numbers run on past the end of its piece, as far as they were read.
struct TOpenRecord {
    bool Open = false;
    std::size_t Numbers = 0;  // of its four
    TCoordRecord Record;
};

// Appends the records of the piece of `size` characters at `data` to `records`, `open` the
// record that the piece before left open; on return `open` is the record that this piece leaves
// open, except with `last`, where the data end and its missing numbers read 0. A bad number
// throws EInOutError after the records before it are appended.
void ReadPieceRecords(const char* data, std::size_t size, bool last, TOpenRecord& open,
                      std::vector<TCoordRecord>& records);

// Reads the coordinate file at `path` to its end and hands each record's points at `station` to
// `onPoint(const TTrackPoint&)` in file order; returns the number of records. The records are
// read piece by piece, and the points of a piece handed over before an error of reading it is
// raised, so that an error (EInOutError, EMathError) leaves after the records before it were
// handed over, as one record at a time would; the file is closed on every path. The Sun is
// computed in blocks from the start of each piece: varn-track's threads keep to the same
// pieces and blocks, so that both get the same bits.
template <class Handler>
std::size_t ReadTrack(const std::string& path, const SunPos::TStation& station, TDateTime startTime,
                      int zone, Handler&& onPoint)
{
    TTextFile file(path);
    std::size_t count = 0;
    std::vector<char> bytes;
    std::vector<TCoordRecord> records;
    TOpenRecord open;
    TSunBlock sun;
    for (bool last = false; !last;) {
        std::exception_ptr readError, error;
        ReadPiece(file, bytes, last, readError);
        records.clear();
        try {
            ReadPieceRecords(bytes.data(), bytes.size(), last, open, records);
        } catch (...) {
            error = std::current_exception();
        }
        HandOverRecords(records.data(), records.size(), sun, station, startTime, zone,
                        [&](const TTrackPoint& point) {
                            onPoint(point);
                            ++count;
                        });
        if (error || readError)
            std::rethrow_exception(error ? error : readError);
    }
    return count;
}

}  // namespace CoordFile
