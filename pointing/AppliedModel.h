// SPDX-License-Identifier: GPL-3.0-or-later
// A model file put to work: the mount faults that its terms stand for, and whether the station
// it was fitted at is the one it is applied at. Through the exact geometry (MountGeometry.h)
// the faults take the model's effect off an encoder reading (BeamDirection: where the beam
// points) or add it to a direction (EncoderReadings: what to command).
#pragma once

#include <string>

#include "ephemeris/SunPos.h"
#include "pointing/ModelFile.h"
#include "pointing/MountGeometry.h"

namespace VarnTrack {

// Farthest a model's station may lie from the station it is applied at before that is said.
inline constexpr double kStationToleranceDegrees = 0.01;  // latitude or longitude
inline constexpr double kStationToleranceMetres = 10;     // height

// ModelFaults: the mount faults of a model file's terms.
//   Given:    model  the file, its values in arcseconds (TModelFile::AppliedValues: terms not
//                    determined or not significant are 0, fixed ones keep their value)
//   Returned: the faults, radians, each term's value the fault itself (PointingTerms.h)
TMountFaults ModelFaults(const TModelFile& model);

// StationMismatch: how the station that `origin` names differs from `station`, as a phrase
// ("lat 55.75, lon 37.62, height 150 m, not the settings' lat 48.1, lon 11.6, height 520 m");
// empty when it lies within kStationToleranceDegrees in latitude and in longitude (taken
// modulo 360) and within kStationToleranceMetres in height.
//   Given:    origin   the model file's station, geodetic degrees and metres
//             station  the station of the settings, geodetic degrees and metres
std::string StationMismatch(const TModelOrigin& origin, const SunPos::TStation& station);

}  // namespace VarnTrack
