// SPDX-License-Identifier: GPL-3.0-or-later
// The pointing model's terms, in one table: for each term its name, the mount's fault that it
// measures, and its effect on the offsets, as one line and as the partial derivatives that the
// fit uses. The parser (ParseTerms), the report, the fit (FitModel), the exact mount
// (MountGeometry) and make-sample all read it; a new term is a new row here, an enumerator,
// and its rotation in MountGeometry.cpp.
//
// Sign conventions, ours and written down here once: offsets are observed minus source
// (antenna minus Sun); A is azimuth from north through east, E elevation; the azimuth
// equation is taken times cos E (the offset along the sky, dA cos E). A term's value is the
// fault itself, so that a mount with the fault shows the offsets of the formula.
//
// The seven standard terms come first; "all" names them. The harmonic terms after them take
// up what the seven leave: an uneven azimuth track and a sag that varies with angle. Each
// adds c sin(nX) or c cos(nX), n = 1, 2, 3, to one encoder's reading, a small turn about the
// axis that encoder reads. The name says which: H, then A or E for the reading it adds to
// (the azimuth's or the elevation's), S or C for sine or cosine, A or E for X (the azimuth
// or the elevation), then n, written only from 2 on (HASA, HASA2, HASA3).
//
// Which A and E: the angles through which the mount's axes have turned, as for TF's sag in
// the exact geometry (MountGeometry.cpp): the readings less the index errors, the sag and
// the harmonics, before the encoders' zero offsets. Where the wheels stand on the track and
// how far the tube is tipped are those turns, not the source's direction; to first order
// they are the source's A and E, at which the Offsets and TermColumns are evaluated. HECE
// has TF's formula and TF's place in the geometry: the two are one term, and a fit of both
// holds HECE (confused with TF).
//
// References: the names are those of the standard alt-azimuth pointing terms of P. T. Wallace's
// TPOINT (Tpoint Software, "TPOINT: A Telescope Pointing Analysis System"): IA and IE the
// azimuth and elevation index errors, CA the collimation error, NPAE the non-perpendicularity
// of the azimuth and elevation axes, AN and AW the azimuth axis's tilt north and west, TF the
// tube's flexure, and its harmonic terms HASA ... HECE3 named the same way. The formulas are
// the small-angle forms of the rotations in MountGeometry.cpp, against which the tests check
// them.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace VarnTrack {

// The pointing model's terms, in their fixed order: the seven standard terms, then the
// harmonics by order.
enum class TTerm {
    IA,
    IE,
    CA,
    NPAE,
    AN,
    AW,
    TF,
    HASA,
    HACA,
    HESA,
    HECA,
    HESE,
    HECE,
    HASA2,
    HACA2,
    HESA2,
    HECA2,
    HESE2,
    HECE2,
    HASA3,
    HACA3,
    HESA3,
    HECA3,
    HESE3,
    HECE3,
};
inline constexpr std::size_t kStandardTermCount = 7;
inline constexpr std::size_t kTermCount = 25;
inline constexpr std::array<TTerm, kTermCount> kAllTerms{
    TTerm::IA,    TTerm::IE,    TTerm::CA,    TTerm::NPAE,  TTerm::AN,
    TTerm::AW,    TTerm::TF,    TTerm::HASA,  TTerm::HACA,  TTerm::HESA,
    TTerm::HECA,  TTerm::HESE,  TTerm::HECE,  TTerm::HASA2, TTerm::HACA2,
    TTerm::HESA2, TTerm::HECA2, TTerm::HESE2, TTerm::HECE2, TTerm::HASA3,
    TTerm::HACA3, TTerm::HESA3, TTerm::HECA3, TTerm::HESE3, TTerm::HECE3};
// The seven standard terms, which "all" names.
inline constexpr std::array<TTerm, kStandardTermCount> kStandardTerms{
    TTerm::IA, TTerm::IE, TTerm::CA, TTerm::NPAE, TTerm::AN, TTerm::AW, TTerm::TF};

// The shape of a harmonic term: its value times sin(nX) or cos(nX), X the azimuth or the
// elevation the mount has turned to, added to the azimuth or to the elevation reading.
struct THarmonic {
    int Order = 0;             // n: 1, 2 or 3; 0 for a standard term
    bool Cosine = false;       // cos(nX), else sin(nX)
    bool OfElevation = false;  // X is E, else A
    bool OnElevation = false;  // added to the elevation reading, else to the azimuth's
};

