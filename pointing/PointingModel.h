// SPDX-License-Identifier: GPL-3.0-or-later
// The pointing model: a few mechanical terms fitted by least squares to the antenna's measured
// offsets from the Sun, with outlier clipping and a report of the terms the data cannot tell
// apart.
//
// References: G. H. Golub and C. F. Van Loan, Matrix Computations (Johns Hopkins, 4th ed.
// 2013), for the normal equations, their Cholesky factorisation and the covariance of the
// solution. The rejection is iterated k-sigma clipping of the residuals (P. R. Bevington and
// D. K. Robinson, Data Reduction and Error Analysis for the Physical Sciences, McGraw-Hill, 3rd
// ed. 2003, on rejecting data). The terms and their conventions: pointing/PointingTerms.h.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "pointing/MountGeometry.h"
#include "pointing/PointingTerms.h"

namespace VarnTrack {

// One record's offset: the Sun's direction, degrees, and antenna minus Sun, arcseconds, in
// azimuth (wrapped into -180..180 degrees, not multiplied by cos E) and elevation.
struct TOffsetRecord {
    bool HasSun;
    double SunAz, SunEl;
    double DA, DE;
};

// OffsetRecord: the offset of a record from the antenna's and the Sun's directions, degrees.
TOffsetRecord OffsetRecord(double antennaAz, double antennaEl, bool hasSun, double sunAz,
                           double sunEl);

// ParseTerms: the terms of a list such as "IA,CA,TF", or "all" for every term in their fixed
// order. False for an unknown name, a repeated one, an empty name or an empty list, with
// `error` saying which (e.g. `unknown term "XA"`).
bool ParseTerms(const std::string& text, std::vector<TTerm>& terms, std::string& error);

struct TTermResult {
    TTerm Term;
    bool Determined;
    double Value, Sigma;  // arcseconds; 0 when not determined
    // When not determined: the term it is confused with, if any (none when its column is 0:
    // no record constrains it).
    bool HasConfusedWith;
    TTerm ConfusedWith;
};

struct TModelFit {
    std::vector<TTermResult> Terms;  // in the order asked for
    std::size_t Records = 0;         // every record given
    std::size_t Used = 0;            // in the final fit
    std::size_t Rejected = 0;        // clipped as outliers
    std::size_t LeftOut = 0;         // without a Sun point, or the Sun at 85 degrees or higher
    double RmsBefore = 0;            // arcseconds, over the records not left out
    double RmsAfter = 0;             // arcseconds, over the records used, after the model
};

inline constexpr double kMaxFitElevation = 85.0;  // degrees: the azimuth is ill-defined above
inline constexpr double kConfusionCorrelation = 0.999;
inline constexpr int kMaxClipRounds = 10;
inline constexpr double kDefaultClip = 4.0;

// FitModel: least squares of `terms` to `records`.
//   Given:    records  offsets; terms  the terms, in the order they enter;
//             clip     K: a record whose residual exceeds K times the fit's rms in either
//                      equation is dropped and the fit repeated, at most kMaxClipRounds
//                      rounds; 0 keeps every record
//             threads  at most this many threads work on the records; the fit is the same
//                      to the last bit for any number
//   Returned: the fit, values and sigmas in arcseconds
// Notes: each record gives two equations on the sky, dE and dA cos E, the sums over the terms
// of the Offsets column of kTermTable (pointing/PointingTerms.h; here dE = IE + AN cos A -
// AW sin A + TF cos E and dA cos E = IA cos E + CA + NPAE sin E + (AN sin A + AW cos A) sin E),
// of equal weight.
// The rms is over both equations together, sqrt(sum of squares / (2 records)). Terms enter in
// order through a Cholesky factorisation of the normal equations: a term's pivot is the
// residual of its column regressed on the columns of the terms determined before it, so the
// multiple correlation is R^2 = 1 - pivot / |column|^2. A term with R >= kConfusionCorrelation
// is held at 0; it is reported confused with the determined earlier term whose column has the
// largest correlation (|cosine|) with its own. Sigmas are from the covariance
// s^2 N^-1 with s^2 the residual sum of squares over (2 records - determined terms).
TModelFit FitModel(const std::vector<TOffsetRecord>& records, const std::vector<TTerm>& terms,
                   double clip = kDefaultClip, unsigned threads = 1);

// ModelResiduals: the residuals after the model, arcseconds, of each record: elevation and
// azimuth times cos E (NaN for records without a Sun point).
void ModelResiduals(const std::vector<TOffsetRecord>& records, const TModelFit& fit,
                    std::vector<double>& dEl, std::vector<double>& dXel);

// FormatModelFit: the report's lines, each ending in "\n": the header
// "term,value_arcsec,sigma_arcsec,note", one row per term, and the summary line
// "# records N, used N, rejected N, left out N; rms before X, after X arcsec".
std::string FormatModelFit(const TModelFit& fit);

}  // namespace VarnTrack
