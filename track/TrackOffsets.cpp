// SPDX-License-Identifier: GPL-3.0-or-later
#include "track/TrackOffsets.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>

#include "ephemeris/AngleUnits.h"
#include "platform/ErrorText.h"
#include "platform/Errors.h"
#include "pointing/PointingStats.h"
#include "recording/Messages.h"
#include "sky/PreciseSun.h"
#include "sky/Refraction.h"
#include "track/TrackOutput.h"
#include "track/TrackParallel.h"

namespace VarnTrack {

namespace {

using AngleUnits::kArcsecondsPerDegree;
using AngleUnits::kDegreesPerRadian;

constexpr double kSecondsPerDay = 86400;
// LoadOffsets closes a chunk printer after this many rows and asks for a new one; being a whole
// number of blocks, it matches the grouping used elsewhere for tables.
constexpr std::size_t kChunkRows = kChunkBlocks * CoordFile::kSunBlock;

// Reads the table, telling each failure as LoadFile tells a coordinate file's: the table's own
// errors name the file and the line already; any other is said of the file. True when the
// table was read to its end.
bool ReadTable(const TFileStart& start, const OffsetsTable::TReadOptions& read,
               const OffsetsTable::TRowHandler& onRows, TOutput& errors, TMessageWriter& messages,
               OffsetsTable::TTableSummary& summary, std::string* stopText)
{
    // Rows already handed to onRows before an error stay handed on; only the return value tells
    // the caller that the table was cut short. The summary is assigned on success alone, so after
    // a failure it is still as the caller made it.
    std::string stopped;
    try {
        summary = OffsetsTable::ReadOffsets(start.Path, read, onRows);
        return true;
    } catch (const OffsetsTable::EOffsetsError& e) {
        stopped = e.what();
        errors.Write(DisplayText(stopped) + "\n");
    } catch (const EInOutError&) {
        // CurrentErrorText reads the exception being handled, so it has to be called inside the
        // catch block. OpenErrorText then replaces its text if the path does not exist or is a
        // directory.
        stopped = OpenErrorText(start.Path, CurrentErrorText());
        messages.Write(start.Path, stopped);
    } catch (...) {
        stopped = CurrentErrorText();
        messages.Write(start.Path, stopped);
    }
    if (stopText != nullptr)
        *stopText = stopped;
    return false;
}

// Times held in days carry some 1 microsecond of rounding near today's dates: the seconds
// since the first row are told to 10 microseconds, so that a table's whole seconds or
// milliseconds come out as they were written.
constexpr double kTicksPerSecond = 1e5;

// The row's point: the source in the Sun's place, degrees.
CoordFile::TTrackPoint RowPoint(const OffsetsTable::TOffsetRow& row, TDateTime firstTime)
{
    // Subtracting first keeps the large day number out of the rounding. A row 0.1 s after the
    // first may come out as 0.1000004 s: times 1e5 that is 10000.04, rounded 10000, and divided by
    // 1e5 it is 0.1 again.
    const double seconds = (row.Utc - firstTime) * kSecondsPerDay;
    return {std::round(seconds * kTicksPerSecond) / kTicksPerSecond,
            row.AntennaAz,
            row.AntennaEl,
            true,
            row.SourceAz,
            row.SourceEl};
}

// The air of the options at the station's height, each value replaced by the row's where the
// row has one.
Refraction::TAir RowAir(const TSunOptions& sun, double stationHeight,
                        const OffsetsTable::TOffsetRow& row)
{
    Refraction::TAir air;
    air.Pressure = sun.Pressure.value_or(Refraction::StandardPressure(stationHeight));
    air.Temperature = sun.Temperature;
    // The option is a percentage and the air takes a fraction, so 50 becomes 0.5. A row's
    // humidity, below, is taken as it stands and must already be a fraction.
    air.Humidity = sun.HumidityPercent / 100;
    air.Wavelength = sun.Wavelength;
    // A value that is not finite means that the row has none, and the option's value stays. Each
    // quantity is decided on its own, so a row may give its temperature and leave the pressure to
    // the options.
    if (std::isfinite(row.Pressure))
        air.Pressure = row.Pressure;
    if (std::isfinite(row.Temperature))
        air.Temperature = row.Temperature;
    if (std::isfinite(row.Humidity))
        air.Humidity = row.Humidity;
    return air;
}

bool SameAir(const Refraction::TAir& a, const Refraction::TAir& b)
{
    // The comparison is exact on purpose: constants are reused only for identical air, so reuse
    // gives the same result as working them out afresh.
    return a.Pressure == b.Pressure && a.Temperature == b.Temperature && a.Humidity == b.Humidity &&
           a.Wavelength == b.Wavelength;
}

// The precise, refracted Sun of the rows of one table, the refraction's constants worked out
// again only where the air changes from row to row.
class TRowSun {
public:
    TRowSun(const TSunOptions& sun, const SunPos::TStation& station)
        : FSun(sun),
          FHeight(station.Height),
          FTrack(station, sun.Dut1)
    {
    }

