// SPDX-License-Identifier: GPL-3.0-or-later
// The pointing model: the mount's mechanical terms fitted by least squares to the antenna's
// measured offsets from the Sun through the mount's exact geometry, with robust rejection of
// outliers, weights per run, terms held at given values, a choice of terms by information
// criterion, and a report that says what the data cannot tell apart.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "pointing/MountGeometry.h"
#include "recording/CoordFile.h"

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

// What a list of terms asks for.
struct TTermList {
    std::vector<TTerm> Terms;  // every term asked for: all's seven first, then those named
    std::vector<TTerm> Named;  // the terms named one by one, in the list's order
    bool All = false;          // the list begins with all or auto
    bool Choose = false;       // the list begins with auto
};

// ParseTermList: the terms of a list such as "IA,CA,TF"; "all" stands for the seven standard
// terms in their fixed order, and "auto" for the same to choose among; either may begin a list
// that names more terms ("all,HASA,HACA", "auto,HESE2").
//   Given:    text  the list; choose  whether "auto" is allowed (else an unknown name)
//   Returned: list; false for an unknown name, a repeated one (all's included), all or auto
//             after the first place, an empty name or an empty list, with `error` saying which
//             (e.g. `unknown term "XA"`)
bool ParseTermList(const std::string& text, bool choose, TTermList& list, std::string& error);

// ParseTerms: ParseTermList's terms, "auto" not allowed.
bool ParseTerms(const std::string& text, std::vector<TTerm>& terms, std::string& error);

// One record as the fit keeps it: what the fit needs and no more (48 bytes).
struct TModelRecord {
    double SunAz, SunEl;  // the Sun's direction, radians
    double DAz, DEl;      // antenna minus Sun, arcseconds: azimuth wrapped, not times cos E
    double Time;          // seconds since the run's start, as the file gives it
    uint32_t File : 30;   // index of the run (below kMostModelRuns)
    uint32_t Flags : 2;   // kRecordHasSun, kRecordFileLeftOut
    float Weight;         // relative to the run's other records, above 0 (1 for coordinate files)
};
static_assert(sizeof(TModelRecord) <= 48);
inline constexpr uint32_t kMostModelRuns = 1u << 30;

inline constexpr uint32_t kRecordHasSun = 1;
inline constexpr uint32_t kRecordFileLeftOut = 2;  // its file did not load completely

// ModelRecord: the fit's record of an offset, `seconds` into the run `file` (below
// kMostModelRuns), with the relative `weight`; and of a loaded point of that run.
TModelRecord ModelRecord(const TOffsetRecord& offset, double seconds, uint32_t file,
                         float weight = 1);
TModelRecord ModelRecord(const CoordFile::TTrackPoint& point, uint32_t file, float weight = 1);

// How the runs are weighted against one another.
enum class TRunWeights {
    Equal,  // every record alike
    Run,    // each run's records by the inverse square of that run's own rms after the fit
};

inline constexpr double kDefaultClip = 4.0;
inline constexpr double kMinimumClip = 2.0;           // a K below it rejects good records
inline constexpr double kDefaultMinElevation = 10.0;  // degrees: refraction is uncertain below
inline constexpr double kDefaultMaxElevation = 85.0;  // degrees: the azimuth is ill-defined above
inline constexpr int kMaxClipRounds = 20;
inline constexpr int kMaxIterations = 20;
inline constexpr double kConvergedStep = 1e-6;  // arcseconds
inline constexpr double kReportedCorrelation = 0.99;
inline constexpr double kRobustSigmaPerMad = 1.4826;

// What to fit.
struct TFitRequest {
    std::vector<TTerm> Terms;  // the terms to fit, any order
    bool Choose = false;       // fit the best subset of Terms by the information criterion
    std::vector<std::pair<TTerm, double>> Fixed;  // terms held at values, arcseconds
    double Clip = kDefaultClip;                   // K; 0 keeps every record
    double MinElevation = kDefaultMinElevation, MaxElevation = kDefaultMaxElevation;  // degrees
    TRunWeights Weights = TRunWeights::Run;
    unsigned Threads = 1;  // the fit is the same to the last bit for any number
    // Where the iteration of the terms not fixed starts, arcseconds by term (an earlier
    // model's values; zeros: the linear solution from nothing).
    std::array<double, kTermCount> Start{};
};

enum class TTermStatus {
    Fitted,
    Fixed,           // held at the value asked for
    NoData,          // held at 0: no record depends on it
    Confused,        // held at 0: its pattern is that of other terms
    NotSignificant,  // left out by the information criterion
};

struct TTermResult {
    TTerm Term;
    TTermStatus Status = TTermStatus::Fitted;
    double Value = 0, Sigma = 0;        // arcseconds; Sigma only when Fitted
    std::vector<TTerm> ConfusedWith;    // Confused: the terms it cannot be told from
    std::optional<double> Correlation;  // Fitted: the largest, when kReportedCorrelation or more
    TTerm CorrelatedWith = TTerm::IA;   // with Correlation: the other term
    bool Determined() const { return Status == TTermStatus::Fitted; }
};

