// SPDX-License-Identifier: GPL-3.0-or-later
#include "pointing/ModelAlgebra.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace VarnTrack {

// Holds the linear algebra of a weighted least-squares fit of pointing terms. Records' columns are
// computed for the chosen terms only, packed without gaps, and summed into normal equations or
// cross sums; Unpacked then puts the sums back at the terms' own numbers. Factorise works on
// unpacked sums and decides which terms the data determine, and the solvers, the covariance and
// the subset test all rest on its result. The sums fill only the lower triangle of N, so Mirror
// must run before anything reads the upper one.
TPackedTerms::TPackedTerms(TTermMask terms)
{
    for (std::size_t j = 0; j < kTermCount; ++j) {
        if (!HasTerm(terms, j))
            continue;
        // Stays true while each term's packed place equals its own number: terms 0, 1, 2 keep it,
        // while 0, 2 lose it because term 2 lands in place 1.
        Leading = Leading && j == Count;
        Index[Count++] = j;
        Harmonics = Harmonics || j >= kStandardTermCount;
    }
}

namespace {

// The seven standard terms' columns into el[j], xel[j], each term a constant so that its case
// of TermColumns is all that is compiled.
template <std::size_t... J>
void StandardColumns(std::index_sequence<J...>, double sinA, double cosA, double sinE, double cosE,
                     TTermVector& el, TTermVector& xel)
{
    (TermColumns(kAllTerms[J], sinA, cosA, sinE, cosE, el[J], xel[J]), ...);
}

}  // namespace

// Writes one record's columns in packed order. Entries past packed.Count may be written too or
// left as they were, so the caller must read only the first Count.
void PackedColumns(const TPackedTerms& packed, double sinA, double cosA, double sinE, double cosE,
                   TTermVector& el, TTermVector& xel)
{
    constexpr auto standard = std::make_index_sequence<kStandardTermCount>();
    // Here packed place and term number agree, so the columns need no copying. A shorter beginning
    // still gets all seven, the surplus lying past Count.
    if (packed.Leading && !packed.Harmonics) {  // "all" and its beginnings: in place
        StandardColumns(standard, sinA, cosA, sinE, cosE, el, xel);
        return;
    }
    // The harmonic entries stay unset when no harmonic is chosen; the copy below reads only chosen
    // terms, so it never reaches them.
    TTermVector allEl, allXel;
    StandardColumns(standard, sinA, cosA, sinE, cosE, allEl, allXel);
    if (packed.Harmonics)
        for (std::size_t j = kStandardTermCount; j < kTermCount; ++j)
            TermColumns(kAllTerms[j], sinA, cosA, sinE, cosE, allEl[j], allXel[j]);
    for (std::size_t k = 0; k < packed.Count; ++k) {
        el[k] = allEl[packed.Index[k]];
        xel[k] = allXel[packed.Index[k]];
    }
}

namespace {

// One record's sums over the first `count` terms: TRecordSums<0> for any count, and
// TRecordSums<kStandardTermCount> for the seven of "all", whose loops the compiler then lays
// out in full, so that a fit of the seven costs what it did before the harmonics.
template <std::size_t Count>
struct TRecordSums {
    // Adds the record's weighted outer products to the lower triangle only, since the matrix is
    // symmetric.
    static void Normal(TTermMatrix& n, const TTermVector& columnsEl, const TTermVector& columnsXel,
                       double weight, std::size_t count)
    {
        // A nonzero template argument overrides `count`, so the two must agree: TStandardSums is
        // right only for a count of seven.
        const std::size_t terms = Count != 0 ? Count : count;
        for (std::size_t i = 0; i < terms; ++i) {
            const double wEl = weight * columnsEl[i], wXel = weight * columnsXel[i];
            for (std::size_t j = 0; j <= i; ++j)
                n[i][j] += wEl * columnsEl[j] + wXel * columnsXel[j];
        }
    }

    static void Residuals(TTermVector& b, const TTermVector& columnsEl,
                          const TTermVector& columnsXel, double el, double xel, double weight,
                          std::size_t count)
    {
        const std::size_t terms = Count != 0 ? Count : count;
        for (std::size_t i = 0; i < terms; ++i) {
            const double wEl = weight * columnsEl[i], wXel = weight * columnsXel[i];
            b[i] += wEl * el + wXel * xel;
        }
    }