// One row of the table.
struct TTermRow {
    TTerm Term;
    std::string_view Name;     // as the user writes it
    std::string_view Fault;    // what is wrong with the mount, by the term's value (radians)
    std::string_view Offsets;  // its effect on the offsets, in one line
    THarmonic Harmonic{};      // a harmonic term's shape; Order 0 for the seven
};

inline constexpr std::array<TTermRow, kTermCount> kTermTable{{
    {TTerm::IA, "IA", "the azimuth encoder reads IA more than the true azimuth",
     "dE = 0;            dA cos E = IA cos E"},
    {TTerm::IE, "IE", "the elevation encoder reads IE more than the true elevation",
     "dE = IE;           dA cos E = 0"},
    {TTerm::CA, "CA",
     "the beam is not square to the elevation axis: it leans by CA to the left (toward "
     "decreasing azimuth)",
     "dE = 0;            dA cos E = CA"},
    {TTerm::NPAE, "NPAE",
     "the elevation axis is not square to the azimuth axis: its end on the antenna's right "
     "(looking along the beam) is raised by NPAE",
     "dE = 0;            dA cos E = NPAE sin E"},
    {TTerm::AN, "AN", "the azimuth axis leans north by AN (the mount's zenith is AN north)",
     "dE = AN cos A;     dA cos E = AN sin A sin E"},
    {TTerm::AW, "AW", "the azimuth axis leans west by AW",
     "dE = -AW sin A;    dA cos E = AW cos A sin E"},
    {TTerm::TF, "TF", "the tube sags: the elevation encoder reads TF cos E more",
     "dE = TF cos E;     dA cos E = 0"},
    {TTerm::HASA,
     "HASA",
     "the azimuth encoder reads HASA sin A more (the azimuth track's unevenness)",
     "dE = 0;            dA cos E = HASA sin A cos E",
     {1, false, false, false}},
    {TTerm::HACA,
     "HACA",
     "the azimuth encoder reads HACA cos A more (the azimuth track's unevenness)",
     "dE = 0;            dA cos E = HACA cos A cos E",
     {1, true, false, false}},
    {TTerm::HESA,
     "HESA",
     "the elevation encoder reads HESA sin A more (the azimuth track's unevenness)",
     "dE = HESA sin A;   dA cos E = 0",
     {1, false, false, true}},
    {TTerm::HECA,
     "HECA",
     "the elevation encoder reads HECA cos A more (the azimuth track's unevenness)",
     "dE = HECA cos A;   dA cos E = 0",
     {1, true, false, true}},
    {TTerm::HESE,
     "HESE",
     "the elevation encoder reads HESE sin E more (the tube's sag with elevation)",
     "dE = HESE sin E;   dA cos E = 0",
     {1, false, true, true}},
    {TTerm::HECE,
     "HECE",
     "the elevation encoder reads HECE cos E more (the tube's sag with elevation)",
     "dE = HECE cos E;   dA cos E = 0",
     {1, true, true, true}},
    {TTerm::HASA2,
     "HASA2",
     "the azimuth encoder reads HASA2 sin 2A more (the azimuth track's unevenness)",
     "dE = 0;            dA cos E = HASA2 sin 2A cos E",
     {2, false, false, false}},
    {TTerm::HACA2,
     "HACA2",
     "the azimuth encoder reads HACA2 cos 2A more (the azimuth track's unevenness)",
     "dE = 0;            dA cos E = HACA2 cos 2A cos E",
     {2, true, false, false}},
    {TTerm::HESA2,
     "HESA2",
     "the elevation encoder reads HESA2 sin 2A more (the azimuth track's unevenness)",
     "dE = HESA2 sin 2A; dA cos E = 0",
     {2, false, false, true}},
    {TTerm::HECA2,
     "HECA2",
     "the elevation encoder reads HECA2 cos 2A more (the azimuth track's unevenness)",
     "dE = HECA2 cos 2A; dA cos E = 0",
     {2, true, false, true}},
    {TTerm::HESE2,
     "HESE2",
     "the elevation encoder reads HESE2 sin 2E more (the tube's sag with elevation)",
     "dE = HESE2 sin 2E; dA cos E = 0",
     {2, false, true, true}},
    {TTerm::HECE2,
     "HECE2",
     "the elevation encoder reads HECE2 cos 2E more (the tube's sag with elevation)",
     "dE = HECE2 cos 2E; dA cos E = 0",
     {2, true, true, true}},
    {TTerm::HASA3,
     "HASA3",
     "the azimuth encoder reads HASA3 sin 3A more (the azimuth track's unevenness)",
     "dE = 0;            dA cos E = HASA3 sin 3A cos E",
     {3, false, false, false}},
    {TTerm::HACA3,
     "HACA3",
     "the azimuth encoder reads HACA3 cos 3A more (the azimuth track's unevenness)",
     "dE = 0;            dA cos E = HACA3 cos 3A cos E",
     {3, true, false, false}},
    {TTerm::HESA3,
     "HESA3",
     "the elevation encoder reads HESA3 sin 3A more (the azimuth track's unevenness)",
     "dE = HESA3 sin 3A; dA cos E = 0",
     {3, false, false, true}},
    {TTerm::HECA3,
     "HECA3",
     "the elevation encoder reads HECA3 cos 3A more (the azimuth track's unevenness)",
     "dE = HECA3 cos 3A; dA cos E = 0",
     {3, true, false, true}},
    {TTerm::HESE3,
     "HESE3",
     "the elevation encoder reads HESE3 sin 3E more (the tube's sag with elevation)",
     "dE = HESE3 sin 3E; dA cos E = 0",
     {3, false, true, true}},
    {TTerm::HECE3,
     "HECE3",
     "the elevation encoder reads HECE3 cos 3E more (the tube's sag with elevation)",
     "dE = HECE3 cos 3E; dA cos E = 0",
     {3, true, true, true}},
}};