// Each record's part in the fit.
enum class TRecordState : uint8_t { LeftOut, Used, RejectedEl, RejectedXel, RejectedBoth };

struct TModelFit {
    std::vector<TTermResult> Terms;    // the terms asked for and fixed, canonical order
    TMountFaults Faults;               // every term's value, radians (0 where not fitted)
    std::size_t Records = 0;           // every record given
    std::size_t Used = 0;              // in the final fit
    std::size_t Rejected = 0;          // by the robust rejection
    std::size_t LeftOut = 0;           // no Sun point, outside the elevations, or its file failed
    double Effective = 0;              // the effective number of independent records used
    double RmsBefore = 0;              // arcseconds, over the records used or rejected
    double RmsAfter = 0;               // arcseconds, over the records used, after the model
    double RmsAll = 0;                 // arcseconds, over the records used or rejected, after
    double UnitSigma = 0;              // arcseconds: sqrt(weighted sum of squares / (2 n - k))
    bool Clipped = false;              // rejection was on (K > 0)
    bool Converged = true;             // the exact-geometry iterations met kConvergedStep
    int Iterations = 0;                // of the final fit
    double LastStep = 0;               // arcseconds, the largest change of the last iteration
    std::vector<TRecordState> States;  // one per record
};

// FitModel: the pointing model fitted to `records` as `request` asks.
//   given:    records  the store of every run's records, each run's records together in
//                      time order; request  what to fit (terms, fixed terms, rules)
//   returned: the fit, values and sigmas in arcseconds
// Notes:
//   - Records without a Sun, of a file that failed, or with the Sun outside the elevation
//     limits are left out.
//   - Each record gives two equations on the sky: the elevation residual and the azimuth
//     residual times cos E, of the exact geometry (EncoderReadings). The linear model (the
//     small-angle columns of TermColumns) gives the first step and the normal matrix N; the
//     solution of its equations at the exact residuals is then iterated with Newton's steps,
//     the exact geometry's derivatives (TReadingDerivatives) in the cross matrix, until the
//     step is below kConvergedStep, at most kMaxIterations. N decides which terms are held
//     and gives the sigmas.
//   - A term is held at 0 only when its column is 0 or the scaled normal matrix is singular in
//     it (Factorise); otherwise it is fitted, however correlated, and its sigma is the full
//     covariance's: s^2 N^-1 with s^2 the weighted sum of squares over 2n - k, scaled by
//     used / effective records.
//   - The effective count of a run is n (1 - r) / (1 + r), r the lag-one autocorrelation of
//     its residuals after the fit (both axes, at least 0).
//   - Rejection: a record is rejected when its residual on either axis lies more than
//     K x 1.4826 x MAD from that axis's median over the records in use (standardised by its
//     run's weight); the first round takes the residuals before the fit; rounds repeat until
//     nothing changes, at most kMaxClipRounds.
//   - With Choose, subsets of the terms not fixed are scored by the Bayesian information
//     criterion 2n' ln(S/2n) + k ln(2n') (n' effective records, S the weighted sum of squares
//     linearised at the fit of all), and the best subset is fitted: the best of every subset
//     when there are up to 12 such terms; beyond (4096 subsets and more), the subset reached by
//     steps from the best subset of the standard terms among them, each putting in or taking
//     out the one term that lowers the criterion most, until none does.
//   - The sums over the records are formed for the terms not fixed alone, so that a fit of the
//     seven standard terms costs no more for the harmonics in the table.
TModelFit FitModel(std::span<const TModelRecord> records, const TFitRequest& request);

// ModelResidual: the residual of one record with a Sun point after the faults, arcseconds, by
// the exact geometry: elevation and azimuth times cos E.
void ModelResidual(const TModelRecord& record, const TMountFaults& faults, double& dEl,
                   double& dXel);

// ModelResiduals: the residuals after the model's faults, arcseconds, of each record by the
// exact geometry: elevation and azimuth times cos E (NaN for records without a Sun point).
void ModelResiduals(std::span<const TModelRecord> records, const TMountFaults& faults,
                    std::vector<double>& dEl, std::vector<double>& dXel);

// TermNote: a term's note in the model's report and file ("correlated 0.9992 with IA", "fixed",
// "not determined: confused with IA+CA", "not determined: no data", "not significant"; empty
// for a fitted term without a strong correlation).
std::string TermNote(const TTermResult& term);

// FormatModelFit: the report's lines, each ending in "\n": the header
// "term,value_arcsec,sigma_arcsec,note", one row per term, and the closing line
// "# records N, used N, rejected N, left out N, effective N; rms before X, after Y arcsec",
// with clipping a line "# rms after of all records Z arcsec", and when the iterations did not
// converge a line saying so.
std::string FormatModelFit(const TModelFit& fit);

// FittedTermsText: the terms as a title names them: "IA,CA,TF", with held terms marked
// "(held)", fixed ones "=VALUE" and those left out by the criterion not named.
std::string FittedTermsText(const TModelFit& fit);

}  // namespace VarnTrack