    // The Sun's azimuth and elevation at the row's time, degrees; the precise Sun's status.
    int At(const OffsetsTable::TOffsetRow& row, double& azimuth, double& elevation)
    {
        // With an orientation table, its values at the row's own time are used; without one, the
        // track works with the Dut1 it was constructed with.
        const int status = FSun.Orientation ? FTrack.SunAzEl(row.Utc, FSun.Orientation->At(row.Utc),
                                                             azimuth, elevation)
                                            : FTrack.SunAzEl(row.Utc, azimuth, elevation);
        // This leaves before refraction and the conversion to degrees, so the caller must check
        // the status before using either angle.
        if (status == PreciseSun::kStatusBadDate)
            return status;
        if (FSun.RefractionModel != Refraction::TModel::None) {
            const Refraction::TAir air = RowAir(FSun, FHeight, row);
            // FConstants is empty until the first refracted row, and testing it first keeps FAir
            // from being compared before it has been set.
            if (!FConstants || !SameAir(air, FAir)) {
                FAir = air;
                FConstants = Refraction::RefractionConstants(FSun.RefractionModel, air);
            }
            // The elevation is still in radians here. Refraction has to come before the conversion
            // to degrees below.
            elevation = Refraction::RefractedElevation(elevation, *FConstants);
        }
        azimuth *= kDegreesPerRadian;
        elevation *= kDegreesPerRadian;
        return status;
    }

private:
    // Held by reference: the options must outlive this object.
    const TSunOptions& FSun;
    double FHeight;
    PreciseSun::TSunTrack FTrack;
    Refraction::TAir FAir;
    std::optional<Refraction::TConstants> FConstants;
};

std::string ArcsecondsText(double arcsec)
{
    // A separation is at most 180 degrees, or 648000 arcseconds, so the text fits the buffer with
    // room to spare.
    char text[40];
    std::snprintf(text, sizeof text, "%.3f", arcsec);
    return text;
}

}  // namespace

std::string RunSunText(const TSunOptions& sun, bool offsets)
{
    return offsets ? kOffsetsSunText : SunAndAirText(sun);
}

bool LoadOffsets(const TFileStart& start, const OffsetsTable::TReadOptions& read, TJob& job,
                 TFilePrinter& printer, TDateTime& firstTime, std::string* stopText)
{
    TOutput out(job.Output(), TStream::Out), errors(job.Output(), TStream::Err);
    TMessageWriter messages(out, errors);
    TTrackEvents& events = printer.Events();
    firstTime = 0;
    std::size_t rows = 0;
    std::unique_ptr<TChunkPrinter> chunk;
    std::size_t chunkRows = 0;
    // The reader calls this once per batch of rows. The counters and the chunk printer live
    // outside it, so a chunk can span batches, and only the table's very first row sets the start
    // time.
    const auto onRows = [&](const OffsetsTable::TOffsetRow* given, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            const OffsetsTable::TOffsetRow& row = given[i];
            if (rows == 0) {
                firstTime = row.Utc;
                events.Start(firstTime);
            }
            // A printer is made only when a row needs one, so a table that ends exactly on a
            // chunk's boundary leaves no empty chunk behind.
            if (!chunk)
                chunk = printer.Chunk(out, messages);
            chunk->WeightedPoint(RowPoint(row, firstTime), float(row.Weight));
            ++rows;
            if (++chunkRows == kChunkRows) {
                chunk->Finish();
                chunk.reset();
                chunkRows = 0;
            }
        }
    };
    OffsetsTable::TTableSummary summary;
    const bool complete = ReadTable(start, read, onRows, errors, messages, summary, stopText);
    // The last chunk is usually short and is finished here, also after an error, so that the rows
    // read before it still reach the file's printer.
    if (chunk)
        chunk->Finish();
    // The listener is told a start even if no row came, with 0 for no time.
    if (rows == 0)
        events.Start(0);
    if (!complete)
        return false;
    if (summary.HumidityFraction)
        messages.Write(start.Path, kHumidityFractionNote);
    if (rows == 0)
        messages.Write(start.Path, "no rows");
    return rows > 0;
}

