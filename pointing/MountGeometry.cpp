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

// The most fixed-point steps that BeamDirection takes to undo a reading's sag and harmonics;
// each gains the digits of the faults' size in radians.
constexpr int kMaxInverseSteps = 50;

}  // namespace

bool TMount::THarmonicSeries::Empty() const
{
    for (std::size_t k = 0; k < Sin.size(); ++k)
        if (Sin[k] != 0 || Cos[k] != 0)
            return false;
    return true;
}

void TMount::THarmonicSeries::Evaluate(double s, double c, double& value, double& slope) const
{
    value = 0, slope = 0;
    for (int n = 1; n <= 3; ++n) {
        const double sinN = Harmonic(n, false, s, c), cosN = Harmonic(n, true, s, c);
        value += Sin[std::size_t(n - 1)] * sinN + Cos[std::size_t(n - 1)] * cosN;
        slope += n * (Sin[std::size_t(n - 1)] * cosN - Cos[std::size_t(n - 1)] * sinN);
    }
}

void TMount::HarmonicSeries(const TMountFaults& faults, THarmonicSeries& azimuthOfAzimuth,
                            THarmonicSeries& elevationOfAzimuth,
                            THarmonicSeries& elevationOfElevation)
{
    azimuthOfAzimuth = elevationOfAzimuth = elevationOfElevation = {};
    for (std::size_t j = kStandardTermCount; j < kTermCount; ++j) {
        const THarmonic& h = kTermTable[j].Harmonic;
        THarmonicSeries& series = !h.OnElevation  ? azimuthOfAzimuth
                                  : h.OfElevation ? elevationOfElevation
                                                  : elevationOfAzimuth;
        (h.Cosine ? series.Cos : series.Sin)[std::size_t(h.Order - 1)] = faults.Terms[j];
    }
}

// In the mount's frame the beam is Rz(-a) Rx(-NPAE) Ry(-e) (cos CA, sin CA, 0), with a and e
// the mechanical azimuth and elevation: the turn about the tilted elevation axis (its left end
// lowered, so its right end raised, by NPAE) and the lean to the left (+y) by CA. Writing
// v = Rz(a) s for the target s, the condition Rx(NPAE) v = Ry(-e) (cos CA, sin CA, 0) gives
// v_y from its middle row; the azimuth turn then is the one that brings s's horizontal part to
// that v_y with v_x > 0, and the elevation follows from the outer rows.
TMount::TMount(const TMountFaults& faults, bool harmonicDerivatives)
    : FIa(faults[TTerm::IA]),
      FIe(faults[TTerm::IE]),
      FTf(faults[TTerm::TF]),
      FCosAn(std::cos(-faults[TTerm::AN])),
      FSinAn(std::sin(-faults[TTerm::AN])),
      FCosAw(std::cos(faults[TTerm::AW])),
      FSinAw(std::sin(faults[TTerm::AW])),
      FCosNpae(std::cos(faults[TTerm::NPAE])),
      FSinNpae(std::sin(faults[TTerm::NPAE])),
      FSinCa(std::sin(faults[TTerm::CA])),
      FCosCa(std::cos(faults[TTerm::CA]))
{
    FHarmonics = std::any_of(faults.Terms.begin() + kStandardTermCount, faults.Terms.end(),
                             [](double fault) { return fault != 0; });
    if (FHarmonics)
        HarmonicSeries(faults, FAzOfAz, FElOfAz, FElOfEl);
    FHarmonicDerivatives = harmonicDerivatives;
}

TAzEl TMount::EncoderReadings(double sinAz, double cosAz, double sinEl, double cosEl) const
{
    return Readings<false>(sinAz, cosAz, sinEl, cosEl, nullptr);
}

TAzEl TMount::EncoderReadings(double sinAz, double cosAz, double sinEl, double cosEl,
                              TReadingDerivatives& derivatives) const
{
    return Readings<true>(sinAz, cosAz, sinEl, cosEl, &derivatives);
}

