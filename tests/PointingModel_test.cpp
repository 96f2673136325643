// SPDX-License-Identifier: GPL-3.0-or-later
// The pointing model's fit on runs made by the mount's exact geometry (not by the fit's own
// formulas), with the compact theory's Sun as the Sun.
#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ephemeris/SunPos.h"
#include "platform/DateTime.h"
#include "pointing/PointingModel.h"

namespace {

using VarnTrack::TFitRequest;
using VarnTrack::TModelFit;
using VarnTrack::TModelRecord;
using VarnTrack::TMountFaults;
using VarnTrack::TOffsetRecord;
using VarnTrack::TTerm;
using VarnTrack::TTermStatus;

constexpr double kDeg = std::numbers::pi / 180.0;
constexpr double kArcsec = kDeg / 3600.0;
const std::vector<TTerm> kAll(VarnTrack::kStandardTerms.begin(), VarnTrack::kStandardTerms.end());

struct TSkyPoint {
    double Az, El;  // radians
};

// The Sun every `stepSeconds` from `firstHour` (universal time) for `seconds`, at `latitude`,
// longitude 0.
std::vector<TSkyPoint> SunTrack(int year, int month, int day, double firstHour, double seconds,
                                double stepSeconds, double latitude = 40)
{
    SunPos::StationLat = latitude;
    SunPos::StationLong = 0;
    SunPos::StationHeight = 0;
    TDateTime date = 0;
    EXPECT_TRUE(TryEncodeDate(uint16_t(year), uint16_t(month), uint16_t(day), date));
    std::vector<TSkyPoint> track;
    for (double t = 0; t < seconds; t += stepSeconds) {
        TSkyPoint point;
        SunPos::SunAzEl(date + firstHour / 24.0 + t / 86400.0, point.Az, point.El);
        track.push_back(point);
    }
    return track;
}

// Whole days in summer, at the equinox and in winter, kept where the Sun is at azimuths 60 to
// 300 and elevations 10 to 70.
std::vector<TSkyPoint> CoveringRuns()
{
    std::vector<TSkyPoint> sky;
    for (auto [month, day] : {std::pair{6, 21}, {3, 20}, {12, 21}}) {
        for (const TSkyPoint& point : SunTrack(2024, month, day, 0, 86400, 60)) {
            const double az = point.Az / kDeg, el = point.El / kDeg;
            if (az >= 60 && az <= 300 && el >= 10 && el <= 70)
                sky.push_back(point);
        }
    }
    return sky;
}

// Noise on the sky: Gaussian of `Sigma` arcseconds on each axis, each axis an AR(1) sequence
// of lag-one correlation `Correlation` from record to record.
struct TNoise {
    double Sigma = 1.0;
    double Correlation = 0.0;
};

// The records of a mount with `faults` (arcseconds) following `sky`, as run `file`, with
// `noise` on the sky in each direction.
std::vector<TModelRecord> Records(const std::vector<TSkyPoint>& sky, const TMountFaults& faults,
                                  TNoise noise, std::mt19937& engine, uint32_t file = 0)
{
    TMountFaults radians;
    for (std::size_t j = 0; j < VarnTrack::kTermCount; ++j)
        radians.Terms[j] = faults.Terms[j] * kArcsec;
    std::normal_distribution<double> gaussian(0.0, noise.Sigma * kArcsec);
    const double r = noise.Correlation, innovation = std::sqrt(1.0 - r * r);
    double el = gaussian(engine), xel = gaussian(engine);
    std::vector<TModelRecord> records;
    for (std::size_t i = 0; i < sky.size(); ++i) {
        const TSkyPoint& point = sky[i];
        VarnTrack::TAzEl encoders = VarnTrack::EncoderReadings({point.Az, point.El}, radians);
        encoders.El += el;
        encoders.Az += xel / std::cos(point.El);
        records.push_back(
            VarnTrack::ModelRecord(VarnTrack::OffsetRecord(encoders.Az / kDeg, encoders.El / kDeg,
                                                           true, point.Az / kDeg, point.El / kDeg),
                                   double(i), file));
        el = r * el + innovation * gaussian(engine);
        xel = r * xel + innovation * gaussian(engine);
    }
    return records;
}

TMountFaults Faults(std::array<double, VarnTrack::kTermCount> arcsec)
{
    TMountFaults faults;
    faults.Terms = arcsec;
    return faults;
}

const TMountFaults kSeven = Faults({30, -20, 15, 10, -12, 8, 25});

std::string Describe(const TMountFaults& faults)
{
    std::string text;
    for (double value : faults.Terms)
        text += std::to_string(value) + " ";
    return text;
}

TModelFit Fit(const std::vector<TModelRecord>& records, std::vector<TTerm> terms,
              double clip = VarnTrack::kDefaultClip,
              VarnTrack::TRunWeights weights = VarnTrack::TRunWeights::Run, unsigned threads = 1)
{
    TFitRequest request;
    request.Terms = std::move(terms);
    request.Clip = clip;
    request.Weights = weights;
    request.Threads = threads;
    return VarnTrack::FitModel(records, request);
}

const VarnTrack::TTermResult& Row(const TModelFit& fit, TTerm term)
{
    for (const VarnTrack::TTermResult& row : fit.Terms)
        if (row.Term == term)
            return row;
    ADD_FAILURE() << "no row " << VarnTrack::TermName(term);
    return fit.Terms.front();
}

// Every term asked for is fitted and lies within `sigmas` of its sigma (and `slack`) from
// the truth.
void ExpectEveryTermFitted(const TModelFit& fit, const TMountFaults& truth, double sigmas = 3,
                           double slack = 0.02)
{
    for (const VarnTrack::TTermResult& row : fit.Terms) {
        const std::string name(VarnTrack::TermName(row.Term));
        ASSERT_EQ(row.Status, TTermStatus::Fitted) << name;
        EXPECT_LE(std::fabs(row.Value - truth[row.Term]), sigmas * row.Sigma + slack)
            << name << " " << row.Value << " +- " << row.Sigma;
    }
}

// Each term alone and all seven together, fitted with all seven: every term within 3 sigma of
// the truth (one draw; over many draws a few in a thousand lie beyond), the mean of repeated
// noise draws within 4 of its sigmas, and the sigmas within a factor 2 of the draws' scatter.
TEST(PointingModel, RecoversTheTermsOfTheExactGeometry)
{
    std::vector<TMountFaults> cases;
    for (TTerm term : VarnTrack::kStandardTerms) {
        TMountFaults faults;
        faults[term] = 30;
        cases.push_back(faults);
    }
    cases.push_back(Faults({123, -45, 17, -28, 12, -9, 35}));

    const std::vector<TSkyPoint> sky = CoveringRuns();
    ASSERT_GT(sky.size(), 1000u);
    constexpr int kDraws = 24;
    std::mt19937 engine(18);
    for (const TMountFaults& faults : cases) {
        SCOPED_TRACE(Describe(faults));
        std::array<double, VarnTrack::kTermCount> sum{}, squares{}, sigmas{};
        for (int draw = 0; draw < kDraws; ++draw) {
            const TModelFit fit = Fit(Records(sky, faults, {}, engine), kAll);
            ASSERT_EQ(fit.Terms.size(), kAll.size());
            if (draw == 0)
                ExpectEveryTermFitted(fit, faults, 3, 0);
            for (std::size_t j = 0; j < kAll.size(); ++j) {
                sum[j] += fit.Terms[j].Value;
                squares[j] += fit.Terms[j].Value * fit.Terms[j].Value;
                sigmas[j] += fit.Terms[j].Sigma / kDraws;
            }
            EXPECT_NEAR(fit.RmsAfter, 1.0, 0.1);
            EXPECT_TRUE(fit.Converged);
        }
        for (std::size_t j = 0; j < kAll.size(); ++j) {
            const double mean = sum[j] / kDraws;
            const double scatter = std::sqrt((squares[j] - kDraws * mean * mean) / (kDraws - 1));
            // The mean of the draws: no bias beyond its own (smaller) sigma.
            EXPECT_NEAR(mean, faults.Terms[j], 4 * sigmas[j] / std::sqrt(kDraws))
                << VarnTrack::TermName(kAll[j]);
            EXPECT_GT(sigmas[j], 0.5 * scatter) << VarnTrack::TermName(kAll[j]);
            EXPECT_LT(sigmas[j], 2.0 * scatter) << VarnTrack::TermName(kAll[j]);
        }
    }
}

// Each harmonic planted at 30" alone, and beside the seven, on three whole days with 1" of
// noise: fitted with the seven, every term comes back within 3 sigma; and at 600" beside the
// seven at 600" without noise, to 0.01" (the Newton steps on the exact geometry's harmonics).
// HECE is TF's own pattern: fitted beside TF it is held, confused with TF; fitted without
// TF, it is the two together.
TEST(PointingModel, RecoversEachHarmonic)
{
    struct TCase {
        double Seven, Harmonic;
        TNoise Noise;
        double Sigmas, Slack;
    };
    const TCase cases[] = {{0, 30, {}, 3, 0.02}, {1, 30, {}, 3, 0.02}, {20, 600, {0, 0}, 0, 0.01}};
    const std::vector<TSkyPoint> sky = CoveringRuns();
    std::mt19937 engine(41);
    for (std::size_t j = VarnTrack::kStandardTermCount; j < VarnTrack::kTermCount; ++j) {
        const TTerm harmonic = VarnTrack::kAllTerms[j];
        for (const TCase& c : cases) {
            TMountFaults faults;
            for (std::size_t i = 0; i < VarnTrack::kStandardTermCount; ++i)
                faults.Terms[i] = c.Seven * kSeven.Terms[i];
            faults[harmonic] = c.Harmonic;
            SCOPED_TRACE(Describe(faults));
            std::vector<TTerm> terms = kAll;
            terms.push_back(harmonic);
            const std::vector<TModelRecord> records = Records(sky, faults, c.Noise, engine);
            TMountFaults truth = faults;
            if (harmonic == TTerm::HECE) {
                const TModelFit both = Fit(records, terms);
                EXPECT_EQ(Row(both, TTerm::HECE).Status, TTermStatus::Confused);
                EXPECT_EQ(Row(both, TTerm::HECE).ConfusedWith, std::vector<TTerm>{TTerm::TF});
                std::erase(terms, TTerm::TF);
                truth[TTerm::HECE] += truth[TTerm::TF];
            }
            const TModelFit fit = Fit(records, terms);
            ASSERT_EQ(fit.Terms.size(), terms.size());
            EXPECT_TRUE(fit.Converged);
            ExpectEveryTermFitted(fit, truth, c.Sigmas, c.Slack);
        }
    }
}

// --model auto with harmonics named: among the seven and five harmonics every subset is tried,
// among the seven and six (13) or all eighteen the choice goes by steps; each time the terms
// planted are kept, a harmonic planted at 0 is left out, and so is NPAE.
TEST(PointingModel, ChoosesAmongNamedHarmonics)
{
    const std::vector<TSkyPoint> sky = CoveringRuns();
    TMountFaults faults = kSeven;
    faults[TTerm::NPAE] = 0;
    faults[TTerm::HASA] = 20;
    faults[TTerm::HESE2] = -15;
    std::mt19937 engine(12);
    const std::vector<TModelRecord> records = Records(sky, faults, {}, engine);
    const std::vector<TTerm> five = {TTerm::HASA, TTerm::HACA, TTerm::HESE2, TTerm::HECA3,
                                     TTerm::HESA};
    const std::vector<TTerm> six = {TTerm::HASA,  TTerm::HACA, TTerm::HESE2,
                                    TTerm::HECA3, TTerm::HESA, TTerm::HACA2};
    const std::vector<TTerm> eighteen(VarnTrack::kAllTerms.begin() + VarnTrack::kStandardTermCount,
                                      VarnTrack::kAllTerms.end());
    for (const std::vector<TTerm>* harmonics : {&five, &six, &eighteen}) {
        SCOPED_TRACE(harmonics->size());
        TFitRequest request;
        request.Terms = kAll;
        request.Terms.insert(request.Terms.end(), harmonics->begin(), harmonics->end());
        request.Choose = true;
        const TModelFit fit = VarnTrack::FitModel(records, request);
        ASSERT_EQ(fit.Terms.size(), request.Terms.size());
        for (const VarnTrack::TTermResult& row : fit.Terms) {
            const std::string name(VarnTrack::TermName(row.Term));
            if (faults[row.Term] == 0) {
                EXPECT_EQ(row.Status, TTermStatus::NotSignificant) << name;
                continue;
            }
            ASSERT_EQ(row.Status, TTermStatus::Fitted) << name;
            EXPECT_LE(std::fabs(row.Value - faults[row.Term]), 3 * row.Sigma + 0.02) << name;
        }
    }
}

// Terms of a tenth of a degree and more, without noise: the exact geometry's iterations bring
// them back where a fit linear in small angles is off by ten arcseconds.
TEST(PointingModel, LargeTermsComeBackThroughTheExactGeometry)
{
    const std::vector<TSkyPoint> sky = CoveringRuns();
    for (double size : {600.0, 1800.0}) {
        SCOPED_TRACE(size);
        const TMountFaults faults = Faults({size, size, size, size, size, size, size});
        std::mt19937 engine(1);
        const TModelFit fit = Fit(Records(sky, faults, {0, 0}, engine), kAll);
        EXPECT_TRUE(fit.Converged);
        EXPECT_LE(fit.Iterations, VarnTrack::kMaxIterations);
        EXPECT_EQ(fit.Rejected, 0u);
        for (const VarnTrack::TTermResult& row : fit.Terms)
            EXPECT_NEAR(row.Value, size, 0.01) << VarnTrack::TermName(row.Term);
        EXPECT_LT(fit.RmsAfter, 0.001);
    }
}

// The fit's Newton step takes the exact geometry's derivatives by each fault: they are those of
// its readings, by central differences, at faults of a degree and on every side of the sky;
// with the harmonics at 0, and with every harmonic at a tenth to a third of a degree.
TEST(PointingModel, ReadingDerivativesAreTheGeometrys)
{
    const TMountFaults seven = Faults({3600, -1800, 2700, -3600, 1500, -2400, 1200});
    TMountFaults harmonics = seven;
    for (std::size_t j = VarnTrack::kStandardTermCount; j < VarnTrack::kTermCount; ++j)
        harmonics.Terms[j] = (j % 2 == 0 ? 1.0 : -1.0) * double(300 + 40 * j);
    for (TMountFaults faults : {seven, harmonics}) {
        SCOPED_TRACE(Describe(faults));
        for (double& fault : faults.Terms)
            fault *= kArcsec;
        const VarnTrack::TMount mount(faults);
        for (const TSkyPoint sky :
             {TSkyPoint{30 * kDeg, 15 * kDeg}, TSkyPoint{135 * kDeg, 45 * kDeg},
              TSkyPoint{250 * kDeg, 80 * kDeg}, TSkyPoint{320 * kDeg, 5 * kDeg}}) {
            SCOPED_TRACE(sky.Az / kDeg);
            VarnTrack::TReadingDerivatives derivatives{};
            const VarnTrack::TAzEl readings =
                mount.EncoderReadings(std::sin(sky.Az), std::cos(sky.Az), std::sin(sky.El),
                                      std::cos(sky.El), derivatives);
            const VarnTrack::TAzEl plain = VarnTrack::EncoderReadings({sky.Az, sky.El}, faults);
            EXPECT_EQ(readings.Az, plain.Az);
            EXPECT_EQ(readings.El, plain.El);
            constexpr double h = 1e-6;  // radians
            for (std::size_t j = 0; j < VarnTrack::kTermCount; ++j) {
                TMountFaults up = faults, down = faults;
                up.Terms[j] += h;
                down.Terms[j] -= h;
                const VarnTrack::TAzEl a = VarnTrack::EncoderReadings({sky.Az, sky.El}, up);
                const VarnTrack::TAzEl b = VarnTrack::EncoderReadings({sky.Az, sky.El}, down);
                const std::string name(VarnTrack::TermName(VarnTrack::kAllTerms[j]));
                EXPECT_NEAR(derivatives.Az[j], (a.Az - b.Az) / (2 * h), 1e-7) << name;
                EXPECT_NEAR(derivatives.El[j], (a.El - b.El) / (2 * h), 1e-7) << name;
            }
        }
    }
}

// The runs on which a fit that held every term correlated 0.999 with earlier ones went wrong
// by tens of sigmas: all seven terms are fitted and every one is within 3 sigma.
TEST(PointingModel, FitsEveryTermTheDataDetermine)
{
    struct TCase {
        const char* Name;
        std::vector<std::vector<TSkyPoint>> Runs;
    };
    std::vector<TCase> cases;
    // The Sun near the zenith at latitude 15, six hours at 1 Hz.
    cases.push_back({"latitude 15", {SunTrack(2024, 6, 21, 9, 6 * 3600, 1, 15)}});
    // Three ten-minute runs.
    cases.push_back({"three short runs",
                     {SunTrack(2024, 6, 21, 8, 600, 1), SunTrack(2024, 6, 21, 12, 600, 1),
                      SunTrack(2024, 6, 21, 15, 600, 1)}});
    // Low and slow: latitude -74.7 in the southern summer, three nine-hour runs.
    cases.push_back({"latitude -74.7",
                     {SunTrack(2024, 12, 10, 7.5, 9 * 3600, 1, -74.7),
                      SunTrack(2024, 12, 21, 7.5, 9 * 3600, 1, -74.7),
                      SunTrack(2025, 1, 2, 7.5, 9 * 3600, 1, -74.7)}});
    std::mt19937 engine(22);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<TModelRecord> records;
        for (uint32_t file = 0; file < c.Runs.size(); ++file) {
            const std::vector<TModelRecord> run = Records(c.Runs[file], kSeven, {}, engine, file);
            records.insert(records.end(), run.begin(), run.end());
        }
        const TModelFit fit = Fit(records, kAll);
        EXPECT_EQ(fit.LeftOut, 0u);
        ExpectEveryTermFitted(fit, kSeven);
        EXPECT_NEAR(fit.RmsAfter, 1.0, 0.05);
    }
}

