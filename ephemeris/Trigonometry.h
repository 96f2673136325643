// SPDX-License-Identifier: GPL-3.0-or-later
// The trigonometric functions of the solar ephemeris, written once over the number type TReal
// (a double, or TLanes<N> of ephemeris/Lanes.h) from its arithmetic, comparisons, Select, Trunc
// and Abs alone. Every lane of every width and the plain double therefore take the same
// operations in the same order, and give the same bits on every processor and in every build
// that rounds each operation (no fused multiply-add): the one-by-one, 4-lane and 8-lane forms of
// the theory agree to the last bit, where the system's maths library and its vector forms each
// round in their own way.
//
// Accuracy: sine and cosine within 1 unit in the last place of the maths library's, tangent and
// arctangents within 3, for angles below 10^6 rad (the theory's own are below 20 rad);
// tests/Trigonometry_test.cpp measures it.
//
// Method: sine and cosine reduce x by the nearest multiple n of pi/2 (pi/2 in three parts, of
// which the first two multiply n exactly, after Cody and Waite), and evaluate the Taylor series
// of sine and cosine on |r| <= pi/4 to the 17th and 18th power, whose next terms are below
// 10^-19; the tangent is their quotient. The arctangent reduces |x| above 1 to its reciprocal
// (atan x = pi/2 - atan 1/x), then to the nearest quarter c (atan r = atan c +
// atan((r - c)/(1 + r c)), |argument| <= 1/8, the reciprocal and the quotient formed in one
// division), where the Taylor series to the 17th power leaves less than 10^-18; ArcTan2 does
// the same on min(|x|, |y|)/max(|x|, |y|) and places the angle in its quadrant.
//
// References:
//   W. J. Cody, W. Waite, Software Manual for the Elementary Functions, Prentice-Hall, 1980
//   (the reduction of the argument in parts).
//   M. Abramowitz, I. A. Stegun, Handbook of Mathematical Functions, 4.3.65, 4.3.66, 4.4.42
//   (the series).
//
// Included by ephemeris/Lanes.h, after the operations on doubles that it uses.
#pragma once

