/*
 * Loads one track file and reports it to a listener as it goes. The name gives the start time, the
 * settings give the station and zone, and TFileSun completes the Sun of each point before the
 * listener gets it. Exceptions become messages after the points already delivered.
 */
#include "tools/varn-track/TrackLoad.h"

#include <cstddef>
#include <exception>
#include <new>

#include "panel/Messages.h"
#include "panel/Station.h"
#include "platform/ErrorText.h"
#include "platform/Errors.h"

namespace VarnTrack {

bool LoadFile(const std::string& path, const std::string& settingsPath, int32_t& zone,
              const TSunOptions& sun, TTrackEvents& events)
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
            // The listener has already been told the name's start time; from here the file is read
            // as if the name had none.
            start = 0;
        }
        TFileSun fileSun(sun, start, zone);
        records = CoordFile::ReadTrack(path, fileSun.TheoryStart(), zone,
                                       [&](CoordFile::TTrackPoint point) {
                                           if (fileSun.Complete(point))
                                               events.Message(PreciseSun::kDubiousYearWarning);
                                           events.Point(point);
                                       });
    } catch (const std::bad_alloc&) {
        failed = true;
        errorText = kOutOfMemoryText;
    } catch (const std::exception& error) {
        // The window's top-level error display shows any error that ends the reading.
        failed = true;
        errorText = error.what();
    }
    // An exception leaves `records` at 0, however many points went out. A file without records
    // fails too, but with no error text.
    const bool loaded = !failed && records > 0;
    if (!loaded)
        events.Message(Messages::kNotLoaded);
    if (failed)
        events.Message(WithFinalPeriod(errorText));
    return loaded;
}

}  // namespace VarnTrack
