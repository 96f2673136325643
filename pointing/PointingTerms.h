// SPDX-License-Identifier: GPL-3.0-or-later
// The pointing model's terms, in one table: for each term of the standard alt-azimuth model its
// name, the mount's fault that it measures, and its effect on the offsets, as one line and as
// the partial derivatives that the fit uses. The parser (ParseTerms), the report, the fit
// (FitModel), the exact mount (MountGeometry) and make-sample all read it; a new term is a new
// row here, an enumerator, and its rotation in MountGeometry.cpp.
//
// Sign conventions, ours and written down here once: offsets are observed minus source
// (antenna minus Sun); A is azimuth from north through east, E elevation; the azimuth
// equation is taken times cos E (the offset along the sky, dA cos E). A term's value is the
// fault itself, so that a mount with the fault shows the offsets of the formula.
//
// References: the names are those of the standard alt-azimuth pointing terms of P. T. Wallace's
// TPOINT (Tpoint Software, "TPOINT: A Telescope Pointing Analysis System"): IA and IE the
// azimuth and elevation index errors, CA the collimation error, NPAE the non-perpendicularity
// of the azimuth and elevation axes, AN and AW the azimuth axis's tilt north and west, TF the
// tube's flexure. The formulas are the small-angle forms of the rotations in MountGeometry.cpp,
// against which the tests check them.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace VarnTrack {

// The pointing model's terms, in their fixed order.
enum class TTerm { IA, IE, CA, NPAE, AN, AW, TF };
inline constexpr std::size_t kTermCount = 7;
inline constexpr std::array<TTerm, kTermCount> kAllTerms{
    TTerm::IA, TTerm::IE, TTerm::CA, TTerm::NPAE, TTerm::AN, TTerm::AW, TTerm::TF};

// One row of the table.
struct TTermRow {
    TTerm Term;
    std::string_view Name;     // as the user writes it
    std::string_view Fault;    // what is wrong with the mount, by the term's value (radians)
    std::string_view Offsets;  // its effect on the offsets, in one line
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
}};

// The table's rows stand in the terms' order.
static_assert([] {
    for (std::size_t i = 0; i < kTermCount; ++i)
        if (kTermTable[i].Term != kAllTerms[i] || std::size_t(kAllTerms[i]) != i)
            return false;
    return true;
}());

// TermName: the term's name as the user writes it ("IA", "NPAE", ...).
constexpr std::string_view TermName(TTerm term)
{
    return kTermTable[std::size_t(term)].Name;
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
    }
}

}  // namespace VarnTrack
