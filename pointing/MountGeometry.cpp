// SPDX-License-Identifier: GPL-3.0-or-later
#include "pointing/MountGeometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace VarnTrack {

namespace {

// Vectors in the true horizon frame: x to the north, y to the west, z up (right-handed), so
// that a direction at azimuth A (north through east) and elevation E is
// (cos E cos A, -cos E sin A, sin E).
struct TVector {
    double X, Y, Z;
};

TVector FromAzEl(TAzEl direction)
{
    return {std::cos(direction.El) * std::cos(direction.Az),
            -std::cos(direction.El) * std::sin(direction.Az), std::sin(direction.El)};
}

double NormalizedAzimuth(double az)
{
    const double twoPi = 2.0 * std::numbers::pi;
    az = std::fmod(az, twoPi);
    if (az < 0)
        az += twoPi;
    return az >= twoPi ? 0.0 : az;
}

TAzEl ToAzEl(TVector v)
{
    return {NormalizedAzimuth(std::atan2(-v.Y, v.X)), std::atan2(v.Z, std::hypot(v.X, v.Y))};
}

// Right-handed rotations of a vector by `angle` about the frame's axes.
TVector RotateX(TVector v, double angle)
{
    const double c = std::cos(angle), s = std::sin(angle);
    return {v.X, c * v.Y - s * v.Z, s * v.Y + c * v.Z};
}

TVector RotateY(TVector v, double angle)
{
    const double c = std::cos(angle), s = std::sin(angle);
    return {c * v.X + s * v.Z, v.Y, -s * v.X + c * v.Z};
}

TVector RotateZ(TVector v, double angle)
{
    const double c = std::cos(angle), s = std::sin(angle);
    return {c * v.X - s * v.Y, s * v.X + c * v.Y, v.Z};
}

// The mount's frame is the true one turned by AW toward the west about the north axis, then
// by AN toward the north about the west axis: its zenith is AN north and AW west of the true.
TVector MountToTrue(TVector v, const TMountFaults& faults)
{
    return RotateY(RotateX(v, -faults[TTerm::AW]), faults[TTerm::AN]);
}

TVector TrueToMount(TVector v, const TMountFaults& faults)
{
    return RotateX(RotateY(v, -faults[TTerm::AN]), faults[TTerm::AW]);
}

}  // namespace

// In the mount's frame the beam is Rz(-a) Rx(-NPAE) Ry(-e) (cos CA, sin CA, 0), with a and e
// the mechanical azimuth and elevation: the turn about the tilted elevation axis (its left end
// lowered, so its right end raised, by NPAE) and the lean to the left (+y) by CA. Writing
// v = Rz(a) s for the target s, the condition Rx(NPAE) v = Ry(-e) (cos CA, sin CA, 0) gives
// v_y from its middle row; the azimuth turn then is the one that brings s's horizontal part to
// that v_y with v_x > 0, and the elevation follows from the outer rows.
TAzEl EncoderReadings(TAzEl sky, const TMountFaults& faults)
{
    const TVector s = TrueToMount(FromAzEl(sky), faults);
    const double npae = faults[TTerm::NPAE];
    const double ca = faults[TTerm::CA];

    const double horizontal = std::hypot(s.X, s.Y);
    const double vY = (std::sin(ca) + std::sin(npae) * s.Z) / std::cos(npae);
    const double vX = std::sqrt(std::max(horizontal * horizontal - vY * vY, 0.0));
    const double mountAz = std::atan2(-s.Y, s.X);
    const double a = mountAz + std::asin(std::clamp(vY / horizontal, -1.0, 1.0));
    const double e = std::atan2(std::sin(npae) * vY + std::cos(npae) * s.Z, vX);

    return {NormalizedAzimuth(a + faults[TTerm::IA]),
            e + faults[TTerm::TF] * std::cos(e) + faults[TTerm::IE]};
}

TAzEl BeamDirection(TAzEl encoders, const TMountFaults& faults)
{
    const double a = encoders.Az - faults[TTerm::IA];
    // e + TF cos e = reading - IE, solved by fixed-point steps (a contraction by |TF|).
    const double sagged = encoders.El - faults[TTerm::IE];
    double e = sagged;
    for (int step = 0; step < 20; ++step) {
        const double next = sagged - faults[TTerm::TF] * std::cos(e);
        if (next == e)
            break;
        e = next;
    }
    const double ca = faults[TTerm::CA];
    TVector beam{std::cos(ca), std::sin(ca), 0.0};
    beam = RotateZ(RotateX(RotateY(beam, -e), -faults[TTerm::NPAE]), -a);
    return ToAzEl(MountToTrue(beam, faults));
}

}  // namespace VarnTrack
