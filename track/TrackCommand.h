// SPDX-License-Identifier: GPL-3.0-or-later
// varn-track as a whole: its command line read, the files printed, and its exit status.
#pragma once

#include <string>
#include <vector>

#include "track/TrackPictures.h"

namespace VarnTrack {

inline constexpr int kAllLoaded = 0;
inline constexpr int kNotAllLoaded = 1;
inline constexpr int kUsageError = 2;

// Runs varn-track with the arguments after the program's name: the rows, summaries or the
// pointing model on standard output, messages on standard error, pictures (--plot) through
// `writePicture`, after `preparePictures` on the calling thread, the drift picture of
// --summary --apply-model through `writeDrift`. Returns the exit status.
int RunCommandLine(const std::vector<std::string>& args, const TPictureWriter& writePicture = {},
                   const TPicturePreparer& preparePictures = {},
                   const TDriftWriter& writeDrift = {});

}  // namespace VarnTrack
