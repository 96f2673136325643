// SPDX-License-Identifier: GPL-3.0-or-later
// The station settings: read from the settings file into the ephemeris's station and the
// time zone, and the one-line summary that "Станция" shows.
#pragma once

#include <cstdint>
#include <string>

#include "ephemeris/SunPos.h"

namespace Station {

inline constexpr const char* kSection = "Станция";
inline constexpr int32_t kDefaultZone = 3;

// Reads StLat, StLong and StHeight into `station` and Zone into `zone`; true when all three
// coordinates were read. The first coordinate that fails to read holds TryParseFloat's failure
// value; the fields after it, and `zone`, keep their values. A missing or invalid Zone gives 3.
bool ReadStation(const std::string& settingsPath, SunPos::TStation& station, int32_t& zone);

// The window program's station: ReadStation into SunPos::StationLat, StationLong and
// StationHeight.
bool LoadStation(const std::string& settingsPath, int32_t& zone);

// The window program's station as a value, as LoadStation last left it.
SunPos::TStation LoadedStation();

// "Lt:%5.2f Lg:%6.2f H:%3.0f Z:%2d" with halves rounded away from zero and "." as the decimal
// separator (the window puts the user's own separator in its place).
std::string Summary(double latitude, double longitude, double height, int32_t zone);

}  // namespace Station
