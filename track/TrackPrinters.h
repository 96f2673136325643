// SPDX-License-Identifier: GPL-3.0-or-later
// What varn-track prints for a file: the rows of its tracks, or one row of its pointing
// statistics; the window program's messages about it go through TMessageWriter
// (track/TrackOutput.h).
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "platform/DateTime.h"
#include "pointing/PointingStats.h"
#include "recording/CoordFile.h"
#include "track/TrackLoad.h"
#include "track/TrackOutput.h"

namespace VarnTrack {

inline constexpr const char* kTrackHeader = "t,antenna_az,antenna_el,sun_az,sun_el\n";
inline constexpr const char* kResidualsHeader =
    "t,antenna_az,antenna_el,sun_az,sun_el,d_el,d_xel\n";

// The default output of one file: a line "# FILE start=...", the header row, then one row per
// record as it is read: seconds, then antenna and Sun azimuth and elevation in degrees as the
// chart plots them; the Sun's fields are empty without a Sun point. With `residuals` two
// columns follow: antenna - Sun in elevation, and in azimuth (wrapped into -180..180) times
// cos of the Sun's elevation, arcseconds; empty without a Sun point.
class TRowPrinter : public TTrackEvents {
public:
    TRowPrinter(const std::string& fileName, TOutput& out, TMessageWriter& messages,
                bool residuals = false);

    void Start(TDateTime nameStart) override;
    void Message(const std::string& text) override;
    void Point(const CoordFile::TTrackPoint& point) override;

private:
    std::string FFileName;
    TOutput& FOut;
    TMessageWriter& FMessages;
    bool FResiduals;
};

inline constexpr const char* kSummaryHeader =
    "file,records,start,el_mean,el_rms,az_mean,az_rms,max_sep\n";

// The --summary output of one file: gathers the pointing statistics while the file is read;
// WriteRow then prints its row. The statistics are empty when no record has a Sun point.
class TSummaryPrinter : public TTrackEvents {
public:
    TSummaryPrinter(const std::string& fileName, TOutput& out, TMessageWriter& messages);

    void Start(TDateTime nameStart) override;
    void Message(const std::string& text) override;
    void Point(const CoordFile::TTrackPoint& point) override;

    // A record whose errors were worked out elsewhere (a chunk of the file read on its own).
    void Add(const TPointErrors& errors) { FStats.Add(errors); }

    const TPointingStats& Stats() const { return FStats; }
    void WriteRow();

private:
    std::string FFileName;
    TOutput& FOut;
    TMessageWriter& FMessages;
    TDateTime FStart = 0;
    TPointingStats FStats;
};

}  // namespace VarnTrack
