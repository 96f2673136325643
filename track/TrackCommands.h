// SPDX-License-Identifier: GPL-3.0-or-later
// --commands: the run that the antenna is to follow to keep the Sun centred, written as a
// coordinate file of the station's own format: for each instant the precise, refracted Sun
// with the applied model's faults added through the mount's exact geometry, so that the
// encoders that follow it point the beam at the Sun.
#pragma once

#include <string>

#include "track/TrackOptions.h"
#include "track/TrackOutput.h"

namespace VarnTrack {

// WriteCommands: writes the run that `options` ask for (CommandsPath, CommandsStart,
// CommandsSeconds, CommandsStep, MinElevation, the Sun and its air, the AppliedModel) at the
// station of the settings file at `settingsPath`, on options.Jobs threads.
//   Returned: the exit status: kAllLoaded when the file was written, kNotAllLoaded when the
//             settings, the path or the writing failed (each said on `errors` as a line
//             "varn-track: TEXT"; the old file, if any, is then left as it was)
// Notes: record k lies k x CommandsStep seconds after the start, for every k with that below
// CommandsSeconds and the Sun at MinElevation degrees or higher. The file is written beside
// OUT.CRD (through a symbolic link, beside its target) and renamed over it: a reader never
// sees half a run.
int WriteCommands(const TTrackOptions& options, const std::string& settingsPath, TOutput& errors);

}  // namespace VarnTrack
