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

}  // namespace

// In the mount's frame the beam is Rz(-a) Rx(-NPAE) Ry(-e) (cos CA, sin CA, 0), with a and e
// the mechanical azimuth and elevation: the turn about the tilted elevation axis (its left end
// lowered, so its right end raised, by NPAE) and the lean to the left (+y) by CA. Writing
// v = Rz(a) s for the target s, the condition Rx(NPAE) v = Ry(-e) (cos CA, sin CA, 0) gives
// v_y from its middle row; the azimuth turn then is the one that brings s's horizontal part to
// that v_y with v_x > 0, and the elevation follows from the outer rows.
TMount::TMount(const TMountFaults& faults)
    : FIa(faults[TTerm::IA]),
      FIe(faults[TTerm::IE]),
      FTf(faults[TTerm::TF]),
      FCosAn(std::cos(-faults[TTerm::AN])),
      FSinAn(std::sin(-faults[TTerm::AN])),
      FCosAw(std::cos(faults[TTerm::AW])),
      FSinAw(std::sin(faults[TTerm::AW])),
      FCosNpae(std::cos(faults[TTerm::NPAE])),
      FSinNpae(std::sin(faults[TTerm::NPAE])),
      FSinCa(std::sin(faults[TTerm::CA]))
{
}

TAzEl TMount::EncoderReadings(double sinAz, double cosAz, double sinEl, double cosEl) const
{
    // The direction in the true frame, then in the mount's: the inverse of MountToTrue.
    const TVector v{cosEl * cosAz, -cosEl * sinAz, sinEl};
    const TVector y{FCosAn * v.X + FSinAn * v.Z, v.Y, -FSinAn * v.X + FCosAn * v.Z};
    const TVector s{y.X, FCosAw * y.Y - FSinAw * y.Z, FSinAw * y.Y + FCosAw * y.Z};

    const double horizontal = std::sqrt(s.X * s.X + s.Y * s.Y);  // of a unit vector
    const double vY = (FSinCa + FSinNpae * s.Z) / FCosNpae;
    const double vX = std::sqrt(std::max(horizontal * horizontal - vY * vY, 0.0));
    const double mountAz = std::atan2(-s.Y, s.X);
    const double a = mountAz + std::asin(std::clamp(vY / horizontal, -1.0, 1.0));
    const double e = std::atan2(FSinNpae * vY + FCosNpae * s.Z, vX);

    return {NormalizedAzimuth(a + FIa), e + FTf * std::cos(e) + FIe};
}

TAzEl EncoderReadings(TAzEl sky, const TMountFaults& faults)
{
    return TMount(faults).EncoderReadings(std::sin(sky.Az), std::cos(sky.Az), std::sin(sky.El),
                                          std::cos(sky.El));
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