    // Both halves are summed here, because the columns on the left and the exact ones on the right
    // may differ and the product need not be symmetric.
    static void Cross(TTermMatrix& m, const TTermVector& columnsEl, const TTermVector& columnsXel,
                      const TTermVector& exactEl, const TTermVector& exactXel, double weight,
                      std::size_t count)
    {
        const std::size_t terms = Count != 0 ? Count : count;
        for (std::size_t i = 0; i < terms; ++i) {
            const double wEl = weight * columnsEl[i], wXel = weight * columnsXel[i];
            for (std::size_t j = 0; j < terms; ++j)
                m[i][j] += wEl * exactEl[j] + wXel * exactXel[j];
        }
    }
};

using TStandardSums = TRecordSums<kStandardTermCount>;
using TAnySums = TRecordSums<0>;

}  // namespace

// Adds one record to N, B and C. All records of one sum must use the same packing and count, as
// places carry no term numbers.
void TNormalEquations::Add(const TTermVector& columnsEl, const TTermVector& columnsXel, double el,
                           double xel, double weight, std::size_t count)
{
    if (count == kStandardTermCount)
        TStandardSums::Normal(N, columnsEl, columnsXel, weight, count);
    else
        TAnySums::Normal(N, columnsEl, columnsXel, weight, count);
    AddResiduals(columnsEl, columnsXel, el, xel, weight, count);
}

// Adds to B and C but leaves N alone, for residuals whose columns' products are not to be counted
// again.
void TNormalEquations::AddResiduals(const TTermVector& columnsEl, const TTermVector& columnsXel,
                                    double el, double xel, double weight, std::size_t count)
{
    if (count == kStandardTermCount)
        TStandardSums::Residuals(B, columnsEl, columnsXel, el, xel, weight, count);
    else
        TAnySums::Residuals(B, columnsEl, columnsXel, el, xel, weight, count);
    // C is the weighted sum of squared residuals, from which SubsetSumSquares starts.
    C += weight * (el * el + xel * xel);
}

// Adds another sum of the same packing, lower triangle only, so it belongs before Mirror.
void TNormalEquations::AddScaled(const TNormalEquations& other, double weight, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        B[i] += weight * other.B[i];
        for (std::size_t j = 0; j <= i; ++j)
            N[i][j] += weight * other.N[i][j];
    }
    C += weight * other.C;
}

// Copies the lower triangle over the upper. Factorise reads only the lower one, but
// SubsetSumSquares multiplies by whole rows of N.
void TNormalEquations::Mirror()
{
    for (std::size_t i = 0; i < kTermCount; ++i)
        for (std::size_t j = 0; j < i; ++j)
            N[j][i] = N[i][j];
}

// Index rises with the packed place, so the lower triangle stays lower: for terms 1 and 4, the
// packed entry [1][0] goes to [4][1]. The upper triangle is not filled and still needs Mirror.
TNormalEquations TNormalEquations::Unpacked(const TPackedTerms& packed) const
{
    TNormalEquations unpacked;
    for (std::size_t i = 0; i < packed.Count; ++i) {
        unpacked.B[packed.Index[i]] = B[i];
        for (std::size_t j = 0; j <= i; ++j)
            unpacked.N[packed.Index[i]][packed.Index[j]] = N[i][j];
    }
    unpacked.C = C;
    return unpacked;
}

void TCrossSums::Add(const TTermVector& columnsEl, const TTermVector& columnsXel,
                     const TTermVector& exactEl, const TTermVector& exactXel, double weight,
                     std::size_t count)
{
    if (count == kStandardTermCount)
        TStandardSums::Cross(M, columnsEl, columnsXel, exactEl, exactXel, weight, count);
    else
        TAnySums::Cross(M, columnsEl, columnsXel, exactEl, exactXel, weight, count);
}

void TCrossSums::AddScaled(const TCrossSums& other, double weight, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        for (std::size_t j = 0; j < count; ++j)
            M[i][j] += weight * other.M[i][j];
}

