// SPDX-License-Identifier: GPL-3.0-or-later
// The exact geometry of an altazimuth mount with pointing faults: which encoder readings point
// its beam at a given direction, and where given readings point it. Rotations throughout, no
// small-angle step, so that the pointing model's formulas can be checked against it and
// sample runs can be made with known faults.
//
// References: the terms and their signs as pointing/PointingTerms.h writes them down; the
// rotations are right-handed about the axes of the true horizon frame (north, west, up).
#pragma once

#include <array>
#include <cstddef>

#include "pointing/PointingTerms.h"

namespace VarnTrack {

// The faults of a mount, radians, indexed by TTerm: each the Fault of its row of kTermTable
// (pointing/PointingTerms.h).
struct TMountFaults {
    std::array<double, kTermCount> Terms{};
    double& operator[](TTerm term) { return Terms[std::size_t(term)]; }
    double operator[](TTerm term) const { return Terms[std::size_t(term)]; }
};

// A direction or an encoder reading: azimuth from north through east, and elevation; radians.
struct TAzEl {
    double Az, El;
};

// EncoderReadings: the encoder readings of a mount with `faults` whose beam points at `sky`.
//   Given:    sky     the true direction, radians; elevation below 90 degrees by more than the
//                     faults (at the mount's own zenith the azimuth is undefined)
//             faults  radians, each well below 1 radian
//   Returned: the readings, radians: azimuth in [0, 2 pi), elevation
// Notes: the mount is built by rotations: the azimuth axis tilted by AN toward north and AW
// toward west, the azimuth turn, the elevation axis tilted by NPAE about the beam's horizontal
// direction, the elevation turn, the beam turned by CA to the left; then the tube's sag, the
// harmonics (functions of the axes' turns a and e: the azimuth reading is a + IA + HASA sin a
// + ..., the elevation reading e + IE + TF cos e + HESA sin a + ... + HESE sin e + ...) and
// the encoders' zero offsets. The encoder azimuth is the solution with the beam in front (the
// branch near the true azimuth).
TAzEl EncoderReadings(TAzEl sky, const TMountFaults& faults);

// The partial derivatives of the encoder readings by each fault, radians per radian, indexed
// by TTerm.
struct TReadingDerivatives {
    std::array<double, kTermCount> Az, El;
};

// A mount with given faults, the sines and cosines of its rotations worked out once, for the
// encoder readings of many directions (the pointing model's fit); the same readings, to the
// last bit, as EncoderReadings.
class TMount {
public:
    // `harmonicDerivatives`: whether EncoderReadings with derivatives gives those by the
    // harmonic terms (else it leaves them as they are: a fit of the seven needs none).
    explicit TMount(const TMountFaults& faults, bool harmonicDerivatives = true);

    // EncoderReadings of the direction whose azimuth and elevation have these sines and
    // cosines.
    TAzEl EncoderReadings(double sinAz, double cosAz, double sinEl, double cosEl) const;

    // The same readings and their derivatives by each fault at this mount's faults.
    //   Given:    sinAz, cosAz, sinEl, cosEl  of the true direction
    //   Returned: the readings, radians; `derivatives` of both readings by every fault
    // Notes: by the chain rule through the rotations, without further sines or cosines; the
    // fit's Newton step takes them as the exact geometry's Jacobian.
    TAzEl EncoderReadings(double sinAz, double cosAz, double sinEl, double cosEl,
                          TReadingDerivatives& derivatives) const;

    // The coefficients of a sum of harmonics sum_n (Sin[n-1] sin(nx) + Cos[n-1] cos(nx)),
    // n = 1, 2, 3, radians.
    struct THarmonicSeries {
        std::array<double, 3> Sin{}, Cos{};
        bool Empty() const;
        // The sum and its derivative by x, at x of sine s and cosine c.
        void Evaluate(double s, double c, double& value, double& slope) const;
    };

    // The harmonics of `faults` that add to the azimuth reading (functions of the azimuth
    // turn), to the elevation reading as functions of the azimuth turn, and as functions of
    // the elevation turn.
    static void HarmonicSeries(const TMountFaults& faults, THarmonicSeries& azimuthOfAzimuth,
                               THarmonicSeries& elevationOfAzimuth,
                               THarmonicSeries& elevationOfElevation);

private:
    template <bool WithDerivatives>
    TAzEl Readings(double sinAz, double cosAz, double sinEl, double cosEl,
                   TReadingDerivatives* derivatives) const;

    double FIa, FIe, FTf;
    double FCosAn, FSinAn, FCosAw, FSinAw;
    double FCosNpae, FSinNpae, FSinCa, FCosCa;
    THarmonicSeries FAzOfAz, FElOfAz, FElOfEl;
    bool FHarmonics;  // any of them not 0
    bool FHarmonicDerivatives;
};

// BeamDirection: the inverse of EncoderReadings, where the beam of a mount with `faults`
// points when its encoders read `encoders`.
//   Given:    encoders  radians; faults  radians
//   Returned: the true direction, radians: azimuth in [0, 2 pi), elevation
// Notes: the harmonics and the sag are undone by a few fixed-point steps (first the azimuth's,
// then the elevation's), which converge to rounding for faults below a degree.
TAzEl BeamDirection(TAzEl encoders, const TMountFaults& faults);

}  // namespace VarnTrack