// The table's rows stand in the terms' order.
static_assert([] {
    for (std::size_t i = 0; i < kTermCount; ++i)
        if (kTermTable[i].Term != kAllTerms[i] || std::size_t(kAllTerms[i]) != i ||
            (kTermTable[i].Harmonic.Order == 0) != (i < kStandardTermCount))
            return false;
    return true;
}());

// TermName: the term's name as the user writes it ("IA", "NPAE", ...).
constexpr std::string_view TermName(TTerm term)
{
    return kTermTable[std::size_t(term)].Name;
}

// Harmonic: sin(n x) or cos(n x), n = 1, 2 or 3, from sin x and cos x by the multiple-angle
// formulas.
//   Given:    order  n; cosine  cos(n x), else sin(n x); s, c  sin x and cos x
//   Returned: the value
constexpr double Harmonic(int order, bool cosine, double s, double c)
{
    switch (order) {
    case 1: return cosine ? c : s;
    case 2: return cosine ? c * c - s * s : 2.0 * s * c;
    default: return cosine ? c * (4.0 * c * c - 3.0) : s * (3.0 - 4.0 * s * s);
    }
}

// TermColumns: the term's partial derivatives, the Offsets column of the table.
//   Given:    term; sinA, cosA, sinE, cosE  of the source's azimuth A and elevation E
//   Returned: el   d(dE) / d(term)
//             xel  d(dA cos E) / d(term)
constexpr void TermColumns(TTerm term, double sinA, double cosA, double sinE, double cosE,
                           double& el, double& xel)
{
    switch (term) {
    case TTerm::IA: el = 0, xel = cosE; return;
    case TTerm::IE: el = 1, xel = 0; return;
    case TTerm::CA: el = 0, xel = 1; return;
    case TTerm::NPAE: el = 0, xel = sinE; return;
    case TTerm::AN: el = cosA, xel = sinA * sinE; return;
    case TTerm::AW: el = -sinA, xel = cosA * sinE; return;
    case TTerm::TF: el = cosE, xel = 0; return;
    default: break;
    }
    const THarmonic& h = kTermTable[std::size_t(term)].Harmonic;
    const double value = h.OfElevation ? Harmonic(h.Order, h.Cosine, sinE, cosE)
                                       : Harmonic(h.Order, h.Cosine, sinA, cosA);
    if (h.OnElevation)
        el = value, xel = 0;
    else
        el = 0, xel = value * cosE;
}

}  // namespace VarnTrack