// Every pair is moved, not only the lower triangle, as M need not be symmetric.
TCrossSums TCrossSums::Unpacked(const TPackedTerms& packed) const
{
    TCrossSums unpacked;
    for (std::size_t i = 0; i < packed.Count; ++i)
        for (std::size_t j = 0; j < packed.Count; ++j)
            unpacked.M[packed.Index[i]][packed.Index[j]] = M[i][j];
    return unpacked;
}

namespace {

// Solves L L' y = b over the determined terms (b and y scaled).
TTermVector CholeskySolve(const TFactorisation& f, const TTermVector& b)
{
    // Terms that are not determined keep 0 in both vectors, so the inner sums can run over them
    // without a test.
    TTermVector y{}, x{};
    for (std::size_t i = 0; i < kTermCount; ++i) {
        if (!HasTerm(f.Determined, i))
            continue;
        double sum = b[i];
        for (std::size_t m = 0; m < i; ++m)
            sum -= f.L[i][m] * y[m];
        y[i] = sum / f.L[i][i];
    }
    // The back substitution with L' reads column i of L below the diagonal, from the last term to
    // the first.
    for (std::size_t i = kTermCount; i-- > 0;) {
        if (!HasTerm(f.Determined, i))
            continue;
        double sum = y[i];
        for (std::size_t m = i + 1; m < kTermCount; ++m)
            sum -= f.L[m][i] * x[m];
        x[i] = sum / f.L[i][i];
    }
    return x;
}

}  // namespace

// Cholesky factorisation of the normal matrix scaled to a unit diagonal, which rejects terms the
// data cannot separate instead of failing. Terms are taken in number order, so of two that are
// confused the earlier stays determined and the later is held.
TFactorisation Factorise(const TNormalEquations& normal, TTermMask asked)
{
    TFactorisation f;
    f.Asked = asked;
    const TTermMatrix& n = normal.N;
    for (std::size_t j = 0; j < kTermCount; ++j) {
        if (!HasTerm(asked, j))
            continue;
        // Written as a negation so that a NaN diagonal is held as well as a zero one.
        if (!(n[j][j] > 0)) {
            f.Held[j] = THeld::NoData;
            continue;
        }
        // With unit diagonals the pivot is the fraction of column j that the earlier determined
        // columns leave unexplained, whatever the term's size. A scaled product of 0.8 with a
        // single earlier column gives L = 0.8, a pivot of 1 - 0.64 = 0.36 and a diagonal of 0.6.
        f.Scale[j] = 1.0 / std::sqrt(n[j][j]);
        // Row j of L: the forward substitution of the scaled column j on the determined terms.
        double pivot = 1.0;
        for (std::size_t c = 0; c < j; ++c) {
            if (!HasTerm(f.Determined, c))
                continue;
            // Only the lower triangle is read, as c < j. Held terms are passed over, so they take
            // nothing from the pivot.
            double sum = n[j][c] * f.Scale[j] * f.Scale[c];
            for (std::size_t m = 0; m < c; ++m)
                sum -= f.L[j][m] * f.L[c][m];
            f.L[j][c] = sum / f.L[c][c];
            pivot -= f.L[j][c] * f.L[j][c];
        }
        // A column that nearly repeats a combination of earlier ones leaves a pivot near 0;
        // dividing by its root would blow up rounding errors.
        if (pivot >= kSingularPivot) {
            f.Determined |= 1u << j;
            f.L[j][j] = std::sqrt(pivot);
            ++f.DeterminedCount;
            continue;
        }
        // The regression coefficients beta of column j on the determined columns: the null
        // direction is e_j - beta (scaled), and the terms that carry the pattern are those
        // with a large share of it.
        TTermVector row{};
        for (std::size_t c = 0; c < j; ++c)
            row[c] = HasTerm(f.Determined, c) ? n[j][c] * f.Scale[j] * f.Scale[c] : 0.0;
        // Term j is not yet marked as determined, so the solve uses the earlier determined terms
        // alone and the unfinished row j has no effect.
        const TTermVector beta = CholeskySolve(f, row);
        // Starts at 1 because term j's own coefficient in the null direction is 1.
        double largest = 1.0;
        for (double b : beta)
            largest = std::max(largest, std::fabs(b));
        f.Held[j] = THeld::Confused;
        for (std::size_t c = 0; c < j; ++c)
            if (HasTerm(f.Determined, c) && std::fabs(beta[c]) > kConfusionShare * largest)
                f.ConfusedWith[j] |= 1u << c;
        // Clears the partial row and the scale, so that the held term leaves nothing behind in the
        // factors and solves to 0.
        f.L[j] = {};
        f.Scale[j] = 0;
    }
    return f;
}

