// SPDX-License-Identifier: GPL-3.0-or-later
#include "sky/Refraction.h"

#include <erfa.h>
#include <erfam.h>

#include <algorithm>
#include <cmath>

namespace Refraction {

namespace {

// The standard atmosphere (ICAO, ISO 2533).
constexpr double kSeaLevelPressure = 1013.25;    // hPa
constexpr double kSeaLevelTemperature = 288.15;  // K
constexpr double kLapseRate = 0.0065;            // K/m, up to the tropopause
constexpr double kTropopause = 11000;            // m
constexpr double kGravity = 9.80665;             // m/s^2
constexpr double kMolarMass = 0.0289644;         // kg/mol, dry air
constexpr double kGasConstant = 8.3144598;       // J/(mol K)

// eraAtioq's least cosine and sine of the elevation in its refraction step.
constexpr double kLeastCosElevation = 1e-6;
constexpr double kLeastSinElevation = 0.05;

}  // namespace

double StandardPressure(double height)
{
    const double exponent = kGravity * kMolarMass / (kGasConstant * kLapseRate);
    if (height <= kTropopause)
        return kSeaLevelPressure *
               std::pow(1 - kLapseRate * height / kSeaLevelTemperature, exponent);
    const double tropopauseTemperature = kSeaLevelTemperature - kLapseRate * kTropopause;
    return StandardPressure(kTropopause) *
           std::exp(-kGravity * kMolarMass * (height - kTropopause) /
                    (kGasConstant * tropopauseTemperature));
}

TConstants RefractionConstants(TModel model, const TAir& air)
{
    if (model == TModel::None)
        return {};
    const double wavelength = model == TModel::Radio ? kRadioWavelength : air.Wavelength;
    TConstants constants;
    eraRefco(air.Pressure, air.Temperature, air.Humidity, wavelength, &constants.A, &constants.B);
    return constants;
}

double RefractedElevation(double elevation, const TConstants& constants)
{
    if (constants.A == 0 && constants.B == 0)
        return elevation;

    // The direction's horizontal and vertical parts, and the cosine and sine of the elevation
    // as the model takes them: never below eraAtioq's least values.
    const double horizontal = std::cos(elevation), vertical = std::sin(elevation);
    const double r = std::max(horizontal, kLeastCosElevation);
    const double z = std::max(vertical, kLeastSinElevation);

    // A tan z + B tan^3 z, z the zenith distance, with a Newton-Raphson correction.
    const double tanZ = r / z;
    const double w = constants.B * tanZ * tanZ;
    const double lift = (constants.A + w) * tanZ / (1 + (constants.A + 3 * w) / (z * z));

    // The direction turned up by the lift.
    const double cosLift = 1 - lift * lift / 2;
    const double f = cosLift - lift * z / r;
    return ERFA_DPI / 2 - std::atan2(std::fabs(horizontal * f), cosLift * vertical + lift * r);
}

}  // namespace Refraction
