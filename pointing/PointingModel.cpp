// SPDX-License-Identifier: GPL-3.0-or-later
#include "pointing/PointingModel.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <memory>
#include <numbers>
#include <string_view>

#include "ephemeris/AngleUnits.h"
#include "pointing/BlockPool.h"
#include "pointing/ModelAlgebra.h"
#include "pointing/OrderStatistics.h"
#include "pointing/PointingStats.h"
#include "pointing/SkyOffset.h"

namespace VarnTrack {

namespace {

constexpr double kRadiansPerArcsec = AngleUnits::kRadiansPerArcsecond;
constexpr double kSmallestRms = 1e-9;  // arcseconds: a run without noise weighs no more
// arcseconds: the smallest robust scale of the rejection, far below any measurement, so that
// the rounding of a fit without noise rejects nothing
constexpr double kSmallestScale = 1e-4;
constexpr int kMaxChoices = 4;  // of the information criterion, each from the last's fit
// The most terms the criterion chooses among by trying every subset (4096); beyond, stepwise.
constexpr std::size_t kMaxSubsetCandidates = 12;
// arcseconds: the largest change of a term for which Newton's matrix of an earlier solution is
// kept; G changes by that over a radian, so the step stays within 1e-4 of Newton's
constexpr double kCrossRenewal = 10.0;

// The records are worked on in blocks whose size depends on the number of records alone: each
// block's sums are formed on their own, on any thread, and added in the blocks' order, so that
// the fit comes out the same to the last bit whatever the number of threads. A large fit has
// larger blocks, so that the blocks' sums (some kilobytes each with every term of the table)
// stay few.
constexpr std::size_t kFitBlockRecords = 2048;
constexpr std::size_t kMostFitBlocks = 64;

std::size_t FitBlockRecords(std::size_t records)
{
    const std::size_t blocks = (records + kFitBlockRecords - 1) / kFitBlockRecords;
    const std::size_t perBlock = (blocks + kMostFitBlocks - 1) / kMostFitBlocks;
    return std::max<std::size_t>(perBlock, 1) * kFitBlockRecords;
}

// One run's sums over its records used, at one solution: the normal equations (unweighted),
// their twin of the exact geometry's derivatives (when the solution has faults), the count, and
// the lag-one products of consecutive residuals (both axes). The sums are of the fit's packed
// terms (TPackedTerms).
struct TRunSums {
    TNormalEquations Normal;
    TCrossSums Cross;
    std::size_t Used = 0;
    double LagProducts = 0;
    bool HasRecords = false;
    double FirstEl = 0, FirstXel = 0, LastEl = 0, LastXel = 0;

    // Appends `later`, the sums of the records that follow these, over `count` packed terms.
    void Append(const TRunSums& later, std::size_t count)
    {
        if (!later.HasRecords)
            return;
        if (HasRecords)
            LagProducts += LastEl * later.FirstEl + LastXel * later.FirstXel;
        else
            FirstEl = later.FirstEl, FirstXel = later.FirstXel;
        Normal.AddScaled(later.Normal, 1.0, count);
        Cross.AddScaled(later.Cross, 1.0, count);
        Used += later.Used;
        LagProducts += later.LagProducts;
        LastEl = later.LastEl, LastXel = later.LastXel;
        HasRecords = true;
    }
};

// One block of records and its sums at the last pass. The normal matrices depend on the
// records used and not on the solution: they are kept from pass to pass until the rejection
// changes the block's records used.
struct TFitBlock {
    std::size_t Begin = 0, End = 0;
    uint32_t FirstRun = 0;
    std::vector<TRunSums> Runs;  // runs FirstRun, FirstRun + 1, ...
    double SumSquaresAll = 0;    // of the residuals of the records used or rejected
    bool NormalKept = false;     // the Runs' N are those of the records used now
    bool Weighted = false;       // a record's weight is not 1
};

// The azimuth difference a - b, radians, wrapped into -pi..pi (SkyOffset's wrap).
double AzimuthDifferenceRadians(double a, double b)
{
    return AzimuthDifference(a * AngleUnits::kDegreesPerRadian, b * AngleUnits::kDegreesPerRadian) *
           AngleUnits::kRadiansPerDegree;
}

// The fit's working state: each record's state and residuals after the last pass, the runs'
// weights, and the terms' values.
struct TFitState {
    std::vector<TRecordState> States;
    std::unique_ptr<float[]> ResidualEl, ResidualXel;  // arcseconds, where not left out
    std::vector<double> Weights;                       // per run, mean 1 over the records used
    TTermVector X{};                                   // arcseconds, fixed terms included
    bool HasFit = false;                               // X is a fit, not the start
    TCrossSums Cross;                                  // weighted, at CrossAt, when HasCross
    TTermVector CrossAt{};
    bool HasCross = false;
};

// What is fixed for one fit: the records, the rules and the blocks.
class TFitter {
public:
    TFitter(std::span<const TModelRecord> records, const TFitRequest& request, TTermMask free)
        : FRecords(records),
          FRequest(request),
          FPacked(free)
    {
        bool weighted = false;
        for (const TModelRecord& record : records) {
            FRuns = std::max<std::size_t>(FRuns, std::size_t(record.File) + 1);
            weighted = weighted || record.Weight != 1;
        }
        // The records' weights are relative within their run: scaled to a mean of 1 over the
        // run's usable records (1 where they are all 1).
        FWeightScale.assign(FRuns, 1.0);
        if (weighted) {
            std::vector<double> weights(FRuns, 0.0), usable(FRuns, 0.0);
            for (const TModelRecord& record : records) {
                if (Usable(record)) {
                    weights[record.File] += record.Weight;
                    usable[record.File] += 1;
                }
            }
            for (std::size_t f = 0; f < FRuns; ++f)
                if (weights[f] > 0)
                    FWeightScale[f] = usable[f] / weights[f];
        }
        const std::size_t blockRecords = FitBlockRecords(records.size());
        FBlocks.resize((records.size() + blockRecords - 1) / blockRecords);
        FPool.emplace(request.Threads, FBlocks.size());
        for (std::size_t b = 0; b < FBlocks.size(); ++b) {
            TFitBlock& block = FBlocks[b];
            block.Begin = b * blockRecords;
            block.End = std::min(records.size(), block.Begin + blockRecords);
            uint32_t first = records[block.Begin].File, last = first;
            for (std::size_t r = block.Begin; r < block.End; ++r) {
                first = std::min<uint32_t>(first, records[r].File);
                last = std::max<uint32_t>(last, records[r].File);
                block.Weighted = block.Weighted || Weight(records[r]) != 1;
            }
            block.FirstRun = first;
            block.Runs.resize(std::size_t(last - first) + 1);
        }
    }