// A two-hour run around the Sun's transit in winter, where its elevation hardly changes: the
// azimuth columns of IA (cos E) and CA (1) are nearly parallel. Both are fitted, the note says
// how correlated they are, and the sigmas are large enough to cover the truth.
TEST(PointingModel, ShortRunAtConstantElevationTellsTheCorrelation)
{
    const std::vector<TSkyPoint> day = SunTrack(2024, 12, 21, 0, 86400, 60);
    std::size_t transit = 0;
    for (std::size_t i = 0; i < day.size(); ++i)
        if (day[i].El > day[transit].El)
            transit = i;
    const std::vector<TSkyPoint> sky(day.begin() + long(transit) - 60,
                                     day.begin() + long(transit) + 60);
    TMountFaults faults;
    faults[TTerm::IA] = 30;
    faults[TTerm::CA] = 10;
    std::mt19937 engine(7);
    const TModelFit fit = Fit(Records(sky, faults, {}, engine), {TTerm::CA, TTerm::IA});
    ASSERT_EQ(fit.Terms.size(), 2u);
    EXPECT_EQ(fit.Terms[0].Term, TTerm::IA);  // canonical order
    ExpectEveryTermFitted(fit, faults, 3, 0);
    for (const VarnTrack::TTermResult& row : fit.Terms) {
        ASSERT_TRUE(row.Correlation.has_value());
        EXPECT_LT(*row.Correlation, -0.99);
        EXPECT_GT(row.Sigma, 5.0);
    }
    EXPECT_EQ(Row(fit, TTerm::CA).CorrelatedWith, TTerm::IA);
    EXPECT_EQ(Row(fit, TTerm::IA).CorrelatedWith, TTerm::CA);
    const std::string report = VarnTrack::FormatModelFit(fit);
    EXPECT_NE(report.find(",correlated -"), std::string::npos) << report;
    EXPECT_NE(report.find(" with IA\n"), std::string::npos) << report;
}

