// SPDX-License-Identifier: GPL-3.0-or-later
// Checks the refraction against an independent computation (astropy's AltAz with the same air,
// tests/data), above and below the horizon, and the standard atmosphere against its tables.
#include "sky/Refraction.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include <gtest/gtest.h>

#include "tests/SunReferenceTable.h"

namespace {

using namespace Refraction;

constexpr double kPi = 3.14159265358979323846;
constexpr double kDeg = 180.0 / kPi;
constexpr double kArcSec = 3600.0 * kDeg;
constexpr double kTolerance = 0.01;  // arcseconds

TAir Air(const SunReferenceTable::TRow& row)
{
    return {row.FPressure, row.FTemperature, row.FHumidity, row.FWavelength};
}

TEST(RefractionTest, AgreesWithAstropyRadioAndOptical)
{
    // The table's geometric elevation refracted here against the table's refracted one. Both
    // are ERFA's model, so they agree to the table's last digits (3.6e-7"), far inside the
    // arcsecond asked above 5 degrees; below 5 degrees and under the horizon too.
    const std::vector<SunReferenceTable::TRow> rows = SunReferenceTable::Read();
    ASSERT_GE(rows.size(), 500u);
    struct TModelCase {
        const char* FName;
        TModel FModel;
        double SunReferenceTable::TRow::*FElevation;
    };
    const TModelCase models[] = {
        {"radio", TModel::Radio, &SunReferenceTable::TRow::FElRadio},
        {"optical", TModel::Optical, &SunReferenceTable::TRow::FElOptical}};
    for (const TModelCase& model : models) {
        double worstHigh = 0, worstLow = 0, largestLift = 0;
        int high = 0;
        for (const SunReferenceTable::TRow& row : rows) {
            const double geometric = row.FEl / kDeg;
            const double refracted =
                RefractedElevation(geometric, RefractionConstants(model.FModel, Air(row)));
            const double difference = std::fabs(refracted - row.*model.FElevation / kDeg) * kArcSec;
            EXPECT_LT(difference, kTolerance)
                << model.FName << " " << row.FUtc << " at " << row.FEl;
            if (row.FEl > 0) {
                EXPECT_GT(refracted, geometric) << model.FName << " " << row.FUtc;
            }
            largestLift = std::max(largestLift, (refracted - geometric) * kDeg);
            if (row.FEl > 5) {
                ++high;
                worstHigh = std::max(worstHigh, difference);
            } else {
                worstLow = std::max(worstLow, difference);
            }
        }
        EXPECT_GE(high, 300) << model.FName;
        std::printf("%s: largest difference %.2e\" above 5 degrees (%d rows), %.2e\" below (%zu "
                    "rows); largest lift %.3f deg\n",
                    model.FName, worstHigh, high, worstLow, rows.size() - high, largestLift);
    }
}

TEST(RefractionTest, NoAirLeavesTheElevationAsItIs)
{
    const TConstants none = RefractionConstants(TModel::None, {1013.25, 10, 0.5, 0.55});
    for (const double elevation :
         {-1.5707963267948966, -0.3, 0.0, 1e-9, 0.123456789, 1.2, 1.5707963267948966})
        EXPECT_EQ(RefractedElevation(elevation, none), elevation);
}

TEST(RefractionTest, NeverFoldsTheSkyBelowTheHorizon)
{
    // ERFA holds the sine at 0.05 below 2.87 degrees: the lift stays near its value there on
    // the horizon and a degree under it (the figures kRefractionHelp gives), and a higher Sun
    // is never seen lower, from the zenith to the nadir.
    const TAir air{StandardPressure(0), kDefaultTemperature, kDefaultHumidity, kDefaultWavelength};
    const struct {
        TModel FModel;
        double FHorizonLift;  // degrees
    } cases[] = {{TModel::Optical, 0.19}, {TModel::Radio, 0.21}};
    for (const auto& c : cases) {
        const TConstants constants = RefractionConstants(c.FModel, air);
        double previous = -kPi;
        for (double deg = -90; deg <= 90; deg += 0.01) {
            const double refracted = RefractedElevation(deg / kDeg, constants);
            ASSERT_GT(refracted, previous) << deg;
            ASSERT_LT((refracted - deg / kDeg) * kDeg, 0.25) << deg;
            ASSERT_GT((refracted - deg / kDeg) * kDeg, -0.002) << deg;
            previous = refracted;
        }
        EXPECT_NEAR(RefractedElevation(0, constants) * kDeg, c.FHorizonLift, 0.005);
        EXPECT_NEAR(RefractedElevation(-1 / kDeg, constants) * kDeg + 1, c.FHorizonLift, 0.005);
    }
}

TEST(RefractionTest, StandardPressureFollowsTheStandardAtmosphere)
{
    // ICAO standard atmosphere tables, hPa.
    const struct {
        double FHeight, FPressure;
    } cases[] = {{0, 1013.25},     {1000, 898.746},  {2000, 794.952},
                 {3000, 701.085},  {5000, 540.199},  {11000, 226.32},
                 {15000, 120.446}, {20000, 54.7489}, {-500, 1074.78}};
    for (const auto& c : cases)
        EXPECT_NEAR(StandardPressure(c.FHeight), c.FPressure, 0.05) << c.FHeight;
}

}  // namespace