namespace SunPos::Lanes::Trigonometry {

// pi/2 = kHalfPi1 + kHalfPi2 + kHalfPi3; the first two have 33 significant bits, so that their
// products by n below 2^20 are exact.
inline constexpr double kHalfPi1 = 1.5707963267341256;
inline constexpr double kHalfPi2 = 6.077100506303966e-11;
inline constexpr double kHalfPi3 = 2.0222662487959506e-21;
inline constexpr double kTwoOverPi = 0.6366197723675814;
inline constexpr double kHalfPi = 1.5707963267948966;
inline constexpr double kPi = 3.141592653589793;
// atan(1/4), atan(2/4), atan(3/4), atan(1), each the double nearest to it.
inline constexpr double kArcTanQuarter1 = 0.24497866312686414;
inline constexpr double kArcTanQuarter2 = 0.4636476090008061;
inline constexpr double kArcTanQuarter3 = 0.6435011087932844;
inline constexpr double kArcTanQuarter4 = 0.7853981633974483;

// An angle as r + q pi/2.
template <class TReal>
struct TReduced {
    TReal FRemainder;  // r, |r| <= pi/4 (a little more by the rounding of n)
    TReal FQuadrant;   // q, a whole number 0 to 3
};

// ReducedByHalfPi: x as r + q pi/2 with q = n mod 4, n the whole number nearest to x 2/pi.
//   Given: x, radians, |x| below 2^20 pi/2.   Returned: r, q.
template <class TReal>
inline TReduced<TReal> ReducedByHalfPi(TReal x)
{
    const TReal n = Trunc(x * kTwoOverPi + Select(x < 0.0, -0.5, 0.5));
    const TReal r = ((x - n * kHalfPi1) - n * kHalfPi2) - n * kHalfPi3;
    const TReal q = n - 4.0 * Trunc(n * 0.25);  // -3 to 3, the sign of n
    return {r, Select(q < 0.0, q + 4.0, q)};
}

// SineSeries: sin r = r - r^3/3! + r^5/5! - ... - r^15/15! + r^17/17!, |r| <= pi/4.
template <class TReal>
inline TReal SineSeries(TReal r)
{
    const TReal z = r * r;
    const TReal p =
        -1.0 / 6.0 +
        z * (1.0 / 120.0 +
             z * (-1.0 / 5040.0 +
                  z * (1.0 / 362880.0 +
                       z * (-1.0 / 39916800.0 +
                            z * (1.0 / 6227020800.0 +
                                 z * (-1.0 / 1307674368000.0 + z * (1.0 / 355687428096000.0)))))));
    return r + r * z * p;
}

// CosineSeries: cos r = 1 - r^2/2! + r^4/4! - ... + r^16/16! - r^18/18!, |r| <= pi/4.
template <class TReal>
inline TReal CosineSeries(TReal r)
{
    const TReal z = r * r;
    const TReal p =
        1.0 / 24.0 +
        z * (-1.0 / 720.0 +
             z * (1.0 / 40320.0 +
                  z * (-1.0 / 3628800.0 +
                       z * (1.0 / 479001600.0 +
                            z * (-1.0 / 87178291200.0 + z * (1.0 / 20922789888000.0 +
                                                             z * (-1.0 / 6402373705728000.0)))))));
    return 1.0 - (0.5 * z - z * z * p);
}

// Sin: the sine of x, radians.
template <class TReal>
inline TReal Sin(TReal x)
{
    const TReduced<TReal> a = ReducedByHalfPi(x);
    const TReal odd = a.FQuadrant - 2.0 * Trunc(a.FQuadrant * 0.5);
    const TReal value = Select(odd != 0.0, CosineSeries(a.FRemainder), SineSeries(a.FRemainder));
    return Select(a.FQuadrant >= 2.0, -value, value);
}

// Cos: the cosine of x, radians.
template <class TReal>
inline TReal Cos(TReal x)
{
    const TReduced<TReal> a = ReducedByHalfPi(x);
    const TReal odd = a.FQuadrant - 2.0 * Trunc(a.FQuadrant * 0.5);
    const TReal value = Select(odd != 0.0, SineSeries(a.FRemainder), CosineSeries(a.FRemainder));
    const TReal q = a.FQuadrant;
    return Select(q > 0.5, Select(q < 2.5, -value, value), value);  // negative in 1 and 2
}

// Tan: the tangent of x, radians: sin/cos in quadrants 0 and 2, -cos/sin in 1 and 3.
template <class TReal>
inline TReal Tan(TReal x)
{
    const TReduced<TReal> a = ReducedByHalfPi(x);
    const TReal odd = a.FQuadrant - 2.0 * Trunc(a.FQuadrant * 0.5);
    const TReal s = SineSeries(a.FRemainder), c = CosineSeries(a.FRemainder);
    return Select(odd != 0.0, -c / s, s / c);
}

// Finite: x >= 0 with infinity as 10^300, whose arctangents are the same doubles; a value that
// is not a number stays one.
template <class TReal>
inline TReal Finite(TReal x)
{
    return Select(x > 1e300, 1e300, x);
}

// ArcTanOfRatio: atan(num/den) for 0 <= num <= den, 0 < den <= 10^300, from the nearest
// quarter c = k/4 of num/den: atan c + atan t with t = (num - c den)/(den + c num), one
// division.
//   Note: c is chosen by comparing num with den times the quarters' midpoints, which needs no
//   quotient; where a product rounds across a midpoint, |t| is a hair above 1/8.
template <class TReal>
inline TReal ArcTanOfRatio(TReal num, TReal den)
{
    const TReal k =
        Select(num > 0.875 * den, 4.0,
               Select(num > 0.625 * den, 3.0,
                      Select(num > 0.375 * den, 2.0, Select(num > 0.125 * den, 1.0, 0.0))));
    const TReal c = k * 0.25;
    const TReal atanC =
        Select(k > 3.5, kArcTanQuarter4,
               Select(k > 2.5, kArcTanQuarter3,
                      Select(k > 1.5, kArcTanQuarter2, Select(k > 0.5, kArcTanQuarter1, 0.0))));
    const TReal t = (num - c * den) / (den + c * num);
    const TReal z = t * t;
    const TReal p =
        -1.0 / 3.0 +
        z * (1.0 / 5.0 +
             z * (-1.0 / 7.0 +
                  z * (1.0 / 9.0 + z * (-1.0 / 11.0 +
                                        z * (1.0 / 13.0 + z * (-1.0 / 15.0 + z * (1.0 / 17.0)))))));
    return atanC + (t + t * z * p);
}

// ArcTan: the arctangent of x, in [-pi/2, pi/2]; above 1, pi/2 - atan(1/|x|).
template <class TReal>
inline TReal ArcTan(TReal x)
{
    const TReal a = Abs(x);
    const auto inverted = a > 1.0;
    const TReal angle = ArcTanOfRatio(Select(inverted, 1.0, a), Select(inverted, Finite(a), 1.0));
    const TReal magnitude = Select(inverted, kHalfPi - angle, angle);
    return Select(x < 0.0, -magnitude, magnitude);
}

// ArcTan2: the angle of the point (x, y), in [-pi, pi]; 0 at the origin.
//   Given: y, x (ordinate first).
template <class TReal>
inline TReal ArcTan2(TReal y, TReal x)
{
    const TReal ax = Abs(x), ay = Abs(y);
    const auto steep = ay > ax;
    const TReal smaller = Select(steep, ax, ay), larger = Select(steep, ay, ax);
    const TReal angle = ArcTanOfRatio(Finite(smaller), Select(larger != 0.0, Finite(larger), 1.0));
    const TReal first = Select(steep, kHalfPi - angle, angle);  // first quadrant
    const TReal upper = Select(x < 0.0, kPi - first, first);
    return Select(y < 0.0, -upper, upper);
}

}  // namespace SunPos::Lanes::Trigonometry