// Records on which some terms' columns are exact combinations of others': those terms, and
// only those, are held, each named with the terms that carry its pattern.
TEST(PointingModel, HoldsOnlyTermsTheDataCannotEstimate)
{
    struct TCase {
        const char* Name;
        std::vector<double> Elevations;  // degrees, taken in turn
        std::map<TTerm, std::vector<TTerm>> Held;
    };
    const TCase cases[] = {
        // One elevation: cos E, 1 and sin E are one pattern in azimuth, 1 and cos E in
        // elevation.
        {"one elevation",
         {35},
         {{TTerm::CA, {TTerm::IA}}, {TTerm::NPAE, {TTerm::IA}}, {TTerm::TF, {TTerm::IE}}}},
        // Two elevations: sin E is a combination of cos E and 1.
        {"two elevations", {20, 50}, {{TTerm::NPAE, {TTerm::IA, TTerm::CA}}}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<TSkyPoint> sky;
        for (int i = 0; i < 240; ++i)
            sky.push_back(
                {(60 + i) * kDeg, c.Elevations[std::size_t(i) % c.Elevations.size()] * kDeg});
        std::mt19937 engine(5);
        const TModelFit fit = Fit(Records(sky, kSeven, {}, engine), kAll, 0);
        const std::string report = VarnTrack::FormatModelFit(fit);
        for (const VarnTrack::TTermResult& row : fit.Terms) {
            const auto held = c.Held.find(row.Term);
            if (held == c.Held.end()) {
                EXPECT_EQ(row.Status, TTermStatus::Fitted) << VarnTrack::TermName(row.Term);
                continue;
            }
            EXPECT_EQ(row.Status, TTermStatus::Confused) << VarnTrack::TermName(row.Term);
            EXPECT_EQ(row.ConfusedWith, held->second) << VarnTrack::TermName(row.Term);
            EXPECT_EQ(row.Value, 0);
        }
        if (c.Held.size() == 1) {
            EXPECT_NE(report.find("NPAE,0,,not determined: confused with IA+CA\n"),
                      std::string::npos)
                << report;
        }
    }
}

// The same run fitted with the terms named in every order gives the same report, bit for bit.
TEST(PointingModel, SameFitForEveryOrderOfTheTerms)
{
    const std::vector<TSkyPoint> sky = SunTrack(2024, 6, 21, 6, 10 * 3600, 400);
    std::mt19937 engine(9);
    const std::vector<TModelRecord> records = Records(sky, kSeven, {}, engine);
    const TModelFit reference = Fit(records, kAll);
    std::vector<TTerm> order = kAll;
    std::size_t permutations = 0;
    while (std::next_permutation(order.begin(), order.end())) {
        ++permutations;
        const TModelFit fit = Fit(records, order);
        ASSERT_EQ(fit.Terms.size(), reference.Terms.size());
        for (std::size_t j = 0; j < fit.Terms.size(); ++j) {
            ASSERT_EQ(fit.Terms[j].Term, reference.Terms[j].Term);
            ASSERT_EQ(fit.Terms[j].Value, reference.Terms[j].Value);
            ASSERT_EQ(fit.Terms[j].Sigma, reference.Terms[j].Sigma);
        }
    }
    EXPECT_EQ(permutations, 5039u);
}

// Terms held at the values of an earlier campaign: the rest comes out right on the low,
// slow runs, and the rows say "fixed".
TEST(PointingModel, FixedTermsAreAppliedAndTheRestFitted)
{
    std::vector<TModelRecord> records;
    std::mt19937 engine(4);
    uint32_t file = 0;
    for (auto [month, day] : {std::pair{12, 10}, {12, 21}, {12, 30}}) {
        const std::vector<TModelRecord> run = Records(
            SunTrack(2024, month, day, 7.5, 9 * 3600, 1, -74.7), kSeven, {}, engine, file++);
        records.insert(records.end(), run.begin(), run.end());
    }
    TFitRequest request;
    request.Terms = {TTerm::IA, TTerm::IE, TTerm::CA, TTerm::AN, TTerm::AW};
    request.Fixed = {{TTerm::TF, 25}, {TTerm::NPAE, 10}};
    const TModelFit fit = VarnTrack::FitModel(records, request);
    ASSERT_EQ(fit.Terms.size(), 7u);
    for (const VarnTrack::TTermResult& row : fit.Terms) {
        const std::string name(VarnTrack::TermName(row.Term));
        if (row.Term == TTerm::TF || row.Term == TTerm::NPAE) {
            EXPECT_EQ(row.Status, TTermStatus::Fixed) << name;
            EXPECT_EQ(row.Value, kSeven[row.Term]) << name;
            continue;
        }
        ASSERT_EQ(row.Status, TTermStatus::Fitted) << name;
        EXPECT_LE(std::fabs(row.Value - kSeven[row.Term]), 3 * row.Sigma + 0.01) << name;
        EXPECT_LT(row.Sigma, 0.5) << name;
    }
    EXPECT_NE(VarnTrack::FormatModelFit(fit).find("NPAE,10.0000,,fixed\nAN,"), std::string::npos);
}

// The choice by information criterion keeps exactly the terms planted on a long run, and
// drops one planted at 0; with fixed terms it chooses among the others.
TEST(PointingModel, ChoosesThePlantedTerms)
{
    const std::vector<TSkyPoint> sky = CoveringRuns();
    TMountFaults faults = kSeven;
    faults[TTerm::NPAE] = 0;
    std::mt19937 engine(11);
    const std::vector<TModelRecord> records = Records(sky, faults, {}, engine);
    TFitRequest request;
    request.Terms = kAll;
    request.Choose = true;
    const TModelFit fit = VarnTrack::FitModel(records, request);
    ASSERT_EQ(fit.Terms.size(), 7u);
    for (const VarnTrack::TTermResult& row : fit.Terms) {
        if (row.Term == TTerm::NPAE) {
            EXPECT_EQ(row.Status, TTermStatus::NotSignificant);
            EXPECT_EQ(row.Value, 0);
        } else {
            EXPECT_EQ(row.Status, TTermStatus::Fitted) << VarnTrack::TermName(row.Term);
            EXPECT_LE(std::fabs(row.Value - faults[row.Term]), 3 * row.Sigma + 0.02);
        }
    }
    EXPECT_NE(VarnTrack::FormatModelFit(fit).find("NPAE,0,,not significant\n"), std::string::npos);

    request.Fixed = {{TTerm::TF, 25}};
    request.Terms = {TTerm::IA, TTerm::IE, TTerm::CA, TTerm::NPAE, TTerm::AN, TTerm::AW};
    const TModelFit withFixed = VarnTrack::FitModel(records, request);
    EXPECT_EQ(Row(withFixed, TTerm::TF).Status, TTermStatus::Fixed);
    EXPECT_EQ(Row(withFixed, TTerm::NPAE).Status, TTermStatus::NotSignificant);
    EXPECT_EQ(Row(withFixed, TTerm::CA).Status, TTermStatus::Fitted);
}

// The sigmas of a fit whose noise is correlated from record to record (AR(1), r = 0.9) against
// the scatter of the values over 30 noise draws: within a factor 1.3, where sigmas that took
// every record as independent would be more than 3 times too small.
TEST(PointingModel, SigmasCountTheEffectiveRecords)
{
    const std::vector<TSkyPoint> sky = SunTrack(2024, 6, 21, 6, 10 * 3600, 5);
    constexpr int kDraws = 30;
    std::mt19937 engine(26);
    std::array<double, VarnTrack::kTermCount> sum{}, squares{}, sigmas{};
    double dependence = 0;
    for (int draw = 0; draw < kDraws; ++draw) {
        const TModelFit fit = Fit(Records(sky, kSeven, {1.0, 0.9}, engine), kAll, 0);
        for (std::size_t j = 0; j < kAll.size(); ++j) {
            ASSERT_EQ(fit.Terms[j].Status, TTermStatus::Fitted);
            sum[j] += fit.Terms[j].Value;
            squares[j] += fit.Terms[j].Value * fit.Terms[j].Value;
            sigmas[j] += fit.Terms[j].Sigma / kDraws;
        }
        dependence += std::sqrt(double(fit.Used) / fit.Effective) / kDraws;
    }
    EXPECT_GT(dependence, 3.0);
    for (std::size_t j = 0; j < kAll.size(); ++j) {
        const double mean = sum[j] / kDraws;
        const double scatter = std::sqrt((squares[j] - kDraws * mean * mean) / (kDraws - 1));
        EXPECT_GT(sigmas[j], scatter / 1.3) << VarnTrack::TermName(kAll[j]);
        EXPECT_LT(sigmas[j], scatter * 1.3) << VarnTrack::TermName(kAll[j]);
    }
}

// A fit of seven terms to ten records: the residuals' sigma divides by 2n - k = 13 degrees of
// freedom, so that its square is right on average (over 2n = 20 it would be 35 % short), and
// the terms' sigmas follow the scatter of the values.
TEST(PointingModel, ShortFitCountsItsDegreesOfFreedom)
{
    std::vector<TSkyPoint> sky;
    for (int i = 0; i < 10; ++i)
        sky.push_back({(80 + 20 * i) * kDeg, (15 + 5 * i) * kDeg});
    constexpr int kDraws = 2000;
    std::mt19937 engine(2);
    double variance = 0;
    std::array<double, VarnTrack::kTermCount> sum{}, squares{}, sigmaSquares{};
    for (int draw = 0; draw < kDraws; ++draw) {
        const TModelFit fit = Fit(Records(sky, kSeven, {}, engine), kAll, 0);
        ASSERT_EQ(fit.Used, 10u);
        variance += fit.UnitSigma * fit.UnitSigma / kDraws;
        for (std::size_t j = 0; j < kAll.size(); ++j) {
            sum[j] += fit.Terms[j].Value;
            squares[j] += fit.Terms[j].Value * fit.Terms[j].Value;
            // The sigma without the effective count, whose estimate from ten records is
            // itself noisy.
            const double independent =
                fit.Terms[j].Sigma * std::sqrt(fit.Effective / double(fit.Used));
            sigmaSquares[j] += independent * independent / kDraws;
        }
    }
    EXPECT_NEAR(variance, 1.0, 0.05);
    for (std::size_t j = 0; j < kAll.size(); ++j) {
        const double mean = sum[j] / kDraws;
        const double scatter = (squares[j] - kDraws * mean * mean) / (kDraws - 1);
        EXPECT_NEAR(sigmaSquares[j] / scatter, 1.0, 0.1) << VarnTrack::TermName(kAll[j]);
    }
}

// Eight runs of 1" noise and one of 30", without rejection: weighted by run, the noisy run no
// longer drags the fit, whose sigmas are five times and more smaller than with equal weights.
TEST(PointingModel, RunsAreWeightedByTheirOwnScatter)
{
    std::vector<TModelRecord> records;
    std::mt19937 engine(30);
    for (uint32_t file = 0; file < 9; ++file) {
        const double hour = 6 + file;
        const std::vector<TModelRecord> run = Records(SunTrack(2024, 6, 21, hour, 1800, 1), kSeven,
                                                      {file == 4 ? 30.0 : 1.0, 0}, engine, file);
        records.insert(records.end(), run.begin(), run.end());
    }
    const TModelFit byRun = Fit(records, kAll, 0);
    const TModelFit equal = Fit(records, kAll, 0, VarnTrack::TRunWeights::Equal);
    ExpectEveryTermFitted(byRun, kSeven);
    EXPECT_LT(std::fabs(Row(byRun, TTerm::IA).Value - kSeven[TTerm::IA]), 1.0);
    for (TTerm term : kAll)
        EXPECT_LT(5 * Row(byRun, term).Sigma, Row(equal, term).Sigma) << VarnTrack::TermName(term);
}

// 20 % of the records thrown 300" off in random directions: every one of them is rejected at
// K = 4, and no good record.
TEST(PointingModel, RejectsOutliersThatCannotMaskThemselves)
{
    const std::vector<TSkyPoint> sky = CoveringRuns();
    std::mt19937 engine(3);
    std::vector<TModelRecord> records = Records(sky, kSeven, {}, engine);
    std::uniform_real_distribution<double> direction(0, 2 * std::numbers::pi);
    std::vector<char> outlier(records.size(), 0);
    for (std::size_t i = 0; i < records.size(); i += 5) {
        const double phi = direction(engine);
        records[i].DEl += 300 * std::cos(phi);
        records[i].DAz += 300 * std::sin(phi) / std::cos(records[i].SunEl);
        outlier[i] = 1;
    }
    const TModelFit fit = Fit(records, kAll, 4.0);
    EXPECT_EQ(fit.Rejected, (records.size() + 4) / 5);
    for (std::size_t i = 0; i < records.size(); ++i)
        EXPECT_EQ(fit.States[i] != VarnTrack::TRecordState::Used, outlier[i] != 0) << i;
    ExpectEveryTermFitted(fit, kSeven);
    EXPECT_NEAR(fit.RmsAfter, 1.0, 0.1);
    EXPECT_GT(fit.RmsAll, 90);
    EXPECT_GT(fit.RmsBefore, fit.RmsAfter);

    // Without rejection every record stays, and the outliers pull the fit's rms up.
    const TModelFit kept = Fit(records, kAll, 0.0);
    EXPECT_EQ(kept.Rejected, 0u);
    EXPECT_EQ(kept.Used, records.size());
    EXPECT_GT(kept.RmsAfter, 50.0);
    EXPECT_EQ(kept.RmsAll, kept.RmsAfter);
}

TEST(PointingModel, RejectsOutliersAndMatchesTheCleanFit)
{
    const std::vector<TSkyPoint> sky = CoveringRuns();
    const TMountFaults faults = Faults({60, -20, 15, 10, -12, 8, 25});
    std::mt19937 engine(3);
    const std::vector<TModelRecord> clean = Records(sky, faults, {}, engine);
    std::vector<TModelRecord> displaced = clean;
    std::size_t count = 0;
    for (std::size_t i = 0; i < displaced.size(); i += 100, ++count) {
        // Alternately in elevation and in azimuth (100 arcseconds on the sky).
        if (count % 2 == 0)
            displaced[i].DEl += 100;
        else
            displaced[i].DAz += 100 / std::cos(displaced[i].SunEl);
    }
    const TModelFit reference = Fit(clean, kAll, 4.0);
    const TModelFit fit = Fit(displaced, kAll, 4.0);
    EXPECT_GE(fit.Rejected, count);
    EXPECT_LE(fit.Rejected, count + displaced.size() / 1000);
    EXPECT_EQ(fit.Used + fit.Rejected, displaced.size());
    EXPECT_GT(fit.RmsBefore, fit.RmsAfter);
    EXPECT_NEAR(fit.RmsAfter, 1.0, 0.1);
    for (std::size_t j = 0; j < kAll.size(); ++j)
        EXPECT_NEAR(fit.Terms[j].Value, reference.Terms[j].Value, reference.Terms[j].Sigma)
            << VarnTrack::TermName(kAll[j]);

    // Without clipping every record stays, and the outliers pull the fit's rms up.
    const TModelFit kept = Fit(displaced, kAll, 0.0);
    EXPECT_EQ(kept.Rejected, 0u);
    EXPECT_EQ(kept.Used, displaced.size());
    EXPECT_GT(kept.RmsAfter, 5.0);
}

// The fit of many records of two runs, with outliers to reject and records left out, is the
// same to the last bit on any number of threads.
TEST(PointingModel, SameFitOnAnyNumberOfThreads)
{
    std::mt19937 engine(7);
    std::vector<TModelRecord> records =
        Records(SunTrack(2024, 6, 21, 6, 5 * 3600, 1), kSeven, {}, engine, 0);
    const std::vector<TModelRecord> second =
        Records(SunTrack(2024, 6, 21, 11, 5 * 3600, 1), kSeven, {2.0, 0.5}, engine, 1);
    records.insert(records.end(), second.begin(), second.end());
    for (std::size_t i = 0; i < records.size(); i += 97)
        records[i].DEl += 100;
    for (std::size_t i = 50; i < records.size(); i += 1009)
        records[i].Flags = 0;
    const TModelFit one = Fit(records, kAll, 4.0, VarnTrack::TRunWeights::Run, 1);
    ASSERT_GT(one.Rejected, records.size() / 100);
    ASSERT_GT(one.LeftOut, 0u);
    for (unsigned threads : {2u, 3u, 16u}) {
        const TModelFit fit = Fit(records, kAll, 4.0, VarnTrack::TRunWeights::Run, threads);
        EXPECT_EQ(fit.Used, one.Used) << threads;
        EXPECT_EQ(fit.Rejected, one.Rejected) << threads;
        EXPECT_EQ(fit.LeftOut, one.LeftOut) << threads;
        EXPECT_EQ(fit.Effective, one.Effective) << threads;
        EXPECT_EQ(fit.RmsBefore, one.RmsBefore) << threads;
        EXPECT_EQ(fit.RmsAfter, one.RmsAfter) << threads;
        EXPECT_EQ(fit.States, one.States) << threads;
        for (std::size_t j = 0; j < kAll.size(); ++j) {
            EXPECT_EQ(fit.Terms[j].Value, one.Terms[j].Value) << threads;
            EXPECT_EQ(fit.Terms[j].Sigma, one.Terms[j].Sigma) << threads;
        }
    }
}

// Records without a Sun, of a file that failed, or with the Sun outside the elevation limits
// (inclusive) are left out.
TEST(PointingModel, LeavesOutRecordsWithoutSunOrOutsideTheElevations)
{
    std::vector<TModelRecord> records;
    const auto add = [&](double az, double el, bool hasSun) {
        records.push_back(VarnTrack::ModelRecord(
            VarnTrack::OffsetRecord(az + 10.0 / 3600 / std::cos(el * kDeg), el, hasSun, az, el),
            double(records.size()), 0));
    };
    for (int i = 0; i < 40; ++i)
        add(100 + i, 30 + i * 0.5, true);
    add(180, 85, true);    // at the limit: used
    add(180, 10, true);    // at the limit: used
    add(180, 85.1, true);  // above
    add(180, 9.9, true);   // below
    add(180, 40, false);   // no Sun
    add(180, 40, true);
    records.back().Flags |= VarnTrack::kRecordFileLeftOut;
    // The offsets are the linear model's, not the exact geometry's: no rejection.
    const TModelFit fit = Fit(records, {TTerm::CA}, 0);
    EXPECT_EQ(fit.Records, 46u);
    EXPECT_EQ(fit.LeftOut, 4u);
    EXPECT_EQ(fit.Used, 42u);
    ASSERT_EQ(Row(fit, TTerm::CA).Status, TTermStatus::Fitted);
    EXPECT_NEAR(Row(fit, TTerm::CA).Value, 10, 1e-6);

    TFitRequest narrow;
    narrow.Terms = {TTerm::CA};
    narrow.MinElevation = 40;
    narrow.MaxElevation = 45;
    narrow.Clip = 0;
    const TModelFit limited = VarnTrack::FitModel(records, narrow);
    EXPECT_EQ(limited.Used, 11u);  // 40, 40.5, ..., 45
}

TEST(PointingModel, AzimuthOffsetIsWrapped)
{
    const TOffsetRecord record = VarnTrack::OffsetRecord(0.01, 20, true, 359.99, 20.5);
    EXPECT_NEAR(record.DA, 72, 1e-6);
    EXPECT_NEAR(record.DE, -1800, 1e-6);
}

TEST(PointingModel, FormatsTheReport)
{
    TModelFit fit;
    const auto row = [](TTerm term, TTermStatus status, double value = 0, double sigma = 0) {
        VarnTrack::TTermResult result;
        result.Term = term;
        result.Status = status;
        result.Value = value;
        result.Sigma = sigma;
        return result;
    };
    VarnTrack::TTermResult ia = row(TTerm::IA, TTermStatus::Fitted, 123.45674, 0.12341);
    ia.Correlation = 0.99923;
    ia.CorrelatedWith = TTerm::CA;
    VarnTrack::TTermResult ca = row(TTerm::CA, TTermStatus::Confused);
    ca.ConfusedWith = {TTerm::IA, TTerm::NPAE};
    fit.Terms = {ia,
                 row(TTerm::IE, TTermStatus::Fixed, -20),
                 ca,
                 row(TTerm::AN, TTermStatus::NotSignificant),
                 row(TTerm::AW, TTermStatus::NoData),
                 row(TTerm::TF, TTermStatus::Fitted, -0.00001, 2.5)};
    fit.Records = 7210;
    fit.Used = 7195;
    fit.Rejected = 5;
    fit.LeftOut = 10;
    fit.Effective = 1234.5;
    fit.RmsBefore = 45.67891;
    fit.RmsAfter = 1.23449;
    fit.RmsAll = 3.5;
    fit.Clipped = true;
    EXPECT_EQ(VarnTrack::FormatModelFit(fit),
              "term,value_arcsec,sigma_arcsec,note\n"
              "IA,123.4567,0.1234,correlated 0.9992 with CA\n"
              "IE,-20.0000,,fixed\n"
              "CA,0,,not determined: confused with IA+NPAE\n"
              "AN,0,,not significant\n"
              "AW,0,,not determined: no data\n"
              "TF,0.0000,2.5000,\n"
              "# records 7210, used 7195, rejected 5, left out 10, effective 1235; rms before "
              "45.6789, after 1.2345 arcsec\n"
              "# rms after of all records 3.5000 arcsec\n");
    EXPECT_EQ(VarnTrack::FittedTermsText(fit), "IA,IE=-20.0000,CA(held),AW(held),TF");
    fit.Clipped = false;
    fit.Converged = false;
    fit.Iterations = 20;
    fit.LastStep = 0.0123;
    const std::string text = VarnTrack::FormatModelFit(fit);
    EXPECT_EQ(text.substr(text.find("arcsec\n") + 7),
              "# the fit did not converge: its last step was 0.0123 arcsec after 20 "
              "iterations\n");
}

TEST(PointingModel, ParsesTerms)
{
    struct TCase {
        const char* Text;
        std::vector<TTerm> Terms;
        const char* Error;  // nullptr when the list is valid
    };
    std::vector<TTerm> allAndHarmonics = kAll;
    allAndHarmonics.insert(allAndHarmonics.end(), {TTerm::HECE3, TTerm::HASA});
    const TCase cases[] = {
        {"all", kAll, nullptr},
        {"IA", {TTerm::IA}, nullptr},
        {"TF,IA,NPAE", {TTerm::TF, TTerm::IA, TTerm::NPAE}, nullptr},
        {"IA,IE,CA,NPAE,AN,AW,TF", kAll, nullptr},
        {"HESE2,HACA", {TTerm::HESE2, TTerm::HACA}, nullptr},
        {"all,HECE3,HASA", allAndHarmonics, nullptr},
        {"", {}, "empty list of terms"},
        {"XA", {}, "unknown term \"XA\""},
        {"ia", {}, "unknown term \"ia\""},
        {"IA,ALL", {}, "unknown term \"ALL\""},
        {"IA,CA,IA", {}, "term IA repeated"},
        {"IA,", {}, "empty term name"},
        {",IA", {}, "empty term name"},
        {"IA,,CA", {}, "empty term name"},
        {"all,IA", {}, "term IA repeated: all has it"},
        {"all,HASA,HASA", {}, "term HASA repeated"},
        {"IA,all", {}, "\"all\" only begins a list of terms"},
        {"all,all", {}, "\"all\" only begins a list of terms"},
        {"auto", {}, "unknown term \"auto\""},
        // The first harmonic has no digit; the harmonics stop at the third.
        {"HASA1", {}, "unknown term \"HASA1\" (the first harmonic is written HASA)"},
        {"HECE4", {}, "unknown term \"HECE4\" (the harmonics go up to HECE3)"},
        {"HASA0", {}, "unknown term \"HASA0\""},
        {"IA2", {}, "unknown term \"IA2\""},
        {"HASE", {}, "unknown term \"HASE\""},
    };
    for (const TCase& c : cases) {
        std::vector<TTerm> terms;
        std::string error;
        const bool parsed = VarnTrack::ParseTerms(c.Text, terms, error);
        EXPECT_EQ(parsed, c.Error == nullptr) << c.Text;
        if (parsed)
            EXPECT_EQ(terms, c.Terms) << c.Text;
        else
            EXPECT_EQ(error, c.Error) << c.Text;
    }
}

// "auto" where it is allowed: the seven to choose among, and the terms named after it.
TEST(PointingModel, ParsesTermsToChooseAmong)
{
    VarnTrack::TTermList list;
    std::string error;
    ASSERT_TRUE(VarnTrack::ParseTermList("auto,HESA,HASA2", true, list, error)) << error;
    std::vector<TTerm> expected = kAll;
    expected.insert(expected.end(), {TTerm::HESA, TTerm::HASA2});
    EXPECT_EQ(list.Terms, expected);
    EXPECT_EQ(list.Named, (std::vector<TTerm>{TTerm::HESA, TTerm::HASA2}));
    EXPECT_TRUE(list.All);
    EXPECT_TRUE(list.Choose);
    ASSERT_TRUE(VarnTrack::ParseTermList("all,HESA", true, list, error)) << error;
    EXPECT_TRUE(list.All);
    EXPECT_FALSE(list.Choose);
    ASSERT_TRUE(VarnTrack::ParseTermList("CA,HESA", true, list, error)) << error;
    EXPECT_EQ(list.Named, list.Terms);
    EXPECT_FALSE(list.All);
    for (const auto& [text, message] : {std::pair{"auto,IA", "term IA repeated: auto has it"},
                                        {"all,auto", "\"auto\" only begins a list of terms"},
                                        {"HASA,auto", "\"auto\" only begins a list of terms"}}) {
        EXPECT_FALSE(VarnTrack::ParseTermList(text, true, list, error)) << text;
        EXPECT_EQ(error, message) << text;
    }
}

// The fit's record is small: the store of a day at 10 Hz stays within 48 bytes a record.
TEST(PointingModel, RecordIsCompact)
{
    EXPECT_LE(sizeof(TModelRecord), 48u);
    const TModelRecord record =
        VarnTrack::ModelRecord(VarnTrack::OffsetRecord(10, 20, true, 9.99, 20.01), 12.5, 3);
    EXPECT_NEAR(record.SunAz, 9.99 * kDeg, 1e-15);
    EXPECT_NEAR(record.DAz, 36, 1e-9);
    EXPECT_NEAR(record.DEl, -36, 1e-9);
    EXPECT_EQ(record.Time, 12.5);
    EXPECT_EQ(record.File, 3u);
    EXPECT_EQ(record.Flags, VarnTrack::kRecordHasSun);
}

}  // namespace
