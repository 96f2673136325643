// SPDX-License-Identifier: GPL-3.0-or-later
#include "pointing/PointingModel.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <system_error>
#include <thread>

#include "ephemeris/AngleUnits.h"
#include "pointing/SkyOffset.h"

namespace VarnTrack {

namespace {

// One record's two equations on the sky: the elevation equation and the azimuth equation
// times cos E, with a column value per term asked for (0 past them). Left unset when made, so
// that the fit's table of all records costs no pass to clear.
struct TEquations {
    std::array<double, kTermCount> El, Xel;
    double ObservedEl, ObservedXel;
};

bool Usable(const TOffsetRecord& record)
{
    return record.HasSun && record.SunEl < kMaxFitElevation && std::isfinite(record.SunAz) &&
           std::isfinite(record.SunEl) && std::isfinite(record.DA) && std::isfinite(record.DE);
}

TEquations Equations(const TOffsetRecord& record, const std::vector<TTerm>& terms)
{
    const double a = record.SunAz * AngleUnits::kRadiansPerDegree,
                 e = record.SunEl * AngleUnits::kRadiansPerDegree;
    const double sinA = std::sin(a), cosA = std::cos(a), sinE = std::sin(e), cosE = std::cos(e);
    TEquations equations{};
    for (std::size_t j = 0; j < terms.size(); ++j)
        TermColumns(terms[j], sinA, cosA, sinE, cosE, equations.El[j], equations.Xel[j]);
    equations.ObservedEl = record.DE;
    equations.ObservedXel = record.DA * cosE;
    return equations;
}

// One least-squares solution over the records marked used.
struct TSolution {
    std::array<bool, kTermCount> Determined{};
    std::array<int, kTermCount> ConfusedWith{};  // index into the terms, -1 for none
    std::array<double, kTermCount> Value{}, Sigma{};
    std::array<double, kTermCount> InverseDiagonal{};  // of N^-1
    std::size_t DeterminedCount = 0;
    double SumSquares = 0;
};

double Predicted(const std::array<double, kTermCount>& columns, const TSolution& solution,
                 std::size_t count)
{
    double sum = 0;
    for (std::size_t j = 0; j < count; ++j)
        sum += columns[j] * solution.Value[j];
    return sum;
}

// The normal equations N x = b of the records used, their lower triangle summed: a record
// dropped by the clipping is taken out again, so that a round costs no pass over all records.
struct TNormalEquations {
    double N[kTermCount][kTermCount] = {};
    double B[kTermCount] = {};

    // Adds (sign 1) or removes (sign -1) one record's two equations.
    void Add(const TEquations& row, std::size_t k, double sign)
    {
        for (std::size_t i = 0; i < k; ++i) {
            B[i] += sign * (row.El[i] * row.ObservedEl + row.Xel[i] * row.ObservedXel);
            for (std::size_t j = 0; j <= i; ++j)
                N[i][j] += sign * (row.El[i] * row.El[j] + row.Xel[i] * row.Xel[j]);
        }
    }

