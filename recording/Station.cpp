// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording/Station.h"

#include "ephemeris/SunPos.h"
#include "platform/IniFile.h"
#include "text/TextUtil.h"

namespace Station {

// Moves the station's coordinates from the settings file into the SunPos globals and formats them
// as one line of text. The load works on a copy seeded from the globals, so a coordinate that is
// never reached goes back unchanged.
bool LoadStation(const std::string& settingsPath, int32_t& zone)
{
    SunPos::TStation station = LoadedStation();
    const bool loaded = ReadStation(settingsPath, station, zone);
    // Stored whether or not the read succeeded: after a failure at StLong the globals hold the new
    // latitude and the old height.
    SunPos::StationLat = station.Latitude;
    SunPos::StationLong = station.Longitude;
    SunPos::StationHeight = station.Height;
    return loaded;
}

SunPos::TStation LoadedStation()
{
    return {SunPos::StationLat, SunPos::StationLong, SunPos::StationHeight};
}

bool ReadStation(const std::string& settingsPath, SunPos::TStation& station, int32_t& zone)
{
    const TIniFile settings(settingsPath, kSection, {"StLat", "StLong", "StHeight", "Zone"});
    const auto readCoordinate = [&](const char* key, double& value) {
        return TextUtil::TryParseFloat(settings.ReadString(key, ""), value);
    };
    if (!readCoordinate("StLat", station.Latitude))
        return false;
    if (!readCoordinate("StLong", station.Longitude))
        return false;
    if (!readCoordinate("StHeight", station.Height))
        return false;
    // Reached only when all three coordinates parsed; the zone itself cannot make the result
    // false.
    zone = settings.ReadInteger("Zone", kDefaultZone);
    return true;
}

std::string Summary(double latitude, double longitude, double height, int32_t zone)
{
    std::string text = "Lt:" + TextUtil::FloatToFixed(latitude, 5, 2) +
                       " Lg:" + TextUtil::FloatToFixed(longitude, 6, 2) +
                       " H:" + TextUtil::FloatToFixed(height, 3, 0);
    std::string zoneText = std::to_string(zone);
    // Pads on the left to two characters: 3 becomes " 3", while -3 and 12 stay as they are.
    if (zoneText.size() < 2)
        zoneText.insert(0, 2 - zoneText.size(), ' ');
    return text + " Z:" + zoneText;
}

}  // namespace Station
