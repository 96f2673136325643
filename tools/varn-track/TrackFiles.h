// varn-track's files on all cores: each file loaded and printed as the window program loads it,
// the files side by side and a large file in chunks, the output in the files' order and the
// same for any number of threads.
#pragma once

#include <string>

#include "tools/varn-track/TrackOptions.h"
#include "tools/varn-track/TrackOutput.h"

namespace VarnTrack {

// Prints the files of `options` with the settings file at `settingsPath` to `out` and `errors`
// on options.Jobs threads (the caller writes the summary's header first). The station and the
// time zone carry from file to file, as the window carries them from load to load; SunPos's
// station is left as the last file's settings gave it. True when every file loaded.
bool PrintFiles(const TTrackOptions& options, const std::string& settingsPath, TOutput& out,
                TOutput& errors);

}  // namespace VarnTrack