    // Adds the sums of other records (a block's).
    void AddSums(const TNormalEquations& other, std::size_t k)
    {
        for (std::size_t i = 0; i < k; ++i) {
            B[i] += other.B[i];
            for (std::size_t j = 0; j <= i; ++j)
                N[i][j] += other.N[i][j];
        }
    }
};

// The records are fitted in blocks of a fixed size: each block's sums are formed on their own,
// on any thread, and added in the blocks' order, so that the fit comes out the same to the last
// bit whatever the number of threads.
constexpr std::size_t kFitBlockRecords = 8192;

// One block's records, from Begin to End, and their sums.
struct TFitBlock {
    std::size_t Begin = 0, End = 0;
    std::size_t Usable = 0, LeftOut = 0;
    double SumSquaresBefore = 0;  // of the observed offsets
    double SumSquares = 0;        // of the residuals of the records used
    TNormalEquations Normal;
};

// Every record's equations (set where used), whether it is used, and its worst residual,
// max(|dE|, |dA cos E|), after the last solution (set where used): the blocks fill them in
// side by side.
struct TFitRows {
    std::unique_ptr<TEquations[]> Rows;
    std::vector<unsigned char> Used;
    std::unique_ptr<double[]> Worst;
};

// Runs `work(b)` for every block b < `blocks` on up to `threads` threads, the calling one
// among them; returns once all have run. Fewer threads when the system has no more to give.
template <class TWorkOnBlock>
void ForEachBlock(std::size_t blocks, unsigned threads, const TWorkOnBlock& work)
{
    std::atomic<std::size_t> next{0};
    const auto takeBlocks = [&] {
        for (std::size_t b; (b = next.fetch_add(1)) < blocks;)
            work(b);
    };
    std::vector<std::jthread> workers;
    for (std::size_t t = 1; t < std::min<std::size_t>(threads, blocks); ++t) {
        try {
            workers.emplace_back(takeBlocks);
        } catch (const std::system_error&) {
            break;
        }
    }
    takeBlocks();
}  // the workers join here

// The block's usable records as equations, marked used, and their sums.
void GatherBlock(const std::vector<TOffsetRecord>& records, const std::vector<TTerm>& terms,
                 std::size_t k, TFitRows& rows, TFitBlock& block)
{
    for (std::size_t r = block.Begin; r < block.End; ++r) {
        if (!Usable(records[r])) {
            ++block.LeftOut;
            continue;
        }
        const TEquations& row = rows.Rows[r] = Equations(records[r], terms);
        rows.Used[r] = 1;
        ++block.Usable;
        block.SumSquaresBefore +=
            row.ObservedEl * row.ObservedEl + row.ObservedXel * row.ObservedXel;
        block.Normal.Add(row, k, 1);
    }
}

// The residuals of the block's records used after `solution`: their sum of squares and each
// record's worst equation.
void BlockResiduals(const TSolution& solution, std::size_t k, TFitRows& rows, TFitBlock& block)
{
    double sumSquares = 0;
    for (std::size_t r = block.Begin; r < block.End; ++r) {
        if (!rows.Used[r])
            continue;
        const TEquations& row = rows.Rows[r];
        const double el = row.ObservedEl - Predicted(row.El, solution, k);
        const double xel = row.ObservedXel - Predicted(row.Xel, solution, k);
        sumSquares += el * el + xel * xel;
        rows.Worst[r] = std::max(std::fabs(el), std::fabs(xel));
    }
    block.SumSquares = sumSquares;
}

// Solve: the values of the terms from the normal equations, and the diagonal of N^-1 in
// InverseDiagonal; the sigmas and the sum of squares are left for SetSigmas once the residuals
// are known.
TSolution Solve(const TNormalEquations& normal, std::size_t k)
{
    // The normal equations, whole.
    double n[kTermCount][kTermCount] = {};
    const double* b = normal.B;
    for (std::size_t i = 0; i < k; ++i)
        for (std::size_t j = 0; j <= i; ++j)
            n[i][j] = n[j][i] = normal.N[i][j];

    // Cholesky factor L of N restricted to the determined terms, built in the terms' order.
    TSolution solution;
    double l[kTermCount][kTermCount] = {};
    for (std::size_t j = 0; j < k; ++j) {
        solution.ConfusedWith[j] = -1;
        double pivot = n[j][j];
        for (std::size_t c = 0; c < j; ++c) {
            if (!solution.Determined[c])
                continue;
            double sum = n[j][c];
            for (std::size_t m = 0; m < c; ++m)
                if (solution.Determined[m])
                    sum -= l[j][m] * l[c][m];
            l[j][c] = sum / l[c][c];
            pivot -= l[j][c] * l[j][c];
        }
        const bool hasData = n[j][j] > 0;
        const double r2 = hasData ? 1.0 - pivot / n[j][j] : 1.0;
        if (hasData && pivot > 0 && r2 < kConfusionCorrelation * kConfusionCorrelation) {
            solution.Determined[j] = true;
            l[j][j] = std::sqrt(pivot);
            continue;
        }
        for (std::size_t c = 0; c < j; ++c) {
            l[j][c] = 0;
            if (!hasData || !solution.Determined[c])
                continue;
            const double cosine = std::fabs(n[j][c]) / std::sqrt(n[j][j] * n[c][c]);
            const int best = solution.ConfusedWith[j];
            if (best < 0 || cosine > std::fabs(n[j][best]) / std::sqrt(n[j][j] * n[best][best]))
                solution.ConfusedWith[j] = int(c);
        }
    }

    // x from L L' x = b, and the covariance's diagonal from L^-1 (columns of the inverse).
    double y[kTermCount] = {};
    for (std::size_t i = 0; i < k; ++i) {
        if (!solution.Determined[i])
            continue;
        double sum = b[i];
        for (std::size_t m = 0; m < i; ++m)
            if (solution.Determined[m])
                sum -= l[i][m] * y[m];
        y[i] = sum / l[i][i];
    }
    for (std::size_t i = k; i-- > 0;) {
        if (!solution.Determined[i])
            continue;
        double sum = y[i];
        for (std::size_t m = i + 1; m < k; ++m)
            if (solution.Determined[m])
                sum -= l[m][i] * solution.Value[m];
        solution.Value[i] = sum / l[i][i];
    }
    // (N^-1)_ii = sum over m of (L^-1)_mi^2.
    double inverse[kTermCount][kTermCount] = {};
    std::size_t determined = 0;
    for (std::size_t c = 0; c < k; ++c) {
        if (!solution.Determined[c])
            continue;
        ++determined;
        for (std::size_t i = c; i < k; ++i) {
            if (!solution.Determined[i])
                continue;
            double sum = i == c ? 1.0 : 0.0;
            for (std::size_t m = c; m < i; ++m)
                if (solution.Determined[m])
                    sum -= l[i][m] * inverse[m][c];
            inverse[i][c] = sum / l[i][i];
        }
    }

    for (std::size_t c = 0; c < k; ++c) {
        if (!solution.Determined[c])
            continue;
        double sum = 0;
        for (std::size_t m = c; m < k; ++m)
            sum += inverse[m][c] * inverse[m][c];
        solution.InverseDiagonal[c] = sum;
    }
    solution.DeterminedCount = determined;
    return solution;
}

// SetSigmas: the sum of squares of the residuals of `usedCount` records, and the sigmas from it.
void SetSigmas(TSolution& solution, double sumSquares, std::size_t usedCount, std::size_t k)
{
    solution.SumSquares = sumSquares;
    const double freedom = 2.0 * double(usedCount) - double(solution.DeterminedCount);
    const double variance =
        freedom > 0 ? sumSquares / freedom : std::numeric_limits<double>::quiet_NaN();
    for (std::size_t c = 0; c < k; ++c)
        if (solution.Determined[c])
            solution.Sigma[c] = std::sqrt(variance * solution.InverseDiagonal[c]);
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

bool ParseTerms(const std::string& text, std::vector<TTerm>& terms, std::string& error)
{
    terms.clear();
    if (text == "all") {
        terms.assign(kAllTerms.begin(), kAllTerms.end());
        return true;
    }
    if (text.empty()) {
        error = "empty list of terms";
        return false;
    }
    std::size_t begin = 0;
    while (true) {
        const std::size_t end = std::min(text.find(',', begin), text.size());
        const std::string name = text.substr(begin, end - begin);
        bool known = false;
        for (TTerm term : kAllTerms) {
            if (TermName(term) != name)
                continue;
            known = true;
            for (TTerm earlier : terms) {
                if (earlier == term) {
                    error = "term " + name + " repeated";
                    return false;
                }
            }
            terms.push_back(term);
        }
        if (!known) {
            error = name.empty() ? "empty term name" : "unknown term \"" + name + "\"";
            return false;
        }
        if (end == text.size())
            return true;
        begin = end + 1;
    }
}

TModelFit FitModel(const std::vector<TOffsetRecord>& records, const std::vector<TTerm>& terms,
                   double clip, unsigned threads)
{
    const std::size_t k = std::min(terms.size(), kTermCount);
    TModelFit fit;
    fit.Records = records.size();

    TFitRows rows{std::make_unique_for_overwrite<TEquations[]>(records.size()),
                  std::vector<unsigned char>(records.size(), 0),
                  std::make_unique_for_overwrite<double[]>(records.size())};
    std::vector<TFitBlock> blocks((records.size() + kFitBlockRecords - 1) / kFitBlockRecords);
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        blocks[b].Begin = b * kFitBlockRecords;
        blocks[b].End = std::min(records.size(), blocks[b].Begin + kFitBlockRecords);
    }
    ForEachBlock(blocks.size(), threads,
                 [&](std::size_t b) { GatherBlock(records, terms, k, rows, blocks[b]); });
    double sumSquaresBefore = 0;
    TNormalEquations normal;
    for (const TFitBlock& block : blocks) {
        fit.LeftOut += block.LeftOut;
        fit.Used += block.Usable;
        sumSquaresBefore += block.SumSquaresBefore;
        normal.AddSums(block.Normal, k);
    }
    if (fit.Used > 0)
        fit.RmsBefore = std::sqrt(sumSquaresBefore / (2.0 * double(fit.Used)));

    // Each round: the solution, its residuals, and the rows beyond the limit taken out.
    TSolution solution;
    for (int round = 0;; ++round) {
        solution = Solve(normal, k);
        ForEachBlock(blocks.size(), threads,
                     [&](std::size_t b) { BlockResiduals(solution, k, rows, blocks[b]); });
        double sumSquares = 0;
        for (const TFitBlock& block : blocks)
            sumSquares += block.SumSquares;
        SetSigmas(solution, sumSquares, fit.Used, k);
        if (clip <= 0 || fit.Used == 0 || round == kMaxClipRounds)
            break;
        const double limit = clip * std::sqrt(solution.SumSquares / (2.0 * double(fit.Used)));
        std::size_t dropped = 0;
        for (std::size_t r = 0; r < records.size(); ++r)
            if (rows.Used[r] && rows.Worst[r] > limit) {
                rows.Used[r] = 0;
                normal.Add(rows.Rows[r], k, -1);
                ++dropped;
            }
        if (dropped == 0)
            break;
        fit.Used -= dropped;
        fit.Rejected += dropped;
    }
    if (fit.Used > 0)
        fit.RmsAfter = std::sqrt(solution.SumSquares / (2.0 * double(fit.Used)));

    for (std::size_t j = 0; j < k; ++j) {
        TTermResult result{terms[j], solution.Determined[j], 0, 0, false, terms[j]};
        if (result.Determined) {
            result.Value = solution.Value[j];
            result.Sigma = solution.Sigma[j];
        } else if (solution.ConfusedWith[j] >= 0) {
            result.HasConfusedWith = true;
            result.ConfusedWith = terms[std::size_t(solution.ConfusedWith[j])];
        }
        fit.Terms.push_back(result);
    }
    return fit;
}

void ModelResiduals(const std::vector<TOffsetRecord>& records, const TModelFit& fit,
                    std::vector<double>& dEl, std::vector<double>& dXel)
{
    std::vector<TTerm> terms;
    TSolution solution;
    for (std::size_t j = 0; j < fit.Terms.size() && j < kTermCount; ++j) {
        terms.push_back(fit.Terms[j].Term);
        solution.Value[j] = fit.Terms[j].Value;
    }
    dEl.assign(records.size(), std::numeric_limits<double>::quiet_NaN());
    dXel.assign(records.size(), std::numeric_limits<double>::quiet_NaN());
    for (std::size_t r = 0; r < records.size(); ++r) {
        if (!records[r].HasSun)
            continue;
        const TEquations row = Equations(records[r], terms);
        dEl[r] = row.ObservedEl - Predicted(row.El, solution, terms.size());
        dXel[r] = row.ObservedXel - Predicted(row.Xel, solution, terms.size());
    }
}

std::string FormatModelFit(const TModelFit& fit)
{
    std::string text = "term,value_arcsec,sigma_arcsec,note\n";
    for (const TTermResult& term : fit.Terms) {
        text += TermName(term.Term);
        if (term.Determined) {
            text += "," + Fixed4(term.Value) + ",";
            if (std::isfinite(term.Sigma))
                text += Fixed4(term.Sigma);
            text += ",\n";
        } else if (term.HasConfusedWith) {
            text += ",0,,not determined: confused with ";
            text += TermName(term.ConfusedWith);
            text += "\n";
        } else {
            text += ",0,,not determined: no data\n";
        }
    }
    text += "# records " + std::to_string(fit.Records) + ", used " + std::to_string(fit.Used) +
            ", rejected " + std::to_string(fit.Rejected) + ", left out " +
            std::to_string(fit.LeftOut) + "; rms before " + Fixed4(fit.RmsBefore) + ", after " +
            Fixed4(fit.RmsAfter) + " arcsec\n";
    return text;
}

}  // namespace VarnTrack