// Solves N x = b for the determined terms as x = S (L L')^-1 S b; the others come out 0. For one
// term with N = 4 and b = 2, S is 0.5 and L is 1, so the scaled solution is 1 and x is 0.5.
TTermVector SolveFactorised(const TFactorisation& factors, const TTermVector& b)
{
    TTermVector scaled{};
    for (std::size_t i = 0; i < kTermCount; ++i)
        scaled[i] = b[i] * factors.Scale[i];
    TTermVector x = CholeskySolve(factors, scaled);
    for (std::size_t i = 0; i < kTermCount; ++i)
        x[i] *= factors.Scale[i];
    return x;
}

// Solves M x = b by elimination with row exchanges, since M need not be symmetric and Cholesky
// would not do. The factorisation supplies only the choice of terms and their scales. On false, x
// must not be used: it may be untouched or partly filled. With no determined term the result is
// true and x is all 0.
bool SolveCross(const TFactorisation& factors, const TTermMatrix& m, const TTermVector& b,
                TTermVector& x)
{
    // The determined terms' rows and columns, scaled: a [i][j] = S_i M_ij S_j, y = S b.
    std::array<std::size_t, kTermCount> index{};
    // The determined terms are packed together here, so the elimination meets no empty rows;
    // `index` leads back to their numbers.
    std::size_t n = 0;
    for (std::size_t j = 0; j < kTermCount; ++j)
        if (HasTerm(factors.Determined, j))
            index[n++] = j;
    TTermMatrix a{};
    TTermVector y{};
    for (std::size_t r = 0; r < n; ++r) {
        const std::size_t i = index[r];
        for (std::size_t c = 0; c < n; ++c)
            a[r][c] = factors.Scale[i] * m[i][index[c]] * factors.Scale[index[c]];
        y[r] = factors.Scale[i] * b[i];
    }
    for (std::size_t k = 0; k < n; ++k) {
        // The largest entry left in the column becomes the pivot, which keeps the factors below at
        // most 1 in size and limits the growth of rounding errors.
        std::size_t pivot = k;
        for (std::size_t r = k + 1; r < n; ++r)
            if (std::fabs(a[r][k]) > std::fabs(a[pivot][k]))
                pivot = r;
        // Rejects a column of zeros, and also a NaN pivot, for which the comparison is false.
        if (!(std::fabs(a[pivot][k]) > 0))
            return false;
        std::swap(a[k], a[pivot]);
        // The right side moves with its row, or the equations would be mixed up.
        std::swap(y[k], y[pivot]);
        for (std::size_t r = k + 1; r < n; ++r) {
            const double factor = a[r][k] / a[k][k];
            for (std::size_t c = k; c < n; ++c)
                a[r][c] -= factor * a[k][c];
            y[r] -= factor * y[k];
        }
    }
    TTermVector z{};  // the scaled solution
    for (std::size_t k = n; k-- > 0;) {
        double sum = y[k];
        for (std::size_t c = k + 1; c < n; ++c)
            sum -= a[k][c] * z[c];
        z[k] = sum / a[k][k];
    }
    // Clears the terms that are not determined; the loop below writes only the others.
    x = {};
    for (std::size_t k = 0; k < n; ++k) {
        x[index[k]] = z[k] * factors.Scale[index[k]];
        // A tiny pivot passes the test above but can still overflow the quotient, which is caught
        // here.
        if (!std::isfinite(x[index[k]]))
            return false;
    }
    return true;
}