bool CheckSun(const TFileStart& start, const OffsetsTable::TReadOptions& read,
              const TSunOptions& sun, TCapturedOutput& output)
{
    TOutput out(output, TStream::Out), errors(output, TStream::Err);
    TMessageWriter messages(out, errors);
    // Without the settings there is no station to compute the Sun for, so the table is not even
    // read.
    if (!start.SettingsLoaded) {
        messages.Write(start.Path, Messages::kNoSettings);
        return false;
    }
    TRowSun rowSun(sun, start.Station);
    std::size_t rows = 0, noSun = 0;
    double sumSquares = 0, largest = 0;
    bool warned = false;
    const auto onRows = [&](const OffsetsTable::TOffsetRow* given, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            // The table's source stands in the antenna's place and At fills in the Sun, so the
            // pointing error of this point is the separation wanted.
            CoordFile::TTrackPoint point{0, given[i].SourceAz, given[i].SourceEl, true, 0, 0};
            const int status = rowSun.At(given[i], point.SunAz, point.SunEl);
            if (status == PreciseSun::kStatusBadDate) {
                ++noSun;
                continue;
            }
            if (status == PreciseSun::kStatusDubiousYear && !warned) {
                messages.Write(start.Path, PreciseSun::kDubiousYearWarning);
                warned = true;
            }
            // The haversine gives the true angle on the sky, in degrees before the scaling: 0.01
            // degree becomes 36 arcseconds.
            const double separation =
                AngleOfHaversine(PointErrors(point).Haversine) * kArcsecondsPerDegree;
            sumSquares += separation * separation;
            largest = std::max(largest, separation);
            ++rows;
        }
    };
    OffsetsTable::TTableSummary summary;
    if (!ReadTable(start, read, onRows, errors, messages, summary, nullptr))
        return false;
    if (summary.HumidityFraction)
        messages.Write(start.Path, kHumidityFractionNote);
    if (noSun > 0)
        messages.Write(start.Path,
                       std::to_string(noSun) + " rows have a time outside the precise Sun's dates");
    // Only compared rows are counted, so this also keeps the mean below from dividing by zero.
    if (rows == 0) {
        messages.Write(start.Path, "no rows");
        return false;
    }
    // The rms divides by the number of compared rows: separations of 3 and 4 arcseconds give
    // sqrt(25 / 2), written as 3.536.
    out.Write(CommentField(DisplayText(start.Path)) + ": Sun check: rms " +
              ArcsecondsText(std::sqrt(sumSquares / double(rows))) + ", largest " +
              ArcsecondsText(largest) + " arcsec, " + std::to_string(rows) + " rows\n");
    // A single row outside the Sun's dates makes the check fail, though the line for the other
    // rows has been written.
    return noSun == 0;
}

}  // namespace VarnTrack
