// SPDX-License-Identifier: GPL-3.0-or-later
#include "pointing/AppliedModel.h"

#include <charconv>
#include <cmath>

#include "ephemeris/AngleUnits.h"

namespace VarnTrack {

namespace {

// Turns a model file's terms into mount faults in radians and words the difference between the
// model's station and the one in use. The two public functions are independent of each other; the
// helpers here only build the text of a mismatch, with numbers in their shortest exact form.
std::string Shortest(double value)
{
    // The longest shortest form of a double takes 24 characters, as -2.2250738585072014e-308 does,
    // so the conversion cannot run out of room.
    char text[32];
    return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

std::string StationText(double latitude, double longitude, double height)
{
    return "lat " + Shortest(latitude) + ", lon " + Shortest(longitude) + ", height " +
           Shortest(height) + " m";
}

}  // namespace

TMountFaults ModelFaults(const TModelFile& model)
{
    const std::array<double, kTermCount> arcseconds = model.AppliedValues();
    TMountFaults faults;
    for (std::size_t i = 0; i < kTermCount; ++i)
        faults.Terms[i] = arcseconds[i] * AngleUnits::kRadiansPerArcsecond;
    return faults;
}

std::string StationMismatch(const TModelOrigin& origin, const SunPos::TStation& station)
{
    // Longitudes 180 and -180 are one meridian.
    const double longitude = std::remainder(origin.Longitude - station.Longitude, 360.0);
    // Longitudes 179.998 and -179.998 differ by 359.996, which the remainder brings to -0.004:
    // near. A NaN coordinate fails its comparison and is reported as a mismatch.
    const bool near = std::fabs(origin.Latitude - station.Latitude) <= kStationToleranceDegrees &&
                      std::fabs(longitude) <= kStationToleranceDegrees &&
                      std::fabs(origin.Height - station.Height) <= kStationToleranceMetres;
    if (near)
        return {};
    return StationText(origin.Latitude, origin.Longitude, origin.Height) + ", not the settings' " +
           StationText(station.Latitude, station.Longitude, station.Height);
}

}  // namespace VarnTrack
