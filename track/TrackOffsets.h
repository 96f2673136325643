// SPDX-License-Identifier: GPL-3.0-or-later
// varn-track's measured offsets tables (--offsets): each table read as a coordinate file's
// records are, its rows handed on as points whose Sun is the table's source position, so that
// the model, the summary and the pictures take them as they take a run's; and --check-sun,
// which compares a table's source positions with the precise Sun.
#pragma once

#include <string>

#include "platform/DateTime.h"
#include "recording/OffsetsTable.h"
#include "track/TrackLoad.h"
#include "track/TrackSun.h"

namespace VarnTrack {

class TJob;
class TCapturedOutput;

// What stderr says of a table whose humidity column is a fraction.
inline constexpr const char* kHumidityFractionNote =
    "the humidity column holds fractions (every value at most 1), read as 0 to 1";

// The first comment line of the output, the rejected records' file and the pictures' titles:
// the Sun and the air (SunAndAirText), or with `offsets` (tables whose source positions are
// taken as they are) kOffsetsSunText.
inline constexpr const char* kOffsetsSunText = "source positions as the offsets tables give them";
std::string RunSunText(const TSunOptions& sun, bool offsets);

// Loads the offsets table of `start` with `read`, and tells `printer` as LoadFile tells it:
// Start with the first row's time (UTC), each row as a point (its Seconds since the first
// row, the antenna's and the source's positions in degrees, the source in the Sun's place),
// in chunks of kChunkBlocks blocks on this thread, the output to the job's. An error of the
// table goes to standard error as the table gives it ("FILE:17: time: ..."), any other as
// "FILE: TEXT".
// True when the table was read to its end with at least one row; `firstTime` receives the
// first row's time (0 for none), `stopText` (unless null) the error that stopped the reading.
bool LoadOffsets(const TFileStart& start, const OffsetsTable::TReadOptions& read, TJob& job,
                 TFilePrinter& printer, TDateTime& firstTime, std::string* stopText = nullptr);

// --check-sun: the angular separations of the source positions of the table of `start` from
// the precise Sun at their times at the settings' station, refracted as `sun` says with each
// row's own air where the table gives it; writes "FILE: Sun check: rms X, largest Y arcsec,
// N rows" to the standard output of `output`. False, with the messages written to its
// standard error, when the table or the settings did not load or it has no row.
bool CheckSun(const TFileStart& start, const OffsetsTable::TReadOptions& read,
              const TSunOptions& sun, TCapturedOutput& output);

}  // namespace VarnTrack