template <bool WithDerivatives>
TAzEl TMount::Readings(double sinAz, double cosAz, double sinEl, double cosEl,
                       TReadingDerivatives* derivatives) const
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
    const double p = FSinNpae * vY + FCosNpae * s.Z;
    const double e = std::atan2(p, vX);
    const double cosE = std::cos(e);

    // The harmonics at the axes' turns a and e: the sines and cosines of a from s and v (a is
    // s's azimuth plus the asin), of e from its atan2; their slopes carry a and e's changes
    // into the readings.
    double azimuthHarmonics = 0, elevationHarmonics = 0;
    double slopeAzOfAz = 0, slopeElOfAz = 0, slopeElOfEl = 0;
    double sinTurn = 0, cosTurn = 0, sinE = 0;
    if (FHarmonics || (WithDerivatives && FHarmonicDerivatives)) {
        const double h2 = s.X * s.X + s.Y * s.Y;
        sinTurn = (s.X * vY - s.Y * vX) / h2;
        cosTurn = (s.X * vX + s.Y * vY) / h2;
        sinE = p / std::sqrt(vX * vX + p * p);
    }
    if (FHarmonics) {
        double ofAz, ofEl;
        FAzOfAz.Evaluate(sinTurn, cosTurn, azimuthHarmonics, slopeAzOfAz);
        FElOfAz.Evaluate(sinTurn, cosTurn, ofAz, slopeElOfAz);
        FElOfEl.Evaluate(sinE, cosE, ofEl, slopeElOfEl);
        elevationHarmonics = ofAz + ofEl;
    }

    if constexpr (WithDerivatives) {
        // A fault moves s (the tilts), v_y (CA and NPAE) and e's numerator p directly (NPAE);
        // a and e follow from d atan2, d asin and d sqrt, the sag's factor from sin e = p / r,
        // the harmonics' through their slopes.
        TReadingDerivatives& d = *derivatives;
        const double h2 = horizontal * horizontal, r2 = vX * vX + p * p;
        const double sag = 1.0 - FTf * p / std::sqrt(r2);
        const double azimuthFactor = 1.0 + slopeAzOfAz, elevationFactor = sag + slopeElOfEl;
        const auto chain = [&](TTerm term, TVector ds, double dvY, double dpDirect) {
            const double radial = s.X * ds.X + s.Y * ds.Y;
            const double dMountAz = (s.Y * ds.X - s.X * ds.Y) / h2;
            const double dvX = (radial - vY * dvY) / vX;
            const double dp = FSinNpae * dvY + FCosNpae * ds.Z + dpDirect;
            const double da = dMountAz + (dvY - vY * radial / h2) / vX;
            d.Az[std::size_t(term)] = azimuthFactor * da;
            d.El[std::size_t(term)] = elevationFactor * (vX * dp - p * dvX) / r2 + slopeElOfAz * da;
        };
        const TVector none{0, 0, 0};
        const double dvYds = FSinNpae / FCosNpae;  // v_y by s_z
        chain(TTerm::CA, none, FCosCa / FCosNpae, 0.0);
        chain(TTerm::NPAE, none, (s.Z + FSinCa * FSinNpae) / (FCosNpae * FCosNpae),
              FCosNpae * vY - FSinNpae * s.Z);
        // AN turns y about the west axis (its sine and cosine are those of -AN), AW s about
        // the north axis.
        const double dyX = FSinAn * v.X - FCosAn * v.Z, dyZ = FCosAn * v.X + FSinAn * v.Z;
        const TVector dsAn{dyX, -FSinAw * dyZ, FCosAw * dyZ};
        chain(TTerm::AN, dsAn, dvYds * dsAn.Z, 0.0);
        const TVector dsAw{0.0, -FSinAw * y.Y - FCosAw * y.Z, FCosAw * y.Y - FSinAw * y.Z};
        chain(TTerm::AW, dsAw, dvYds * dsAw.Z, 0.0);
        d.Az[std::size_t(TTerm::IA)] = 1, d.El[std::size_t(TTerm::IA)] = 0;
        d.Az[std::size_t(TTerm::IE)] = 0, d.El[std::size_t(TTerm::IE)] = 1;
        d.Az[std::size_t(TTerm::TF)] = 0, d.El[std::size_t(TTerm::TF)] = cosE;
        // A harmonic's value adds its sine or cosine of a turn to one reading.
        for (std::size_t j = kStandardTermCount; FHarmonicDerivatives && j < kTermCount; ++j) {
            const THarmonic& h = kTermTable[j].Harmonic;
            const double value = h.OfElevation ? Harmonic(h.Order, h.Cosine, sinE, cosE)
                                               : Harmonic(h.Order, h.Cosine, sinTurn, cosTurn);
            d.Az[j] = h.OnElevation ? 0.0 : value;
            d.El[j] = h.OnElevation ? value : 0.0;
        }
    }
    if (!FHarmonics)
        return {NormalizedAzimuth(a + FIa), e + FTf * cosE + FIe};
    return {NormalizedAzimuth(a + FIa + azimuthHarmonics),
            e + FTf * cosE + FIe + elevationHarmonics};
}

TAzEl EncoderReadings(TAzEl sky, const TMountFaults& faults)
{
    return TMount(faults).EncoderReadings(std::sin(sky.Az), std::cos(sky.Az), std::sin(sky.El),
                                          std::cos(sky.El));
}

TAzEl BeamDirection(TAzEl encoders, const TMountFaults& faults)
{
    TMount::THarmonicSeries azOfAz, elOfAz, elOfEl;
    if (std::any_of(faults.Terms.begin() + kStandardTermCount, faults.Terms.end(),
                    [](double fault) { return fault != 0; }))
        TMount::HarmonicSeries(faults, azOfAz, elOfAz, elOfEl);
    // a + H(a) = reading - IA, by fixed-point steps (a contraction by the harmonics' slope).
    const double turned = encoders.Az - faults[TTerm::IA];
    double a = turned;
    double value, slope;
    if (!azOfAz.Empty()) {
        for (int step = 0; step < kMaxInverseSteps; ++step) {
            azOfAz.Evaluate(std::sin(a), std::cos(a), value, slope);
            const double next = turned - value;
            if (next == a)
                break;
            a = next;
        }
    }
    // e + TF cos e + H(a) + H(e) = reading - IE, solved by fixed-point steps (a contraction by
    // |TF| and the harmonics' slope).
    double sagged = encoders.El - faults[TTerm::IE];
    if (!elOfAz.Empty()) {
        elOfAz.Evaluate(std::sin(a), std::cos(a), value, slope);
        sagged -= value;
    }
    const bool elevationHarmonics = !elOfEl.Empty();
    double e = sagged;
    for (int step = 0; step < kMaxInverseSteps; ++step) {
        double next = sagged - faults[TTerm::TF] * std::cos(e);
        if (elevationHarmonics) {
            elOfEl.Evaluate(std::sin(e), std::cos(e), value, slope);
            next -= value;
        }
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
