// SPDX-License-Identifier: GPL-3.0-or-later
// The small dense algebra of the pointing model's fit: the normal equations of the terms, their
// factorisation with the terms the data cannot estimate held, the covariance and correlations
// of the terms fitted, and the residual sum of squares of a subset of the terms for the choice
// by information criterion. Every function works on a set of terms given as a bit mask over
// TTerm, always in the terms' canonical order, so that the result does not depend on the order
// in which the user named them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "pointing/MountGeometry.h"

namespace VarnTrack {

// A set of terms: bit j stands for kAllTerms[j].
using TTermMask = uint32_t;

inline constexpr bool HasTerm(TTermMask mask, std::size_t j)
{
    return (mask >> j & 1u) != 0;
}

using TTermVector = std::array<double, kTermCount>;
using TTermMatrix = std::array<TTermVector, kTermCount>;

// The terms whose sums a fit forms over its records, packed: entry k of a packed vector or
// matrix stands for term Index[k], the terms in canonical order. The sums over many records
// are formed on these alone (the seven of "all", not every term of the table), and unpacked
// into the terms' places for the algebra below.
struct TPackedTerms {
    std::array<std::size_t, kTermCount> Index{};
    std::size_t Count = 0;
    bool Harmonics = false;  // any of them a harmonic term
    bool Leading = true;     // they are the table's first Count terms (Index[k] == k)

    explicit TPackedTerms(TTermMask terms);
};

// PackedColumns: the model's partial derivatives at the Sun's azimuth A and elevation E, the
// columns of the elevation equation (dE) and of the cross-elevation equation (dA cos E), of the
// packed terms.
//   given:    packed  the terms; sinA, cosA, sinE, cosE  of the Sun's direction
//   returned: el, xel  entries 0 .. packed.Count - 1
void PackedColumns(const TPackedTerms& packed, double sinA, double cosA, double sinE, double cosE,
                   TTermVector& el, TTermVector& xel);

// Sums of weighted equations: N = sum w J'J, B = sum w J'r, C = sum w r'r (lower triangle of N
// kept, mirrored by Mirror). `count`: the sums run over the first `count` entries alone (packed
// terms, TPackedTerms), the others left as they are.
struct TNormalEquations {
    TTermMatrix N{};
    TTermVector B{};
    double C = 0;

    // Adds one record's two equations with residuals `el`, `xel` and weight `weight`.
    void Add(const TTermVector& columnsEl, const TTermVector& columnsXel, double el, double xel,
             double weight = 1.0, std::size_t count = kTermCount);
    // The same to B and C alone, N kept (it depends on the columns only).
    void AddResiduals(const TTermVector& columnsEl, const TTermVector& columnsXel, double el,
                      double xel, double weight = 1.0, std::size_t count = kTermCount);
    // Adds other sums times `weight`.
    void AddScaled(const TNormalEquations& other, double weight, std::size_t count = kTermCount);
    // Copies the lower triangle into the upper one.
    void Mirror();
    // The sums of the packed terms moved to the terms' own places, 0 elsewhere (the lower
    // triangle, to be mirrored).
    TNormalEquations Unpacked(const TPackedTerms& packed) const;
};

// Sums M = sum w J'G of the linear model's columns J against the exact geometry's derivatives G
// at the current terms: the matrix of Newton's step on the equations J'r = 0 that the fit
// solves (N's twin, not symmetric).
struct TCrossSums {
    TTermMatrix M{};

    // Adds one record's columns and derivatives with weight `weight` (the first `count`
    // entries, as TNormalEquations).
    void Add(const TTermVector& columnsEl, const TTermVector& columnsXel,
             const TTermVector& exactEl, const TTermVector& exactXel, double weight = 1.0,
             std::size_t count = kTermCount);
    // Adds other sums times `weight`.
    void AddScaled(const TCrossSums& other, double weight, std::size_t count = kTermCount);
    // The sums of the packed terms moved to the terms' own places, 0 elsewhere.
    TCrossSums Unpacked(const TPackedTerms& packed) const;
};

// Why a term is held at 0.
enum class THeld : uint8_t {
    No,        // determined
    NoData,    // no equation depends on it: its column is 0
    Confused,  // its column is a combination of the columns of terms determined before it
};

// The factorisation of the normal equations restricted to a set of terms.
struct TFactorisation {
    TTermMask Asked = 0;       // the terms asked for
    TTermMask Determined = 0;  // those the data estimate
    std::array<THeld, kTermCount> Held{};
    // For a term held as Confused: the terms that carry the same pattern.
    std::array<TTermMask, kTermCount> ConfusedWith{};
    TTermVector Scale{};  // 1 / sqrt(N_jj) of each determined term
    TTermMatrix L{};      // Cholesky factor of the scaled matrix, determined terms only
    std::size_t DeterminedCount = 0;
};

inline constexpr double kSingularPivot = 1e-10;  // of the matrix scaled to unit diagonal
inline constexpr double kConfusionShare = 0.1;   // of the null direction's largest component

// Factorise: the Cholesky factorisation of N restricted to `asked`, its columns scaled to unit
// norm, built in the canonical order.
//   given:    normal  mirrored normal equations; asked  the terms to fit
//   returned: the factorisation
// Notes: a term with N_jj = 0 is held as NoData; a term whose pivot (1 - R^2 of its column
// regressed on those determined before it) is below kSingularPivot is held as Confused, and
// named with the determined terms whose component in the null direction e_j - (their
// regression coefficients) exceeds kConfusionShare of its largest component.
TFactorisation Factorise(const TNormalEquations& normal, TTermMask asked);

// SolveFactorised: x with N x = b over the determined terms, 0 elsewhere.
TTermVector SolveFactorised(const TFactorisation& factors, const TTermVector& b);

// SolveCross: x with M x = b over the determined terms of `factors`, 0 elsewhere.
//   given:    factors  of the normal equations whose twin M is; m  cross sums; b  right side
//   returned: x; false when M is singular on the determined terms (x then undefined)
// Notes: Gaussian elimination with partial pivoting on M scaled as the factorisation scales
// N, in the terms' canonical order.
bool SolveCross(const TFactorisation& factors, const TTermMatrix& m, const TTermVector& b,
                TTermVector& x);

// Covariance: N^-1 over the determined terms (0 elsewhere), unscaled.
TTermMatrix Covariance(const TFactorisation& factors);

// The largest correlation of term j with another determined term: its value (signed) and
// the other term's index; none (false) when j is the only one.
bool LargestCorrelation(const TTermMatrix& covariance, TTermMask determined, std::size_t j,
                        double& correlation, std::size_t& other);

// SubsetSumSquares: the weighted residual sum of squares of the fit of `subset` alone, from the
// normal equations formed at the fit `x` of the terms `free` (B and C at x), linearised there:
// the terms outside the subset are set back to 0 and the subset's terms re-estimated.
//   returned: the sum of squares; `determined` the subset's terms determined (Factorise)
double SubsetSumSquares(const TNormalEquations& atFit, const TTermVector& x, TTermMask free,
                        TTermMask subset, TTermMask& determined);

}  // namespace VarnTrack
