// SPDX-License-Identifier: GPL-3.0-or-later
#include "track/TrackSun.h"

#include <cmath>

#include "ephemeris/AngleUnits.h"
#include "ephemeris/SunPos.h"
#include "track/TrackOutput.h"

namespace VarnTrack {

namespace {

using AngleUnits::kDegreesPerRadian;
using AngleUnits::kRadiansPerDegree;

// Gives each record of one file its Sun, either by refracting the theory's Sun that the point
// already carries or by computing the precise one for the record's instant. The refraction
// constants are worked out once, from the options and the station's height, and serve all the
// file's points. TheoryStart tells the reader whether to compute a Sun itself; Complete then
// changes each point in place and remembers whether the file's warning was given.
Refraction::TConstants FileRefraction(const TSunOptions& options, double stationHeight)
{
    if (options.RefractionModel == Refraction::TModel::None)
        return {};
    Refraction::TAir air;
    // A pressure from the user wins; otherwise the station's height sets it.
    air.Pressure = options.Pressure.value_or(Refraction::StandardPressure(stationHeight));
    air.Temperature = options.Temperature;
    // The option is in percent, the air takes a fraction: 50 becomes 0.5.
    air.Humidity = options.HumidityPercent / 100;
    air.Wavelength = options.Wavelength;
    return Refraction::RefractionConstants(options.RefractionModel, air);
}

}  // namespace

std::string SunAndAirText(const TSunOptions& options)
{
    std::string text =
        options.Ephemeris == TEphemeris::Precise ? "ephemeris precise" : "ephemeris theory";
    switch (options.RefractionModel) {
    // Returns at once, as the weather has no part in a Sun without refraction.
    case Refraction::TModel::None: return text + ", refraction none";
    case Refraction::TModel::Radio: text += ", refraction radio "; break;
    case Refraction::TModel::Optical: text += ", refraction optical "; break;
    }
    text += options.Pressure ? NumberText(*options.Pressure) + " hPa " : "standard hPa ";
    text += NumberText(options.Temperature) + " C " + NumberText(options.HumidityPercent) + " %";
    if (options.RefractionModel == Refraction::TModel::Optical)
        text += " " + NumberText(options.Wavelength) + " um";
    return text;
}

TFileSun::TFileSun(const TSunOptions& options, const SunPos::TStation& station, TDateTime start,
                   int zone)
    : FEphemeris(options.Ephemeris),
      FStart(start),
      FZone(zone),
      FSouthern(CoordFile::IsSouthern(station)),
      FRefractionModel(options.RefractionModel),
      FRefraction(FileRefraction(options, station.Height)),
      FOrientation(options.Orientation)
{
    // A run without a start time has no instants to compute for, so the track stays empty and
    // Complete takes its first branch.
    if (FEphemeris == TEphemeris::Precise && start > 0)
        FTrack.emplace(station, options.Dut1);
}

TDateTime TFileSun::TheoryStart() const
{
    // The 0 for the precise Sun holds even when no track was made, so a missing start does not
    // fall back to the theory.
    return FEphemeris == TEphemeris::Theory ? FStart : 0;
}

bool TFileSun::Complete(CoordFile::TTrackPoint& point)
{
    if (!FTrack) {
        // The theory's Sun as the chart plots it; with no air it stays bit for bit.
        if (point.HasSun && FRefractionModel != Refraction::TModel::None)
            point.SunEl =
                Refraction::RefractedElevation(point.SunEl * kRadiansPerDegree, FRefraction) *
                kDegreesPerRadian;
        return false;
    }
    // The record's instant as the chart's theory takes it, here as UTC.
    CoordFile::TCoordRecord record;
    record.Seconds = point.Seconds;
    // The zone is local minus universal time: with zone 2, a record at 14:00 local is 12:00 UTC.
    const TDateTime utc = CoordFile::RecordInstant(record, FStart, FZone);
    double azimuth, elevation;
    // With a table the orientation is looked up for each record's own instant; otherwise the track
    // uses the Dut1 it was built with.
    const int status = FOrientation
                           ? FTrack->SunAzEl(utc, FOrientation->At(utc), azimuth, elevation)
                           : FTrack->SunAzEl(utc, azimuth, elevation);
    // Clears any Sun the point had, so that no stale position is printed or counted.
    if (status == PreciseSun::kStatusBadDate) {
        point.HasSun = false;
        point.SunAz = point.SunEl = 0;
        return false;
    }
    point.HasSun = true;
    point.SunAz = CoordFile::PlotAzimuth(azimuth, FSouthern);
    // The elevation is refracted in radians and only then turned into the degrees that a point
    // holds.
    point.SunEl = Refraction::RefractedElevation(elevation, FRefraction) * kDegreesPerRadian;
    // A dubious year still gives the point its Sun; only the first such record returns true, and
    // FWarned silences the rest of the file.
    const bool warn = status == PreciseSun::kStatusDubiousYear && !FWarned;
    FWarned = FWarned || warn;
    return warn;
}

}  // namespace VarnTrack
