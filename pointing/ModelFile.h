// SPDX-License-Identifier: GPL-3.0-or-later
// The pointing model as a file, written after a fit and read back to be applied or refined:
//
//   # <the Sun and the air the fit used>
//   # station lat 55.75, lon 37.62, height 150 m; records 2005-06-12T06:00:00Z to 2005-06-12T16:00:00Z
//   term,value_arcsec,sigma_arcsec,note
//   IA,29.84380912,0.3255,
//   NPAE,0,,not determined: confused with CA
//   TF,25,,fixed
//
// Rules of reading:
// - Lines beginning with '#' are comments; before the header, the first of them names the Sun
//   and the air, and a second one beginning "# station " the station (geodetic degrees,
//   metres) and the span of the records (UTC). Blank lines are skipped. Lines end at CR LF, LF or a lone CR; the file
//   is UTF-8 text and a regular file (the file rules of coordinate files).
// - The first other line is the header "term,value_arcsec,sigma_arcsec,note"; every row after
//   it is one term: its name as --model names it, its value (arcseconds), its sigma (or
//   empty) and its note: empty (determined by the fit), "fixed" (held at its value), or
//   beginning "not determined" or "not significant" (applied as 0).
// - An unknown term, a term given twice, a number that does not read, an unknown note, a
//   missing header or a malformed station line are errors naming the file and the line.
//
// Values are written with the fewest digits that read back to the same double, so that a
// model applied from its file is the fitted model to the last bit.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/DateTime.h"
#include "pointing/MountGeometry.h"
#include "pointing/PointingModel.h"

namespace VarnTrack {

struct TModelTerm {
    TTerm Term = TTerm::IA;
    double Value = 0;                          // arcseconds, as written
    double Sigma = 0;                          // arcseconds; NaN when not written
    TTermStatus Status = TTermStatus::Fitted;  // as the note says
    std::string Note;                          // as written
};

// The station and the records' span that the model was fitted to.
struct TModelOrigin {
    // The station: geodetic latitude and longitude (degrees), height (metres).
    double Latitude = 0, Longitude = 0, Height = 0;
    TDateTime FirstUtc = 0, LastUtc = 0;
};

struct TModelFile {
    std::string SunAndAir;               // the first comment line, without "# "
    std::optional<TModelOrigin> Origin;  // the "# station" line, when the file has one
    std::vector<TModelTerm> Terms;       // in the file's order

    // The value that each term applies, arcseconds, indexed by TTerm: 0 for a term that is
    // not in the file, not determined or not significant.
    std::array<double, kTermCount> AppliedValues() const;
};

// A model file that cannot be read. what(): "FILE:4: unknown term \"XA\"".
class EModelFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr const char* kModelHeader = "term,value_arcsec,sigma_arcsec,note";

// Reads the model file at `path`. Throws EModelFileError for a file that breaks the rules
// above, EInOutError for one that cannot be opened or read.
TModelFile ReadModelFile(const std::string& path);

// The model file's second comment line for `origin`: "# station lat 55.75, lon 37.62, height
// 150 m; records 2005-06-12T06:00:00Z to 2005-06-12T16:00:00Z\n".
std::string FormatModelOrigin(const TModelOrigin& origin);

// The file's text for `model`: its two comment lines (the second only with an Origin), the
// header and a row per term, each line ending in "\n".
std::string FormatModelFile(const TModelFile& model);

// The model file of a fit: determined terms with their value and sigma, the others noted
// "not determined: confused with X" or "not determined: no data" as the fit's report notes
// them.
TModelFile ModelFileOfFit(const TModelFit& fit, const std::string& sunAndAir,
                          const std::optional<TModelOrigin>& origin);

}  // namespace VarnTrack
