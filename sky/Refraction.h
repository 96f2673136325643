// SPDX-License-Identifier: GPL-3.0-or-later
// Atmospheric refraction as ERFA models it: constants A and B from the air at the station
// (eraRefco) and the correction A tan z + B tan^3 z, z the zenith distance, applied as
// eraAtioq applies it. Refraction raises the elevation and leaves the azimuth alone, so it
// works on an elevation alone: the precise Sun's or the compact theory's.
//
// References: ERFA's eraRefco and eraAtioq (derived from the IAU's SOFA library), whose own
// sources are C. Y. Hohenkerk and A. T. Sinclair, NAO Technical Note 63 (1985), R. M. Green,
// Spherical Astronomy (Cambridge, 1985), and J. M. Rueger, Refractive Index Formulae for
// Electronic Distance Measurement with Radio and Millimetre Waves (Unisurv Report S-68, 2002).
// The standard atmosphere: ISO 2533:1975 (the ICAO standard atmosphere).
#pragma once

namespace Refraction {

enum class TModel {
    None,     // no air: geometric elevations
    Radio,    // ERFA's radio refractivity: independent of frequency, strongly of humidity
    Optical,  // ERFA's optical refractivity at the given wavelength
};

// The air at the station.
struct TAir {
    double Pressure = 0;     // hPa
    double Temperature = 0;  // degrees Celsius
    double Humidity = 0;     // relative humidity, 0 to 1
    double Wavelength = 0;   // micrometres; TModel::Optical only
};

inline constexpr double kDefaultTemperature = 10;   // degrees Celsius
inline constexpr double kDefaultHumidity = 0.5;     // relative, 0 to 1
inline constexpr double kDefaultWavelength = 0.55;  // micrometres, optical
// ERFA takes any wavelength above 100 micrometres as radio; this one (1 cm) is handed over.
inline constexpr double kRadioWavelength = 1e4;  // micrometres

// StandardPressure: the pressure of the standard atmosphere (ICAO, ISO 2533).
// Given:
//   height   above sea level, metres
// Returned (function value):
//            the pressure there, hPa
// Notes: 1013.25 hPa at sea level, the barometric formula with a lapse rate of 6.5 K/km up to
// 11 km and an isothermal layer at 216.65 K above.
double StandardPressure(double height);

// The refraction constants, radians: refraction = A tan z + B tan^3 z.
struct TConstants {
    double A = 0, B = 0;
};

// RefractionConstants: the constants A and B of the model for the air.
// Given:
//   model    the refraction model
//   air      the air at the station (units as TAir)
// Returned (function value):
//            A and B from eraRefco, radians; zero for TModel::None
// Notes: eraRefco clamps the air to its valid range (pressure 0 to 10000 hPa, temperature -150
// to 200 degrees Celsius, humidity 0 to 1, wavelength 0.1 to 1e6 micrometres).
TConstants RefractionConstants(TModel model, const TAir& air);

// RefractedElevation: an elevation lifted by the air, by eraAtioq's refraction step.
// Given:
//   elevation  geometric, radians in [-pi/2, pi/2]
//   constants  A and B, radians (RefractionConstants)
// Returned (function value):
//              the refracted (observed) elevation, radians
// Notes: zero constants return the elevation unchanged. Below an elevation of asin 0.05 (2.87
// degrees) ERFA does not follow the model down: it evaluates the correction with the sine of
// the elevation held at 0.05 and the cosine as it is (kRefractionHelp says what that gives).
double RefractedElevation(double elevation, const TConstants& constants);

// For --help: what the refraction is good for, and what it does low down and below the
// horizon (values of the default air at sea level).
inline constexpr const char* kRefractionHelp =
    "Refraction is ERFA's A tan z + B tan^3 z model (eraRefco, eraAtioq): within\n"
    "about 1\" (radio) above 20 degrees elevation, 30\" at 5 degrees. Below 2.87 degrees\n"
    "(sine 0.05) ERFA holds the sine at 0.05 instead of following the model down: the\n"
    "lift stays near its value there (0.19 degrees optical, 0.21 radio, at sea level,\n"
    "10 C, 50 %) on the horizon and below it, so a Sun up to some 0.2 degrees under the\n"
    "horizon is reported above it; the true refraction on the horizon is nearer 0.5\n"
    "degrees. Deeper down the lift fades with the cosine of the elevation; below -77\n"
    "degrees it turns downward, by less than 0.002 degrees.\n";

}  // namespace Refraction