    std::size_t Runs() const { return FRuns; }
    std::span<const TModelRecord> Records() const { return FRecords; }
    const TFitRequest& Request() const { return FRequest; }
    const TPackedTerms& Packed() const { return FPacked; }

    bool Usable(const TModelRecord& record) const;
    // A record's weight within the fit: its own, scaled to a mean of 1 over its run.
    double Weight(const TModelRecord& record) const
    {
        return FWeightScale[record.File] * double(record.Weight);
    }
    // Marks every record used or left out, with its residuals before any fit (the offsets on
    // the sky); the sum of squares of the offsets of those used.
    std::size_t Classify(TFitState& state, double& sumSquaresBefore);
    // The residuals of every record not left out at state.X, and each run's sums over the
    // records used, in the runs' order; with `derivatives` their cross sums too.
    std::vector<TRunSums> Pass(TFitState& state, bool derivatives, double& sumSquaresAll);
    // The rejection's round at the last pass's residuals.
    bool Reject(TFitState& state);

private:
    void EvaluateBlock(TFitBlock& block, const std::optional<TMount>& mount, bool derivatives,
                       TFitState& state) const;

    std::span<const TModelRecord> FRecords;
    const TFitRequest& FRequest;
    const TPackedTerms FPacked;  // the terms not fixed: the sums' terms
    std::size_t FRuns = 0;
    std::vector<double> FWeightScale;  // per run: its records' weights to a mean of 1
    std::vector<TFitBlock> FBlocks;
    mutable std::optional<TBlockPool> FPool;
};

bool TFitter::Usable(const TModelRecord& record) const
{
    // In radians, as the records were converted: a limit given in degrees holds exactly.
    const double el = record.SunEl;
    return (record.Flags & kRecordHasSun) != 0 && (record.Flags & kRecordFileLeftOut) == 0 &&
           std::isfinite(record.SunAz) && std::isfinite(record.SunEl) &&
           std::isfinite(record.DAz) && std::isfinite(record.DEl) &&
           el >= FRequest.MinElevation * AngleUnits::kRadiansPerDegree &&
           el <= FRequest.MaxElevation * AngleUnits::kRadiansPerDegree;
}

std::size_t TFitter::Classify(TFitState& state, double& sumSquaresBefore)
{
    std::vector<double> blockSums(FBlocks.size(), 0.0);
    std::vector<std::size_t> blockUsed(FBlocks.size(), 0);
    FPool->Run(FBlocks.size(), [&](std::size_t b) {
        FBlocks[b].NormalKept = false;
        for (std::size_t r = FBlocks[b].Begin; r < FBlocks[b].End; ++r) {
            const TModelRecord& record = FRecords[r];
            if (!Usable(record)) {
                state.States[r] = TRecordState::LeftOut;
                continue;
            }
            state.States[r] = TRecordState::Used;
            const double xel = record.DAz * std::cos(record.SunEl);
            state.ResidualEl[r] = float(record.DEl);
            state.ResidualXel[r] = float(xel);
            blockSums[b] += record.DEl * record.DEl + xel * xel;
            ++blockUsed[b];
        }
    });
    std::size_t used = 0;
    sumSquaresBefore = 0;
    for (std::size_t b = 0; b < FBlocks.size(); ++b) {
        sumSquaresBefore += blockSums[b];
        used += blockUsed[b];
    }
    return used;
}

// EvaluateBlock: the exact residuals of the block's records on `mount`: the observed offset
// less the offset the mount with its faults shows, on the sky (none without a mount: a mount
// without faults shows none).
void TFitter::EvaluateBlock(TFitBlock& block, const std::optional<TMount>& mount, bool derivatives,
                            TFitState& state) const
{
    const bool keepNormal = block.NormalKept;
    for (TRunSums& run : block.Runs) {
        const TTermMatrix normal = run.Normal.N;
        run = TRunSums{};
        if (keepNormal)
            run.Normal.N = normal;
    }
    double sumSquaresAll = 0;
    const std::size_t count = FPacked.Count;
    TTermVector columnsEl, columnsXel, exactEl, exactXel;
    TReadingDerivatives readingDerivatives;
    for (std::size_t r = block.Begin; r < block.End; ++r) {
        const TRecordState recordState = state.States[r];
        if (recordState == TRecordState::LeftOut)
            continue;
        const TModelRecord& record = FRecords[r];
        const double sinA = std::sin(record.SunAz), cosA = std::cos(record.SunAz);
        const double sinE = std::sin(record.SunEl), cosE = std::cos(record.SunEl);
        double el = record.DEl, xel = record.DAz * cosE;
        if (mount) {
            const TAzEl model =
                derivatives ? mount->EncoderReadings(sinA, cosA, sinE, cosE, readingDerivatives)
                            : mount->EncoderReadings(sinA, cosA, sinE, cosE);
            el -= (model.El - record.SunEl) / kRadiansPerArcsec;
            xel -= AzimuthDifferenceRadians(model.Az, record.SunAz) / kRadiansPerArcsec * cosE;
        }
        state.ResidualEl[r] = float(el);
        state.ResidualXel[r] = float(xel);
        sumSquaresAll += el * el + xel * xel;
        if (recordState != TRecordState::Used)
            continue;
        TRunSums& run = block.Runs[record.File - block.FirstRun];
        const double weight = block.Weighted ? Weight(record) : 1.0;
        PackedColumns(FPacked, sinA, cosA, sinE, cosE, columnsEl, columnsXel);
        if (keepNormal)
            run.Normal.AddResiduals(columnsEl, columnsXel, el, xel, weight, count);
        else
            run.Normal.Add(columnsEl, columnsXel, el, xel, weight, count);
        if (mount && derivatives) {
            for (std::size_t k = 0; k < count; ++k) {
                exactEl[k] = readingDerivatives.El[FPacked.Index[k]];
                exactXel[k] = readingDerivatives.Az[FPacked.Index[k]] * cosE;
            }
            run.Cross.Add(columnsEl, columnsXel, exactEl, exactXel, weight, count);
        }
        ++run.Used;
        // The autocorrelation of the residuals each standardised by its weight.
        if (block.Weighted) {
            const double root = std::sqrt(weight);
            el *= root, xel *= root;
        }
        if (run.HasRecords)
            run.LagProducts += run.LastEl * el + run.LastXel * xel;
        else
            run.FirstEl = el, run.FirstXel = xel, run.HasRecords = true;
        run.LastEl = el, run.LastXel = xel;
    }
    block.SumSquaresAll = sumSquaresAll;
    block.NormalKept = true;
}

std::vector<TRunSums> TFitter::Pass(TFitState& state, bool derivatives, double& sumSquaresAll)
{
    TMountFaults faults;
    bool faulty = false;
    for (std::size_t j = 0; j < kTermCount; ++j) {
        faults.Terms[j] = state.X[j] * kRadiansPerArcsec;
        faulty = faulty || faults.Terms[j] != 0;
    }
    std::optional<TMount> mount;
    if (faulty)
        mount.emplace(faults, FPacked.Harmonics);
    FPool->Run(FBlocks.size(),
               [&](std::size_t b) { EvaluateBlock(FBlocks[b], mount, derivatives, state); });
    std::vector<TRunSums> runs(FRuns);
    sumSquaresAll = 0;
    for (const TFitBlock& block : FBlocks) {
        sumSquaresAll += block.SumSquaresAll;
        for (std::size_t i = 0; i < block.Runs.size(); ++i)
            runs[block.FirstRun + i].Append(block.Runs[i], FPacked.Count);
    }
    return runs;
}

// RunWeights: each run's weight, the inverse square of its rms after the fit, scaled to a
// mean of 1 over the records used.
void RunWeights(const std::vector<TRunSums>& runs, std::vector<double>& weights)
{
    double weighted = 0, used = 0;
    for (std::size_t f = 0; f < runs.size(); ++f) {
        if (runs[f].Used == 0)
            continue;
        const double rms = std::sqrt(runs[f].Normal.C / (2.0 * double(runs[f].Used)));
        weights[f] = 1.0 / std::pow(std::max(rms, kSmallestRms), 2);
        weighted += weights[f] * double(runs[f].Used);
        used += double(runs[f].Used);
    }
    for (double& weight : weights)
        weight *= used / weighted;
}

// The weighted normal equations of every run, and their twin of the exact derivatives, in the
// terms' places.
TNormalEquations WeightedNormal(const std::vector<TRunSums>& runs,
                                const std::vector<double>& weights, const TPackedTerms& packed,
                                TCrossSums& cross)
{
    TNormalEquations normal;
    TCrossSums packedCross;
    for (std::size_t f = 0; f < runs.size(); ++f) {
        if (runs[f].Used > 0) {
            normal.AddScaled(runs[f].Normal, weights[f], packed.Count);
            packedCross.AddScaled(runs[f].Cross, weights[f], packed.Count);
        }
    }
    cross = packedCross.Unpacked(packed);
    normal = normal.Unpacked(packed);
    normal.Mirror();
    return normal;
}

// EffectiveRecords: the records used as independent ones: each run's n (1 - r) / (1 + r), r its
// residuals' lag-one autocorrelation (at least 0; at most n, at least 1 record).
double EffectiveRecords(const std::vector<TRunSums>& runs)
{
    double effective = 0;
    for (const TRunSums& run : runs) {
        if (run.Used == 0)
            continue;
        const double n = double(run.Used);
        const double r =
            run.Normal.C > 0 ? std::clamp(run.LagProducts / run.Normal.C, 0.0, 1.0) : 0.0;
        effective += std::clamp(n * (1.0 - r) / (1.0 + r), 1.0, n);
    }
    return effective;
}

// The outcome of the iterations of one set of terms.
struct TIterated {
    TFactorisation Factors;
    std::vector<TRunSums> Runs;  // at the final solution
    TNormalEquations Normal;     // weighted, at the final solution
    double SumSquaresAll = 0;    // unweighted, records used or rejected
    int Iterations = 0;          // steps taken
    bool Converged = false;
    double LastStep = 0;
};

// Iterate: the solution of J'W r = 0 for the terms `free`, J the linear model's columns and r
// the exact geometry's residuals, the runs' weights W renewed from each solution's residuals.
// Newton's step M^-1 J'W r, M = J'W G with G the exact derivatives, converges in a few passes
// even where poorly determined terms reach degrees; at the start (no faults, G = J) and where M
// is singular the step is N^-1 J'W r (the chord), which converges to the same solution.
TIterated Iterate(TFitter& fitter, TTermMask free, TFitState& state)
{
    TIterated result;
    const bool runWeights = fitter.Request().Weights == TRunWeights::Run;
    TCrossSums cross;
    while (true) {
        const bool exact =
            std::any_of(state.X.begin(), state.X.end(), [](double x) { return x != 0; });
        double moved = 0;  // since the cross sums were formed
        for (std::size_t j = 0; j < kTermCount; ++j)
            moved = std::max(moved, std::fabs(state.X[j] - state.CrossAt[j]));
        const bool renew = exact && (!state.HasCross || moved > kCrossRenewal);
        result.Runs = fitter.Pass(state, renew, result.SumSquaresAll);
        if (runWeights && state.HasFit)
            RunWeights(result.Runs, state.Weights);
        result.Normal = WeightedNormal(result.Runs, state.Weights, fitter.Packed(), cross);
        if (renew) {
            state.Cross = cross;
            state.CrossAt = state.X;
            state.HasCross = true;
        }
        result.Factors = Factorise(result.Normal, free);
        TTermVector step;
        if (!exact || !state.HasCross ||
            !SolveCross(result.Factors, state.Cross.M, result.Normal.B, step))
            step = SolveFactorised(result.Factors, result.Normal.B);
        double largest = 0;
        for (std::size_t j = 0; j < kTermCount; ++j)
            if (HasTerm(free, j))
                largest = std::max(largest, std::fabs(step[j]));
        result.LastStep = largest;
        // A step below the limit is not taken: the residuals and sums are those of X.
        if (state.HasFit && largest < kConvergedStep) {
            result.Converged = true;
            break;
        }
        if (result.Iterations == kMaxIterations)
            break;
        ++result.Iterations;
        for (std::size_t j = 0; j < kTermCount; ++j)
            if (HasTerm(free, j))
                state.X[j] = HasTerm(result.Factors.Determined, j) ? state.X[j] + step[j] : 0.0;
        state.HasFit = true;
    }
    return result;
}

// Reject: every record not left out judged against the residuals of the records in use, each
// axis apart, standardised by its run's weight; true when a record changed its state.
bool TFitter::Reject(TFitState& state)
{
    std::vector<double> spread(FRuns);  // each run's standardising factor, sqrt(weight)
    for (std::size_t f = 0; f < FRuns; ++f)
        spread[f] = std::sqrt(state.Weights[f]);
    // The standardised residual of a record on an axis (0 elevation, 1 across): by its run's
    // weight and its own.
    const auto standardised = [&](std::size_t axis, std::size_t r) {
        const float* residuals = axis == 0 ? state.ResidualEl.get() : state.ResidualXel.get();
        const TModelRecord& record = FRecords[r];
        const double factor = spread[record.File], weight = Weight(record);
        return weight == 1 ? float(residuals[r] * factor)
                           : float(residuals[r] * factor * std::sqrt(weight));
    };
    const auto runBlocks = [&](const std::function<void(std::size_t)>& work) {
        FPool->Run(FBlocks.size(), work);
    };
    const std::size_t used =
        std::size_t(std::count(state.States.begin(), state.States.end(), TRecordState::Used));
    if (used == 0)
        return false;
    // Each axis's centre and robust scale (1.4826 MAD) over the records in use, the medians
    // found where the residuals lie.
    std::array<double, 2> centre{}, scale{};
    for (std::size_t axis = 0; axis < 2; ++axis) {
        const float* residuals = axis == 0 ? state.ResidualEl.get() : state.ResidualXel.get();
        const auto inUse = [&](std::size_t b, const auto& take) {
            const TFitBlock& block = FBlocks[b];
            // A block of one run without weights has one factor: its records need not be read.
            if (block.Runs.size() == 1 && !block.Weighted) {
                const double factor = spread[block.FirstRun];
                for (std::size_t r = block.Begin; r < block.End; ++r)
                    if (state.States[r] == TRecordState::Used)
                        take(float(residuals[r] * factor));
                return;
            }
            for (std::size_t r = block.Begin; r < block.End; ++r)
                if (state.States[r] == TRecordState::Used)
                    take(standardised(axis, r));
        };
        centre[axis] = MedianOf(FBlocks.size(), used, runBlocks, inUse);
        const auto distance = [&](std::size_t b, const auto& take) {
            inUse(b, [&](float value) { take(float(std::fabs(value - centre[axis]))); });
        };
        scale[axis] = kRobustSigmaPerMad * MedianOf(FBlocks.size(), used, runBlocks, distance);
    }
    const double centreEl = centre[0], centreXel = centre[1];
    const double scaleEl = scale[0], scaleXel = scale[1];
    const double limitEl = FRequest.Clip * std::max(scaleEl, kSmallestScale);
    const double limitXel = FRequest.Clip * std::max(scaleXel, kSmallestScale);

    std::vector<char> changed(FBlocks.size(), 0);
    FPool->Run(FBlocks.size(), [&](std::size_t b) {
        for (std::size_t r = FBlocks[b].Begin; r < FBlocks[b].End; ++r) {
            const TRecordState before = state.States[r];
            if (before == TRecordState::LeftOut)
                continue;
            const bool offEl = std::fabs(standardised(0, r) - centreEl) > limitEl;
            const bool offXel = std::fabs(standardised(1, r) - centreXel) > limitXel;
            const TRecordState after = offEl && offXel ? TRecordState::RejectedBoth
                                       : offEl         ? TRecordState::RejectedEl
                                       : offXel        ? TRecordState::RejectedXel
                                                       : TRecordState::Used;
            if ((after == TRecordState::Used) != (before == TRecordState::Used)) {
                changed[b] = 1;
                FBlocks[b].NormalKept = false;
            }
            state.States[r] = after;
        }
    });
    return std::any_of(changed.begin(), changed.end(), [](char c) { return c != 0; });
}

// FitTerms: the rounds of rejection around the iterations of the terms `free`; the first round
// judges the residuals before any fit when `fromStart`.
TIterated FitTerms(TFitter& fitter, TTermMask free, TFitState& state, bool fromStart)
{
    const double clip = fitter.Request().Clip;
    if (clip > 0 && fromStart) {
        // Without fixed terms the residuals before the fit are Classify's.
        if (std::any_of(state.X.begin(), state.X.end(), [](double x) { return x != 0; })) {
            double sumSquaresAll = 0;
            fitter.Pass(state, false, sumSquaresAll);
        }
        fitter.Reject(state);
    }
    TIterated iterated = Iterate(fitter, free, state);
    for (int round = 1; clip > 0 && round <= kMaxClipRounds; ++round) {
        if (!fitter.Reject(state))
            break;
        iterated = Iterate(fitter, free, state);
    }
    return iterated;
}

// A subset's standing by the information criterion: the lower score is better; at equal
// scores fewer terms determined. A subset with a term held (its pattern carried by others) is
// its determined terms' subset under another name, and is not taken.
struct TStanding {
    double Score = std::numeric_limits<double>::infinity();
    std::size_t Determined = 0;
    bool Held = false;

