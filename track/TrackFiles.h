// SPDX-License-Identifier: GPL-3.0-or-later
// varn-track's files on all cores: each file loaded and printed as the window program loads it,
// the files side by side and a large file in chunks, the output in the files' order and the
// same for any number of threads.
#pragma once

#include <string>
#include <vector>

#include "pointing/PointingModel.h"
#include "pointing/RecordStore.h"
#include "track/TrackOptions.h"
#include "track/TrackOutput.h"
#include "track/TrackPictures.h"

namespace VarnTrack {

// What stderr says after the messages of a file that did not load, with --model.
inline constexpr const char* kLeftOutOfTheModel = "left out of the model";

// What the files leave for the run after them.
struct TFilesResult {
    bool AllLoaded = true;  // every file loaded
    bool AllDrawn = true;   // every picture drawn so far was written
    // With --model: every record as the fit keeps it, in the files' order (those of a file
    // that did not load marked kRecordFileLeftOut); with --plot too, the runs to draw once the
    // model is fitted, their files, and the index of each run's first record in Records.
    TRecordStore<TModelRecord> Records;
    std::vector<TRunPicture> ModelRuns;
    std::vector<std::string> ModelFiles;
    std::vector<std::size_t> ModelRunFirst;
    // With --model: each file's station and start (UTC; 0 for none), for the model's origin.
    std::vector<SunPos::TStation> Stations;
    std::vector<TDateTime> StartsUtc;
    // With the drift picture: each run with a Sun point, in the files' order.
    std::vector<TDriftRun> Drift;
};

// Prints the files of `options` with the settings file at `settingsPath` to `out` and `errors`
// on options.Jobs threads (the caller writes the summary's header first); without --model the
// picture of each file is drawn to `pictures` as it is printed. The settings are read once per
// file, in the files' order, and travel with the file's job; the station and the time zone
// carry from file to file where the settings fail, as the window carries them from load to load.
TFilesResult PrintFiles(const TTrackOptions& options, const std::string& settingsPath,
                        const TPictures& pictures, TOutput& out, TOutput& errors);

}  // namespace VarnTrack
