// Loading one coordinate file exactly as the window program's "Загрузить" does: the start
// time from the name, the station settings read afresh, then the records; with the same
// messages in the same order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <new>
#include <string>

#include "panel/CoordFile.h"
#include "panel/Messages.h"
#include "panel/Station.h"
#include "platform/ErrorText.h"
#include "platform/Errors.h"

namespace VarnTrack {

// Loads the coordinate file at `path` with the settings file at `settingsPath`; `zone` is the
// time zone that the settings last gave (kept when they fail, as the window keeps it).
// Tells `events`:
//   Start(TDateTime nameStart)       first: the start time that the name carries, 0 for none
//   Message(const std::string& text) each message that the window would show, in its order;
//                                    a two-line message has its lines joined by CR LF
//   Point(const CoordFile::TTrackPoint&)  each record's points, in file order
// True when the file loaded: its reading ended normally with at least one record.
template <class TEvents>
bool LoadFile(const std::string& path, const std::string& settingsPath, int32_t& zone,
              TEvents& events)
{
    std::size_t records = 0;
    bool failed = false;
    std::string errorText;
    try {
        TDateTime start = CoordFile::StartTimeFromName(path);
        events.Start(start);
        if (start == 0)
            events.Message(Messages::kNoStartTime);
        if (!Station::LoadStation(settingsPath, zone)) {
            events.Message(Messages::kNoSettings);
            start = 0;
        }
        records = CoordFile::ReadTrack(
            path, start, zone, [&](const CoordFile::TTrackPoint& point) { events.Point(point); });
    } catch (const std::bad_alloc&) {
        failed = true;
        errorText = kOutOfMemoryText;
    } catch (const std::exception& error) {
        // The window's top-level error display shows any error that ends the reading.
        failed = true;
        errorText = error.what();
    }
    const bool loaded = !failed && records > 0;
    if (!loaded)
        events.Message(Messages::kNotLoaded);
    if (failed)
        events.Message(WithFinalPeriod(errorText));
    return loaded;
}

}  // namespace VarnTrack