// The inverse of N over the determined terms, with zero rows and columns for the others. No
// variance of the residuals enters it.
TTermMatrix Covariance(const TFactorisation& factors)
{
    // L^-1, lower triangular, column by column; then N~^-1 = L^-T L^-1 and N^-1 = S N~^-1 S.
    TTermMatrix inverse{};
    const TTermMask d = factors.Determined;
    for (std::size_t c = 0; c < kTermCount; ++c) {
        if (!HasTerm(d, c))
            continue;
        for (std::size_t i = c; i < kTermCount; ++i) {
            if (!HasTerm(d, i))
                continue;
            // Column c of the inverse is the forward substitution of the unit vector c, which is
            // zero above place c.
            double sum = i == c ? 1.0 : 0.0;
            for (std::size_t m = c; m < i; ++m)
                sum -= factors.L[i][m] * inverse[m][c];
            inverse[i][c] = sum / factors.L[i][i];
        }
    }
    TTermMatrix covariance{};
    for (std::size_t i = 0; i < kTermCount; ++i) {
        if (!HasTerm(d, i))
            continue;
        for (std::size_t j = 0; j <= i; ++j) {
            if (!HasTerm(d, j))
                continue;
            double sum = 0;
            // Starts at i, the larger of the two numbers, because both columns are zero above
            // their own diagonal.
            for (std::size_t m = i; m < kTermCount; ++m)
                sum += inverse[m][i] * inverse[m][j];
            covariance[i][j] = covariance[j][i] = sum * factors.Scale[i] * factors.Scale[j];
        }
    }
    return covariance;
}

// Finds the determined term most strongly correlated with term j, by size but returned with its
// sign. Term j must be determined itself, as otherwise its variance is 0 and the quotient is
// undefined. When no other term is determined, the result is false and both outputs keep their
// values.
bool LargestCorrelation(const TTermMatrix& covariance, TTermMask determined, std::size_t j,
                        double& correlation, std::size_t& other)
{
    bool found = false;
    for (std::size_t i = 0; i < kTermCount; ++i) {
        if (i == j || !HasTerm(determined, i))
            continue;
        // Variances 4 and 9 with a covariance of -3 give -3 / 6 = -0.5.
        const double r = covariance[i][j] / std::sqrt(covariance[i][i] * covariance[j][j]);
        // The first candidate is taken without looking at the caller's value in `correlation`; on
        // a tie the lower-numbered term stays.
        if (!found || std::fabs(r) > std::fabs(correlation)) {
            correlation = r;
            other = i;
            found = true;
        }
    }
    return found;
}

// Predicts the sum of squares of a refit in which only `subset` stays free and the other free
// terms return to 0, without another pass over the records. It needs the equations formed at the
// fit, with N mirrored, and is exact only as far as the model is linear in its terms.
double SubsetSumSquares(const TNormalEquations& atFit, const TTermVector& x, TTermMask free,
                        TTermMask subset, TTermMask& determined)
{
    const TFactorisation f = Factorise(atFit, subset);
    determined = f.Determined;
    // Terms of the subset that the data cannot determine are reset too, as the refit would leave
    // them at 0.
    const TTermMask reset = free & ~f.Determined;  // set back to 0
    const TTermMatrix& n = atFit.N;
    // The residuals r' = r + J_reset x_reset: their sum of squares and J' r' on the subset.
    double sumSquares = atFit.C;
    TTermVector b{};
    for (std::size_t i = 0; i < kTermCount; ++i) {
        double nx = 0;
        for (std::size_t j = 0; j < kTermCount; ++j)
            if (HasTerm(reset, j))
                nx += n[i][j] * x[j];
        // Expands |r + J x|^2 over the reset terms as C + 2 x'B + x'N x. One term with N = 4, B =
        // 0, C = 1 and x = 0.5 gives 1 + 0.5 * 2 = 2 when it is dropped.
        if (HasTerm(reset, i))
            sumSquares += x[i] * (2.0 * atFit.B[i] + nx);
        if (HasTerm(f.Determined, i))
            b[i] = atFit.B[i] + nx;
    }
    // Refitting the remaining terms to the new residuals lowers the sum by b'y.
    const TTermVector y = SolveFactorised(f, b);
    for (std::size_t i = 0; i < kTermCount; ++i)
        sumSquares -= b[i] * y[i];
    // Rounding in the subtraction can take a nearly perfect fit slightly below zero.
    return std::max(sumSquares, 0.0);
}

}  // namespace VarnTrack
