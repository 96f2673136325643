// An angle together with its sine and cosine, and the sums and differences of such angles by
// the addition theorem. The solar ephemeris hands its angles on in this form, so that one call
// needs few trigonometric functions; the angle itself is always the one its formula gives.
#pragma once

#include <cmath>

namespace SunPos {

struct TAngle {
    double FRad = 0, FSin = 0, FCos = 1;  // radians, sine, cosine
};

// Up to this magnitude, radians, AddSmallAngle uses a short series.
inline constexpr double kSmallAngle = 0.05;

// The angle `radians` with its sine and cosine.
inline TAngle SinCos(double radians)
{
    return {radians, std::sin(radians), std::cos(radians)};
}

// a + b and a - b.
inline TAngle AddAngles(const TAngle& a, const TAngle& b)
{
    return {a.FRad + b.FRad, a.FSin * b.FCos + a.FCos * b.FSin, a.FCos * b.FCos - a.FSin * b.FSin};
}

inline TAngle SubtractAngles(const TAngle& a, const TAngle& b)
{
    return {a.FRad - b.FRad, a.FSin * b.FCos - a.FCos * b.FSin, a.FCos * b.FCos + a.FSin * b.FSin};
}

// The sine and cosine of |x| <= kSmallAngle by their Taylor series; the first terms left out
// are below 1e-20 relative.
inline TAngle SmallSinCos(double x)
{
    const double x2 = x * x;
    return {x,
            x + x * x2 * (-1.0 / 6 + x2 * (1.0 / 120 + x2 * (-1.0 / 5040 + x2 * (1.0 / 362880)))),
            1.0 + x2 * (-0.5 + x2 * (1.0 / 24 + x2 * (-1.0 / 720 + x2 * (1.0 / 40320))))};
}

// The angle plus a small angle: up to kSmallAngle in magnitude by the series, beyond it (or
// for a value that is not a number) by the trigonometric functions.
inline TAngle AddSmallAngle(const TAngle& angle, double small)
{
    if (std::fabs(small) <= kSmallAngle) [[likely]]
        return AddAngles(angle, SmallSinCos(small));
    return SinCos(angle.FRad + small);
}

// The angle `radians`, near a reference angle (within kSmallAngle for the series).
inline TAngle NearAngle(const TAngle& reference, double radians)
{
    TAngle angle = AddSmallAngle(reference, radians - reference.FRad);
    angle.FRad = radians;
    return angle;
}

}  // namespace SunPos
