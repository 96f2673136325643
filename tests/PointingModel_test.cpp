// SPDX-License-Identifier: GPL-3.0-or-later
// The pointing model's fit on runs made by the mount's exact geometry (not by the fit's own
// formulas), with the compact theory's Sun as the Sun.
#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ephemeris/SunPos.h"
#include "platform/DateTime.h"
#include "pointing/PointingModel.h"

namespace {

using VarnTrack::TMountFaults;
using VarnTrack::TOffsetRecord;
using VarnTrack::TTerm;

constexpr double kDeg = std::numbers::pi / 180.0;
constexpr double kArcsec = kDeg / 3600.0;

struct TSkyPoint {
    double Az, El;  // radians
};

// The Sun every `stepSeconds` from `first` for `seconds`, at latitude 40 N, 0 E.
std::vector<TSkyPoint> SunTrack(int year, int month, int day, double firstHour, double seconds,
                                double stepSeconds)
{
    const SunPos::TStation station{40, 0, 0};
    TDateTime date = 0;
    EXPECT_TRUE(TryEncodeDate(uint16_t(year), uint16_t(month), uint16_t(day), date));
    std::vector<TSkyPoint> track;
    for (double t = 0; t < seconds; t += stepSeconds) {
        TSkyPoint point;
        SunPos::SunAzEl(station, date + firstHour / 24.0 + t / 86400.0, point.Az, point.El);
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

// The records of a mount with `faults` (arcseconds) following `sky`, with `noise` arcseconds
// of Gaussian noise on the sky in each direction.
std::vector<TOffsetRecord> Records(const std::vector<TSkyPoint>& sky, const TMountFaults& faults,
                                   double noise, std::mt19937& engine)
{
    TMountFaults radians;
    for (std::size_t j = 0; j < VarnTrack::kTermCount; ++j)
        radians.Terms[j] = faults.Terms[j] * kArcsec;
    std::normal_distribution<double> gaussian(0.0, noise * kArcsec);
    std::vector<TOffsetRecord> records;
    for (const TSkyPoint& point : sky) {
        VarnTrack::TAzEl encoders = VarnTrack::EncoderReadings({point.Az, point.El}, radians);
        encoders.El += gaussian(engine);
        encoders.Az += gaussian(engine) / std::cos(point.El);
        records.push_back(VarnTrack::OffsetRecord(encoders.Az / kDeg, encoders.El / kDeg, true,
                                                  point.Az / kDeg, point.El / kDeg));
    }
    return records;
}

std::string Describe(const TMountFaults& faults)
{
    std::string text;
    for (double value : faults.Terms)
        text += std::to_string(value) + " ";
    return text;
}

// Each term alone and all seven together, fitted with all seven: every term within 3 sigma of
// the truth (one draw; over many draws a few in a thousand lie beyond), the mean of repeated
// noise draws within 4 of its sigmas, and the sigmas within a factor 2 of the draws' scatter.
TEST(PointingModel, RecoversTheTermsOfTheExactGeometry)
{
    std::vector<TMountFaults> cases;
    for (TTerm term : VarnTrack::kAllTerms) {
        TMountFaults faults;
        faults[term] = 30;
        cases.push_back(faults);
    }
    cases.push_back({{123, -45, 17, -28, 12, -9, 35}});

    const std::vector<TSkyPoint> sky = CoveringRuns();
    ASSERT_GT(sky.size(), 1000u);
    const std::vector<TTerm> all(VarnTrack::kAllTerms.begin(), VarnTrack::kAllTerms.end());
    constexpr int kDraws = 24;
    std::mt19937 engine(18);
    for (const TMountFaults& faults : cases) {
        SCOPED_TRACE(Describe(faults));
        std::array<double, VarnTrack::kTermCount> sum{}, squares{}, sigmas{};
        for (int draw = 0; draw < kDraws; ++draw) {
            const VarnTrack::TModelFit fit =
                VarnTrack::FitModel(Records(sky, faults, 1.0, engine), all, 4.0);
            ASSERT_EQ(fit.Terms.size(), all.size());
            for (std::size_t j = 0; j < all.size(); ++j) {
                const VarnTrack::TTermResult& term = fit.Terms[j];
                ASSERT_TRUE(term.Determined) << VarnTrack::TermName(term.Term);
                if (draw == 0) {
                    EXPECT_NEAR(term.Value, faults.Terms[j], 3 * term.Sigma)
                        << VarnTrack::TermName(term.Term);
                }
                sum[j] += term.Value;
                squares[j] += term.Value * term.Value;
                sigmas[j] += term.Sigma / kDraws;
            }
            EXPECT_NEAR(fit.RmsAfter, 1.0, 0.1);
        }
        for (std::size_t j = 0; j < all.size(); ++j) {
            const double mean = sum[j] / kDraws;
            const double scatter = std::sqrt((squares[j] - kDraws * mean * mean) / (kDraws - 1));
            // The mean of the draws: no bias beyond its own (smaller) sigma.
            EXPECT_NEAR(mean, faults.Terms[j], 4 * sigmas[j] / std::sqrt(kDraws))
                << VarnTrack::TermName(all[j]);
            EXPECT_GT(sigmas[j], 0.5 * scatter) << VarnTrack::TermName(all[j]);
            EXPECT_LT(sigmas[j], 2.0 * scatter) << VarnTrack::TermName(all[j]);
        }
    }
}

// A two-hour run around the Sun's transit in winter, where its elevation hardly changes: the azimuth
// columns of IA (cos E) and CA (1) are nearly parallel.
TEST(PointingModel, ShortRunAtConstantElevationCannotTellCaFromIa)
{
    const std::vector<TSkyPoint> day = SunTrack(2024, 12, 21, 0, 86400, 60);
    std::size_t transit = 0;
    for (std::size_t i = 0; i < day.size(); ++i)
        if (day[i].El > day[transit].El)
            transit = i;
    const std::vector<TSkyPoint> sky(day.begin() + long(transit) - 60,
                                     day.begin() + long(transit) + 60);
    double meanSec = 0;
    for (const TSkyPoint& point : sky)
        meanSec += 1.0 / std::cos(point.El) / double(sky.size());

    TMountFaults faults;
    faults[TTerm::IA] = 30;
    faults[TTerm::CA] = 10;
    std::mt19937 engine(7);
    const VarnTrack::TModelFit fit =
        VarnTrack::FitModel(Records(sky, faults, 1.0, engine), {TTerm::IA, TTerm::CA}, 4.0);
    ASSERT_EQ(fit.Terms.size(), 2u);
    EXPECT_TRUE(fit.Terms[0].Determined);
    // IA takes up CA's share as the data show it: IA + CA sec E.
    EXPECT_NEAR(fit.Terms[0].Value, 30 + 10 * meanSec, 0.5);
    EXPECT_FALSE(fit.Terms[1].Determined);
    EXPECT_EQ(fit.Terms[1].Value, 0);
    ASSERT_TRUE(fit.Terms[1].HasConfusedWith);
    EXPECT_EQ(fit.Terms[1].ConfusedWith, TTerm::IA);
    EXPECT_NE(VarnTrack::FormatModelFit(fit).find("CA,0,,not determined: confused with IA\n"),
              std::string::npos);
}

TEST(PointingModel, RejectsOutliersAndMatchesTheCleanFit)
{
    const std::vector<TSkyPoint> sky = CoveringRuns();
    const TMountFaults faults{{60, -20, 15, 10, -12, 8, 25}};
    std::mt19937 engine(3);
    const std::vector<TOffsetRecord> clean = Records(sky, faults, 1.0, engine);
    std::vector<TOffsetRecord> displaced = clean;
    std::size_t count = 0;
    for (std::size_t i = 0; i < displaced.size(); i += 100, ++count) {
        // Alternately in elevation and in azimuth (100 arcseconds on the sky).
        if (count % 2 == 0)
            displaced[i].DE += 100;
        else
            displaced[i].DA += 100 / std::cos(displaced[i].SunEl * kDeg);
    }
    const std::vector<TTerm> all(VarnTrack::kAllTerms.begin(), VarnTrack::kAllTerms.end());
    const VarnTrack::TModelFit reference = VarnTrack::FitModel(clean, all, 4.0);
    const VarnTrack::TModelFit fit = VarnTrack::FitModel(displaced, all, 4.0);
    EXPECT_GE(fit.Rejected, count);
    EXPECT_LE(fit.Rejected, count + displaced.size() / 1000);
    EXPECT_EQ(fit.Used + fit.Rejected, displaced.size());
    EXPECT_GT(fit.RmsBefore, fit.RmsAfter);
    EXPECT_NEAR(fit.RmsAfter, 1.0, 0.1);
    for (std::size_t j = 0; j < all.size(); ++j)
        EXPECT_NEAR(fit.Terms[j].Value, reference.Terms[j].Value, reference.Terms[j].Sigma)
            << VarnTrack::TermName(all[j]);

    // Without clipping every record stays, and the outliers pull the fit's rms up.
    const VarnTrack::TModelFit kept = VarnTrack::FitModel(displaced, all, 0.0);
    EXPECT_EQ(kept.Rejected, 0u);
    EXPECT_EQ(kept.Used, displaced.size());
    EXPECT_GT(kept.RmsAfter, 5.0);
}

// The fit of many records, with outliers to clip and records left out, is the same to the last
// bit on any number of threads.
TEST(PointingModel, SameFitOnAnyNumberOfThreads)
{
    std::vector<TSkyPoint> sky = SunTrack(2024, 6, 21, 6, 10 * 3600, 1);
    const TMountFaults faults{{60, -20, 15, 10, -12, 8, 25}};
    std::mt19937 engine(7);
    std::vector<TOffsetRecord> records = Records(sky, faults, 1.0, engine);
    for (std::size_t i = 0; i < records.size(); i += 97)
        records[i].DE += 100;
    for (std::size_t i = 50; i < records.size(); i += 1009)
        records[i].HasSun = false;
    const std::vector<TTerm> all(VarnTrack::kAllTerms.begin(), VarnTrack::kAllTerms.end());
    const VarnTrack::TModelFit one = VarnTrack::FitModel(records, all, 4.0, 1);
    ASSERT_GT(one.Rejected, records.size() / 100);
    ASSERT_GT(one.LeftOut, 0u);
    for (unsigned threads : {2u, 3u, 16u}) {
        const VarnTrack::TModelFit fit = VarnTrack::FitModel(records, all, 4.0, threads);
        EXPECT_EQ(fit.Used, one.Used) << threads;
        EXPECT_EQ(fit.Rejected, one.Rejected) << threads;
        EXPECT_EQ(fit.LeftOut, one.LeftOut) << threads;
        EXPECT_EQ(fit.RmsBefore, one.RmsBefore) << threads;
        EXPECT_EQ(fit.RmsAfter, one.RmsAfter) << threads;
        for (std::size_t j = 0; j < all.size(); ++j) {
            EXPECT_EQ(fit.Terms[j].Value, one.Terms[j].Value) << threads;
            EXPECT_EQ(fit.Terms[j].Sigma, one.Terms[j].Sigma) << threads;
        }
    }
}

TEST(PointingModel, LeavesOutRecordsWithoutSunOrNearTheZenith)
{
    std::vector<TOffsetRecord> records;
    for (int i = 0; i < 40; ++i)
        records.push_back(VarnTrack::OffsetRecord(100 + i + 10.0 / 3600, 30 + i * 0.5, true,
                                                  100 + i, 30 + i * 0.5));
    records.push_back(VarnTrack::OffsetRecord(180, 85, true, 180, 85));  // at the limit
    records.push_back(VarnTrack::OffsetRecord(180, 89, true, 180, 89.9));
    records.push_back(VarnTrack::OffsetRecord(180, 40, false, 0, 0));
    const VarnTrack::TModelFit fit = VarnTrack::FitModel(records, {TTerm::IA}, 4.0);
    EXPECT_EQ(fit.Records, 43u);
    EXPECT_EQ(fit.LeftOut, 3u);
    EXPECT_EQ(fit.Used, 40u);
    ASSERT_TRUE(fit.Terms[0].Determined);
    EXPECT_NEAR(fit.Terms[0].Value, 10, 1e-6);
}

TEST(PointingModel, AzimuthOffsetIsWrapped)
{
    const TOffsetRecord record = VarnTrack::OffsetRecord(0.01, 20, true, 359.99, 20.5);
    EXPECT_NEAR(record.DA, 72, 1e-6);
    EXPECT_NEAR(record.DE, -1800, 1e-6);
}

TEST(PointingModel, FormatsTheReport)
{
    VarnTrack::TModelFit fit;
    fit.Terms = {{TTerm::IA, true, 123.45674, 0.12341, false, TTerm::IA},
                 {TTerm::CA, false, 0, 0, true, TTerm::IA},
                 {TTerm::TF, true, -0.00001, 2.5, false, TTerm::TF},
                 {TTerm::AW, false, 0, 0, false, TTerm::AW}};
    fit.Records = 7200;
    fit.Used = 7195;
    fit.Rejected = 5;
    fit.LeftOut = 0;
    fit.RmsBefore = 45.67891;
    fit.RmsAfter = 1.23449;
    EXPECT_EQ(VarnTrack::FormatModelFit(fit),
              "term,value_arcsec,sigma_arcsec,note\n"
              "IA,123.4567,0.1234,\n"
              "CA,0,,not determined: confused with IA\n"
              "TF,0.0000,2.5000,\n"
              "AW,0,,not determined: no data\n"
              "# records 7200, used 7195, rejected 5, left out 0; rms before 45.6789, after "
              "1.2345 arcsec\n");
}

TEST(PointingModel, ParsesTerms)
{
    const std::vector<TTerm> all(VarnTrack::kAllTerms.begin(), VarnTrack::kAllTerms.end());
    struct TCase {
        const char* Text;
        std::vector<TTerm> Terms;
        const char* Error;  // nullptr when the list is valid
    };
    const TCase cases[] = {
        {"all", all, nullptr},
        {"IA", {TTerm::IA}, nullptr},
        {"TF,IA,NPAE", {TTerm::TF, TTerm::IA, TTerm::NPAE}, nullptr},
        {"IA,IE,CA,NPAE,AN,AW,TF", all, nullptr},
        {"", {}, "empty list of terms"},
        {"XA", {}, "unknown term \"XA\""},
        {"ia", {}, "unknown term \"ia\""},
        {"IA,ALL", {}, "unknown term \"ALL\""},
        {"IA,CA,IA", {}, "term IA repeated"},
        {"IA,", {}, "empty term name"},
        {",IA", {}, "empty term name"},
        {"IA,,CA", {}, "empty term name"},
        {"all,IA", {}, "unknown term \"all\""},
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

}  // namespace