    bool Better(const TStanding& other) const
    {
        if (Held)
            return false;
        return Score < other.Score || (Score == other.Score && Determined < other.Determined);
    }
};

// The subsets of the fit of `free` by the Bayesian information criterion
// 2n' ln(S/2n) + k ln(2n'), S linearised at that fit (SubsetSumSquares).
class TCriterion {
public:
    TCriterion(const TIterated& all, const TTermVector& x, TTermMask free, std::size_t used,
               double effective)
        : FAll(all),
          FX(x),
          FFree(free),
          FEquations(2.0 * double(used)),
          FEffectiveEquations(2.0 * effective)
    {
    }

    // The standing of `subset`, and in `determined` its terms determined.
    TStanding Of(TTermMask subset, TTermMask& determined) const
    {
        TStanding standing;
        const double sumSquares = SubsetSumSquares(FAll.Normal, FX, FFree, subset, determined);
        standing.Determined = std::size_t(std::popcount(determined));
        standing.Held = determined != subset;
        standing.Score = FEffectiveEquations * std::log(std::max(sumSquares, 1e-300) / FEquations) +
                         double(standing.Determined) * std::log(FEffectiveEquations);
        return standing;
    }

private:
    const TIterated& FAll;
    const TTermVector& FX;
    TTermMask FFree;
    double FEquations, FEffectiveEquations;
};

// BestSubset: the best of every subset of the terms `bits`.
TTermMask BestSubset(const TCriterion& criterion, const std::vector<std::size_t>& bits,
                     TStanding& bestStanding)
{
    TTermMask best = 0, determined = 0;
    bestStanding = {};
    for (uint32_t pick = 0; pick < (1u << bits.size()); ++pick) {
        TTermMask subset = 0;
        for (std::size_t i = 0; i < bits.size(); ++i)
            if (pick >> i & 1u)
                subset |= 1u << bits[i];
        const TStanding standing = criterion.Of(subset, determined);
        if (standing.Better(bestStanding)) {
            best = subset;
            bestStanding = standing;
        }
    }
    return best;
}

// ChooseTerms: the subset of `free` with the lowest Bayesian information criterion, from the
// fit of them all: the best of every subset for up to kMaxSubsetCandidates terms. Beyond, by
// steps: from the best subset of the standard terms among them, each step puts in or takes
// out the one term that lowers the criterion most, until none lowers it. (Steps from all the
// terms lose standard terms early to the harmonics of the elevation, which together mimic
// them, and end with more terms.) Ties go to fewer terms, then to the subset found first.
TTermMask ChooseTerms(const TIterated& all, const TTermVector& x, TTermMask free, std::size_t used,
                      double effective)
{
    const TCriterion criterion(all, x, free, used, effective);
    std::vector<std::size_t> bits, standard;
    for (std::size_t j = 0; j < kTermCount; ++j) {
        if (!HasTerm(free, j))
            continue;
        bits.push_back(j);
        if (j < kStandardTermCount)
            standard.push_back(j);
    }
    TStanding bestStanding;
    if (bits.size() <= kMaxSubsetCandidates)
        return BestSubset(criterion, bits, bestStanding);
    TTermMask best = BestSubset(criterion, standard, bestStanding), determined = 0;
    while (true) {
        TTermMask step = best;
        TStanding stepStanding = bestStanding;
        for (std::size_t j : bits) {
            const TTermMask toggled = best ^ (1u << j);
            const TStanding standing = criterion.Of(toggled, determined);
            if (standing.Better(stepStanding)) {
                step = toggled;
                stepStanding = standing;
            }
        }
        if (step == best)
            return best;
        best = step;
        bestStanding = stepStanding;
    }
}

std::string Fixed4(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.4f", value);
    std::string result = text;
    if (result == "-0.0000")
        result = "0.0000";
    return result;
}

}  // namespace

TOffsetRecord OffsetRecord(double antennaAz, double antennaEl, bool hasSun, double sunAz,
                           double sunEl)
{
    if (!hasSun)
        return {false, 0, 0, 0, 0};
    const TSkyOffset offset =
        SkyOffset(antennaAz, antennaEl, sunAz, sunEl, AngleUnits::kArcsecondsPerDegree);
    return {true, sunAz, sunEl, offset.Azimuth, offset.Elevation};
}

namespace {

// The term named `name`; false when there is none.
bool FindTerm(std::string_view name, TTerm& found)
{
    for (const TTermRow& row : kTermTable) {
        if (row.Name == name) {
            found = row.Term;
            return true;
        }
    }
    return false;
}

// Why `name` is no term, with a hint for a harmonic's order written wrong: "HASA1" (the first
// is written without its digit), "HASA4" (they go to 3).
std::string UnknownTermText(const std::string& name)
{
    std::string text = "unknown term \"" + name + "\"";
    TTerm harmonic;
    if (name.size() > 1 && name.back() >= '1' && name.back() <= '9' &&
        FindTerm(std::string_view(name).substr(0, name.size() - 1), harmonic) &&
        kTermTable[std::size_t(harmonic)].Harmonic.Order == 1) {
        const std::string base = name.substr(0, name.size() - 1);
        text += name.back() == '1' ? " (the first harmonic is written " + base + ")"
                                   : " (the harmonics go up to " + base + "3)";
    }
    return text;
}

}  // namespace

bool ParseTermList(const std::string& text, bool choose, TTermList& list, std::string& error)
{
    list = {};
    if (text.empty()) {
        error = "empty list of terms";
        return false;
    }
    std::size_t begin = 0;
    while (true) {
        const std::size_t end = std::min(text.find(',', begin), text.size());
        const std::string name = text.substr(begin, end - begin);
        TTerm term;
        if (name == "all" || (choose && name == "auto")) {
            if (begin != 0) {
                error = "\"" + name + "\" only begins a list of terms";
                return false;
            }
            list.All = true;
            list.Choose = name == "auto";
            list.Terms.assign(kStandardTerms.begin(), kStandardTerms.end());
        } else if (FindTerm(name, term)) {
            if (std::find(list.Terms.begin(), list.Terms.end(), term) != list.Terms.end()) {
                const bool standard = std::size_t(term) < kStandardTermCount;
                error = "term " + name + " repeated" +
                        (list.All && standard
                             ? std::string(": ") + (list.Choose ? "auto" : "all") + " has it"
                             : "");
                return false;
            }
            list.Terms.push_back(term);
            list.Named.push_back(term);
        } else {
            error = name.empty() ? "empty term name" : UnknownTermText(name);
            return false;
        }
        if (end == text.size())
            return true;
        begin = end + 1;
    }
}

bool ParseTerms(const std::string& text, std::vector<TTerm>& terms, std::string& error)
{
    TTermList list;
    const bool parsed = ParseTermList(text, false, list, error);
    terms = std::move(list.Terms);
    return parsed;
}

TModelRecord ModelRecord(const TOffsetRecord& offset, double seconds, uint32_t file, float weight)
{
    return {offset.SunAz * AngleUnits::kRadiansPerDegree,
            offset.SunEl * AngleUnits::kRadiansPerDegree,
            offset.DA,
            offset.DE,
            seconds,
            file,
            offset.HasSun ? kRecordHasSun : 0u,
            weight};
}

TModelRecord ModelRecord(const CoordFile::TTrackPoint& point, uint32_t file, float weight)
{
    return ModelRecord(
        OffsetRecord(point.AntennaAz, point.AntennaEl, point.HasSun, point.SunAz, point.SunEl),
        point.Seconds, file, weight);
}

TModelFit FitModel(std::span<const TModelRecord> records, const TFitRequest& request)
{
    TModelFit fit;
    fit.Records = records.size();
    fit.Clipped = request.Clip > 0;
    TTermMask asked = 0, fixed = 0;
    for (TTerm term : request.Terms)
        asked |= 1u << std::size_t(term);
    for (const auto& [term, value] : request.Fixed)
        fixed |= 1u << std::size_t(term);
    const TTermMask free = asked & ~fixed;
    TFitter fitter(records, request, free);
    TFitState state;
    state.States.assign(records.size(), TRecordState::LeftOut);
    state.ResidualEl = std::make_unique_for_overwrite<float[]>(records.size());
    state.ResidualXel = std::make_unique_for_overwrite<float[]>(records.size());
    state.Weights.assign(fitter.Runs(), 1.0);

    for (const auto& [term, value] : request.Fixed)
        state.X[std::size_t(term)] = value;
    for (std::size_t j = 0; j < kTermCount; ++j)
        if (HasTerm(free, j))
            state.X[j] = request.Start[j];

    double sumSquaresBefore = 0;
    const std::size_t usable = fitter.Classify(state, sumSquaresBefore);
    fit.LeftOut = records.size() - usable;
    if (usable > 0)
        fit.RmsBefore = std::sqrt(sumSquaresBefore / (2.0 * double(usable)));

    TIterated iterated = FitTerms(fitter, free, state, true);
    TTermMask chosen = free;
    if (request.Choose) {
        std::size_t used = 0;
        for (const TRunSums& run : iterated.Runs)
            used += run.Used;
        // The criterion is linearised at the fit of the terms chosen so far: chosen again from
        // the exact fit of the new choice until the choice stays.
        TTermMask fitted = free;
        for (int choice = 0; choice < kMaxChoices; ++choice) {
            chosen = ChooseTerms(iterated, state.X, free, used, EffectiveRecords(iterated.Runs));
            if (chosen == fitted)
                break;
            for (std::size_t j = 0; j < kTermCount; ++j)
                if (HasTerm(free, j) && !HasTerm(chosen, j))
                    state.X[j] = 0;
            iterated = FitTerms(fitter, chosen, state, false);
            fitted = chosen;
            used = 0;
            for (const TRunSums& run : iterated.Runs)
                used += run.Used;
        }
        chosen = fitted;
    }

    for (const TRunSums& run : iterated.Runs)
        fit.Used += run.Used;
    fit.Rejected = usable - fit.Used;
    fit.Effective = EffectiveRecords(iterated.Runs);
    fit.Converged = iterated.Converged;
    fit.Iterations = iterated.Iterations;
    fit.LastStep = iterated.LastStep;
    double sumSquaresUsed = 0;
    for (const TRunSums& run : iterated.Runs)
        sumSquaresUsed += run.Normal.C;
    if (fit.Used > 0)
        fit.RmsAfter = std::sqrt(sumSquaresUsed / (2.0 * double(fit.Used)));
    if (usable > 0)
        fit.RmsAll = std::sqrt(iterated.SumSquaresAll / (2.0 * double(usable)));

    // Sigmas from the full covariance, with 2n - k degrees of freedom and the effective count.
    const TFactorisation& factors = iterated.Factors;
    const double freedom = 2.0 * double(fit.Used) - double(factors.DeterminedCount);
    const double variance =
        freedom > 0 ? iterated.Normal.C / freedom : std::numeric_limits<double>::quiet_NaN();
    fit.UnitSigma = std::sqrt(variance);
    const double dependence = fit.Effective > 0 ? double(fit.Used) / fit.Effective : 1.0;
    const TTermMatrix covariance = Covariance(factors);

    for (std::size_t j = 0; j < kTermCount; ++j) {
        const TTerm term = kAllTerms[j];
        if (!HasTerm(asked | fixed, j))
            continue;
        TTermResult result;
        result.Term = term;
        if (HasTerm(fixed, j)) {
            result.Status = TTermStatus::Fixed;
            result.Value = state.X[j];
        } else if (!HasTerm(chosen, j)) {
            result.Status = TTermStatus::NotSignificant;
        } else if (factors.Held[j] == THeld::NoData) {
            result.Status = TTermStatus::NoData;
        } else if (factors.Held[j] == THeld::Confused) {
            result.Status = TTermStatus::Confused;
            for (std::size_t c = 0; c < kTermCount; ++c)
                if (HasTerm(factors.ConfusedWith[j], c))
                    result.ConfusedWith.push_back(kAllTerms[c]);
        } else {
            result.Value = state.X[j];
            result.Sigma = std::sqrt(variance * covariance[j][j] * dependence);
            double correlation = 0;
            std::size_t other = 0;
            if (LargestCorrelation(covariance, factors.Determined, j, correlation, other) &&
                std::fabs(correlation) >= kReportedCorrelation) {
                result.Correlation = correlation;
                result.CorrelatedWith = kAllTerms[other];
            }
        }
        fit.Terms.push_back(result);
    }
    for (std::size_t j = 0; j < kTermCount; ++j)
        fit.Faults.Terms[j] = state.X[j] * kRadiansPerArcsec;
    fit.States = std::move(state.States);
    return fit;
}

void ModelResidual(const TModelRecord& record, const TMountFaults& faults, double& dEl,
                   double& dXel)
{
    const TAzEl model = EncoderReadings({record.SunAz, record.SunEl}, faults);
    dEl = record.DEl - (model.El - record.SunEl) / kRadiansPerArcsec;
    dXel = (record.DAz - AzimuthDifferenceRadians(model.Az, record.SunAz) / kRadiansPerArcsec) *
           std::cos(record.SunEl);
}

void ModelResiduals(std::span<const TModelRecord> records, const TMountFaults& faults,
                    std::vector<double>& dEl, std::vector<double>& dXel)
{
    dEl.assign(records.size(), std::numeric_limits<double>::quiet_NaN());
    dXel.assign(records.size(), std::numeric_limits<double>::quiet_NaN());
    for (std::size_t r = 0; r < records.size(); ++r)
        if ((records[r].Flags & kRecordHasSun) != 0)
            ModelResidual(records[r], faults, dEl[r], dXel[r]);
}

std::string TermNote(const TTermResult& term)
{
    switch (term.Status) {
    case TTermStatus::Fitted:
        return term.Correlation ? "correlated " + Fixed4(*term.Correlation) + " with " +
                                      std::string(TermName(term.CorrelatedWith))
                                : "";
    case TTermStatus::Fixed: return "fixed";
    case TTermStatus::NoData: return "not determined: no data";
    case TTermStatus::Confused: {
        std::string note = "not determined: confused with ";
        for (std::size_t i = 0; i < term.ConfusedWith.size(); ++i)
            note += (i > 0 ? "+" : "") + std::string(TermName(term.ConfusedWith[i]));
        return note;
    }
    case TTermStatus::NotSignificant: return "not significant";
    }
    return "";
}

std::string FormatModelFit(const TModelFit& fit)
{
    std::string text = "term,value_arcsec,sigma_arcsec,note\n";
    for (const TTermResult& term : fit.Terms) {
        const bool fitted = term.Status == TTermStatus::Fitted;
        const bool applied = fitted || term.Status == TTermStatus::Fixed;
        text += std::string(TermName(term.Term)) + "," + (applied ? Fixed4(term.Value) : "0") + ",";
        if (fitted && std::isfinite(term.Sigma))
            text += Fixed4(term.Sigma);
        text += "," + TermNote(term) + "\n";
    }
    text += "# records " + std::to_string(fit.Records) + ", used " + std::to_string(fit.Used) +
            ", rejected " + std::to_string(fit.Rejected) + ", left out " +
            std::to_string(fit.LeftOut) + ", effective " +
            std::to_string(static_cast<long long>(std::llround(fit.Effective))) + "; rms before " +
            Fixed4(fit.RmsBefore) + ", after " + Fixed4(fit.RmsAfter) + " arcsec\n";
    if (fit.Clipped)
        text += "# rms after of all records " + Fixed4(fit.RmsAll) + " arcsec\n";
    if (!fit.Converged)
        text += "# the fit did not converge: its last step was " + Fixed4(fit.LastStep) +
                " arcsec after " + std::to_string(fit.Iterations) + " iterations\n";
    return text;
}

std::string FittedTermsText(const TModelFit& fit)
{
    std::string text;
    for (const TTermResult& term : fit.Terms) {
        if (term.Status == TTermStatus::NotSignificant)
            continue;
        if (!text.empty())
            text += ",";
        text += TermName(term.Term);
        if (term.Status == TTermStatus::Fixed)
            text += "=" + Fixed4(term.Value);
        else if (term.Status == TTermStatus::NoData || term.Status == TTermStatus::Confused)
            text += "(held)";
    }
    return text.empty() ? "no terms" : text;
}

}  // namespace VarnTrack
