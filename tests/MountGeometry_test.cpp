// SPDX-License-Identifier: GPL-3.0-or-later
// The mount's exact geometry: against the pointing model's small-term formulas, which pins
// every term's sign and meaning, and its two directions against each other.
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pointing/MountGeometry.h"
#include "pointing/PointingTerms.h"

namespace {

using VarnTrack::TAzEl;
using VarnTrack::TMountFaults;
using VarnTrack::TTerm;

constexpr double kDeg = std::numbers::pi / 180.0;
constexpr double kArcsec = kDeg / 3600.0;

// The harmonics by order n = 1, 2, 3.
constexpr TTerm kHasa[] = {TTerm::HASA, TTerm::HASA2, TTerm::HASA3};
constexpr TTerm kHaca[] = {TTerm::HACA, TTerm::HACA2, TTerm::HACA3};
constexpr TTerm kHesa[] = {TTerm::HESA, TTerm::HESA2, TTerm::HESA3};
constexpr TTerm kHeca[] = {TTerm::HECA, TTerm::HECA2, TTerm::HECA3};
constexpr TTerm kHese[] = {TTerm::HESE, TTerm::HESE2, TTerm::HESE3};
constexpr TTerm kHece[] = {TTerm::HECE, TTerm::HECE2, TTerm::HECE3};

// The small-term formulas, arcseconds, with A and E in radians and the terms in arcseconds.
void FormulaOffsets(const TMountFaults& t, double a, double e, double& dA, double& dE)
{
    dA = t[TTerm::IA] + t[TTerm::CA] / std::cos(e) + t[TTerm::NPAE] * std::tan(e) +
         (t[TTerm::AN] * std::sin(a) + t[TTerm::AW] * std::cos(a)) * std::tan(e);
    dE = t[TTerm::IE] + t[TTerm::AN] * std::cos(a) - t[TTerm::AW] * std::sin(a) +
         t[TTerm::TF] * std::cos(e);
    for (std::size_t k = 0; k < 3; ++k) {
        const double n = double(k + 1);
        dA += t[kHasa[k]] * std::sin(n * a) + t[kHaca[k]] * std::cos(n * a);
        dE += t[kHesa[k]] * std::sin(n * a) + t[kHeca[k]] * std::cos(n * a) +
              t[kHese[k]] * std::sin(n * e) + t[kHece[k]] * std::cos(n * e);
    }
}

std::string Describe(const TMountFaults& faults)
{
    std::string text;
    for (std::size_t j = 0; j < VarnTrack::kTermCount; ++j)
        if (faults.Terms[j] != 0)
            text += std::string(VarnTrack::TermName(VarnTrack::kAllTerms[j])) + "=" +
                    std::to_string(faults.Terms[j]) + " ";
    return text;
}

// Every term at `size` with alternating signs.
TMountFaults EveryTerm(double size)
{
    TMountFaults faults;
    for (std::size_t j = 0; j < VarnTrack::kTermCount; ++j)
        faults.Terms[j] = j % 3 == 1 ? -size : size;
    return faults;
}

TMountFaults Scaled(const TMountFaults& faults, double factor)
{
    TMountFaults scaled;
    for (std::size_t j = 0; j < VarnTrack::kTermCount; ++j)
        scaled.Terms[j] = faults.Terms[j] * factor;
    return scaled;
}

double WrappedArcsec(double radians)
{
    return std::remainder(radians, 2.0 * std::numbers::pi) / kArcsec;
}

// Each term alone at +30 and -30 arcseconds over the sky up to 75 degrees; all seven at once
// up to 45 degrees (their products, of second order, grow as tan E sec E and reach 0.02
// arcseconds near 50 degrees); every term of the table at once at 10 arcseconds (the
// harmonics' slopes, up to 3 c, multiply the azimuth's second-order part).
TEST(MountGeometry, AgreesWithTheSmallTermFormulas)
{
    struct TCase {
        TMountFaults Arcsec;
        double MaxEl;
    };
    std::vector<TCase> cases;
    for (TTerm term : VarnTrack::kAllTerms) {
        for (double value : {30.0, -30.0}) {
            TMountFaults faults;
            faults[term] = value;
            cases.push_back({faults, 75});
        }
    }
    cases.push_back({{{30, -30, 30, 30, -30, 30, 30}}, 45});
    cases.push_back({EveryTerm(10), 45});
    for (const auto& [arcsec, maxEl] : cases) {
        const TMountFaults radians = Scaled(arcsec, kArcsec);
        for (double az = 0; az < 360; az += 15) {
            for (double el = 1; el <= maxEl; el += 4) {
                const TAzEl sky{az * kDeg, el * kDeg};
                const TAzEl encoders = VarnTrack::EncoderReadings(sky, radians);
                double dA, dE;
                FormulaOffsets(arcsec, sky.Az, sky.El, dA, dE);
                SCOPED_TRACE(testing::Message()
                             << "az " << az << " el " << el << " terms " << Describe(arcsec));
                EXPECT_NEAR(WrappedArcsec(encoders.Az - sky.Az) * std::cos(sky.El),
                            dA * std::cos(sky.El), 0.02);
                EXPECT_NEAR((encoders.El - sky.El) / kArcsec, dE, 0.02);
            }
        }
    }
}

// The fit's columns (the term table) are the formulas above, one term at a time: together with
// the test before, the fit's signs are the exact mount's.
TEST(MountGeometry, TermTableColumnsAreTheSmallTermFormulas)
{
    for (const TTerm term : VarnTrack::kAllTerms) {
        for (const double azDeg : {0.0, 37.0, 145.0, 230.0, 333.0}) {
            for (const double elDeg : {5.0, 30.0, 61.0, 80.0}) {
                const double a = azDeg * kDeg, e = elDeg * kDeg;
                TMountFaults unit;
                unit[term] = 1;
                double dA, dE, el, xel;
                FormulaOffsets(unit, a, e, dA, dE);
                VarnTrack::TermColumns(term, std::sin(a), std::cos(a), std::sin(e), std::cos(e), el,
                                       xel);
                EXPECT_NEAR(el, dE, 1e-12)
                    << VarnTrack::TermName(term) << " at " << azDeg << ", " << elDeg;
                EXPECT_NEAR(xel, dA * std::cos(e), 1e-12)
                    << VarnTrack::TermName(term) << " at " << azDeg << ", " << elDeg;
            }
        }
    }
}

// Large faults, so that a step that only holds to first order would show: the seven, each
// harmonic alone (its fixed-point steps alone), and every term at once.
TEST(MountGeometry, BeamDirectionInvertsEncoderReadings)
{
    std::vector<TMountFaults> cases = {Scaled({{0.7, -0.4, 0.5, 0.6, -0.3, 0.45, 0.8}}, kDeg)};
    for (std::size_t j = VarnTrack::kStandardTermCount; j < VarnTrack::kTermCount; ++j) {
        TMountFaults alone;
        alone.Terms[j] = 0.6 * kDeg;
        cases.push_back(alone);
    }
    TMountFaults every = Scaled({{0.7, -0.4, 0.5, 0.6, -0.3, 0.45, 0.8}}, kDeg);
    for (std::size_t j = VarnTrack::kStandardTermCount; j < VarnTrack::kTermCount; ++j)
        every.Terms[j] = (j % 2 == 0 ? 0.3 : -0.2) * kDeg;
    cases.push_back(every);
    for (const TMountFaults& faults : cases) {
        SCOPED_TRACE(Describe(faults));
        for (double az = 0; az < 360; az += 20) {
            for (double el = -5; el <= 80; el += 5) {
                const TAzEl sky{az * kDeg, el * kDeg};
                const TAzEl encoders = VarnTrack::EncoderReadings(sky, faults);
                const TAzEl back = VarnTrack::BeamDirection(encoders, faults);
                EXPECT_NEAR(WrappedArcsec(back.Az - sky.Az) * std::cos(sky.El), 0, 1e-6)
                    << az << " " << el;
                EXPECT_NEAR((back.El - sky.El) / kArcsec, 0, 1e-6) << az << " " << el;
            }
        }
    }
}

TEST(MountGeometry, FaultlessMountReadsTheSky)
{
    const TAzEl sky{359.9999 * kDeg, 42 * kDeg};
    const TAzEl encoders = VarnTrack::EncoderReadings(sky, TMountFaults{});
    EXPECT_NEAR(encoders.Az, sky.Az, 1e-12);
    EXPECT_NEAR(encoders.El, sky.El, 1e-12);
}

}  // namespace
