// Loading one coordinate file exactly as the window program's "Загрузить" does: the start
// time from the name, the station settings read afresh, then the records; with the same
// messages in the same order.
#pragma once

#include <cstdint>
#include <string>

#include "panel/CoordFile.h"
#include "platform/DateTime.h"
#include "tools/varn-track/TrackSun.h"

namespace VarnTrack {

// What a load tells its listener, in this order.
class TTrackEvents {
public:
    virtual ~TTrackEvents() = default;
    // First: the start time that the name carries, 0 for none.
    virtual void Start(TDateTime nameStart) = 0;
    // Each message that the window would show, in its order, and the precise Sun's warning; a
    // two-line message has its lines joined by CR LF.
    virtual void Message(const std::string& text) = 0;
    // Each record's points, in file order.
    virtual void Point(const CoordFile::TTrackPoint& point) = 0;
};

// Loads the coordinate file at `path` with the settings file at `settingsPath`; `zone` is the
// time zone that the settings last gave (kept when they fail, as the window keeps it). Each
// record's Sun is the one `sun` chooses (TFileSun); with the precise Sun, a year outside
// ERFA's leap-second table gives the message PreciseSun::kDubiousYearWarning once.
// True when the file loaded: its reading ended normally with at least one record.
bool LoadFile(const std::string& path, const std::string& settingsPath, int32_t& zone,
              const TSunOptions& sun, TTrackEvents& events);

}  // namespace VarnTrack
