// SPDX-License-Identifier: GPL-3.0-or-later
// varn-track end to end: --summary.
#include "SunReferenceTable.h"
#include "ephemeris/SunPos.h"
#include "platform/DateTime.h"
#include "recording/CoordFile.h"
#include "sky/PreciseSun.h"
#include "sky/Refraction.h"
#include "tests/SpecialFiles.h"
#include "track/TrackLoad.h"
#include "track/TrackOutput.h"
#include "track/TrackParallel.h"
#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <new>
#include <numbers>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "tests/VarnTrackSupport.h"

namespace {

using namespace VarnTrackTesting;

// --summary

// The angle between two directions, degrees, from their unit vectors.
double Separation(double az1, double el1, double az2, double el2)
{
    const auto vector = [](double az, double el) {
        return std::array<double, 3>{std::cos(el * kDegToRad) * std::cos(az * kDegToRad),
                                     std::cos(el * kDegToRad) * std::sin(az * kDegToRad),
                                     std::sin(el * kDegToRad)};
    };
    const auto a = vector(az1, el1), b = vector(az2, el2);
    const std::array<double, 3> cross = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2],
                                         a[0] * b[1] - a[1] * b[0]};
    const double dot = a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
    return std::atan2(std::hypot(cross[0], cross[1], cross[2]), dot) * kRadToDeg;
}

TEST_F(VarnTrackTest, SummaryOfATrackOffsetFromTheSunByKnownAmounts)
{
    // Around the Sun's lower culmination at Moscow (21:30 UT, 02:30 in zone 5) its azimuth
    // passes 360 to 0. The antenna runs 0.1 and 0.3 degrees above the Sun in turn, and 0.2
    // and -0.4 degrees along the sky beside it (the azimuth offset divided by cos of the
    // Sun's elevation); its azimuths are written as the mount gives them, 0 to 2pi.
    const TDateTime start = LocalTime(2005, 6, 12, 2, 0);
    const double elOffsets[2] = {0.1, 0.3}, skyAzOffsets[2] = {0.2, -0.4};
    std::vector<TRecord> records;
    double maxSeparation = 0;
    bool crossesNorth = false;
    for (int i = 0; i < 60; ++i) {
        const double t = 60.0 * i;
        double sunAz, sunEl;
        ChartSun(kMoscow, start, t, sunAz, sunEl);
        const double az = sunAz + skyAzOffsets[i % 2] / std::cos(sunEl * kDegToRad);
        const double el = sunEl + elOffsets[i % 2];
        const double written = std::fmod(az + 360.0, 360.0);
        crossesNorth |= std::fabs(written - sunAz) > 180;
        records.push_back({t, written * kDegToRad, el * kDegToRad});
        maxSeparation = std::max(maxSeparation, Separation(az, el, sunAz, sunEl));
    }
    ASSERT_TRUE(crossesNorth) << "the fixture must wrap an azimuth difference";

    const std::string path = Write("20050612-0200.CRD", FileText(records));
    const std::string commaPath = Write("20050612-0200,copy.CRD", FileText(records));
    const std::string noStart = Write("track.CRD", FileText(kRecords));
    const TRun run = Run({"--summary", "--ini", FIni, path, commaPath, noStart});
    EXPECT_EQ(run.Status, 0);
    EXPECT_EQ(run.Err, noStart + ": " + kNoStartTime1 + "\n" + noStart + ": " + kNoSun2 + "\n");

    const std::vector<std::string> lines = Split(run.Out, '\n');
    ASSERT_EQ(lines.size(), 4u) << run.Out;
    EXPECT_EQ(lines[0] + "\n", kSummaryHeader);
    const std::vector<std::string> fields = Split(lines[1], ',');
    ASSERT_EQ(fields.size(), 8u) << lines[1];
    EXPECT_EQ(fields[0], path);
    EXPECT_EQ(fields[1], "60");
    EXPECT_EQ(fields[2], "2005-06-12 02:00");
    EXPECT_NEAR(std::stod(fields[3]), 0.2, 1e-9);              // el_mean
    EXPECT_NEAR(std::stod(fields[4]), std::sqrt(0.05), 1e-9);  // el_rms
    EXPECT_NEAR(std::stod(fields[5]), -0.1, 1e-9);             // az_mean
    EXPECT_NEAR(std::stod(fields[6]), std::sqrt(0.1), 1e-9);   // az_rms
    EXPECT_NEAR(std::stod(fields[7]), maxSeparation, 1e-9);    // max_sep
    EXPECT_GT(maxSeparation, 0.4);

    // A comma in the name quotes the field; the figures are the same.
    EXPECT_EQ(lines[2], "\"" + commaPath + "\"" + lines[1].substr(path.size()));
    // No start time: the records, and no figures.
    EXPECT_EQ(lines[3], noStart + ",3,none,,,,,");
}

// A name keeps the summary's row one field and the rows' comment and each message one line:
// quotes doubled in the CSV field, control characters escaped in the comment and messages.
TEST_F(VarnTrackTest, NamesWithQuotesCommasAndLineEnds)
{
    const std::string quoted = Write("say \"no\", twice.CRD", FileText(kRecords));
    const std::string broken = Write("two\nlines\t.CRD", FileText(kRecords));
    const std::string dir = FDir.string();

    const TRun summary = Run({"--ini", FIni, "--summary", quoted, broken});
    EXPECT_EQ(summary.Out, std::string(kSummaryHeader) + "\"" + dir +
                               "/say \"\"no\"\", twice.CRD\",3,none,,,,,\n\"" + dir +
                               "/two\nlines\t.CRD\",3,none,,,,,\n");

    const TRun rows = Run({"--ini", FIni, quoted, broken});
    const std::string escaped = "\"" + dir + "/two\\nlines\\t.CRD\"";
    std::string expected = Section(quoted, "none");  // no control character: as it is
    for (const TRecord& r : kRecords)
        expected += Row(r, kMoscow, 0);
    expected += Section(escaped, "none");
    for (const TRecord& r : kRecords)
        expected += Row(r, kMoscow, 0);
    EXPECT_EQ(rows.Out, expected);
    EXPECT_EQ(rows.Err, quoted + ": " + kNoStartTime1 + "\n" + quoted + ": " + kNoSun2 + "\n" +
                            escaped + ": " + kNoStartTime1 + "\n" + escaped + ": " + kNoSun2 +
                            "\n");
    EXPECT_EQ(rows.Status, 0);
}

TEST_F(VarnTrackTest, SummaryOfLargeSeparationsUpToTheOppositeDirection)
{
    // The antenna far from the Sun (parked, say), and in one file pointing exactly away.
    struct TOffset {
        double El, Az;  // degrees; Az 180 with El the Sun's own negated: the opposite point
        bool Opposite;
    };
    const TDateTime start = LocalTime(2005, 6, 12, 10, 30);
    const auto write = [&](const std::string& name, const std::vector<TOffset>& offsets,
                           double& maxSeparation) {
        std::vector<TRecord> records;
        maxSeparation = 0;
        for (std::size_t i = 0; i < offsets.size(); ++i) {
            const double t = 600.0 * double(i);
            double sunAz, sunEl;
            ChartSun(kMoscow, start, t, sunAz, sunEl);
            const double az = sunAz + offsets[i].Az;
            const double el = offsets[i].Opposite ? -sunEl : sunEl + offsets[i].El;
            records.push_back({t, az * kDegToRad, el * kDegToRad});
            maxSeparation = std::max(maxSeparation, Separation(az, el, sunAz, sunEl));
        }
        return Write(name, FileText(records));
    };
    double farMax = 0, oppositeMax = 0;
    const std::string far =
        write("20050612-1030.CRD", {{40, 0, false}, {-20, 120, false}, {3, -7, false}}, farMax);
    const std::string opposite =
        write("20050612-1030-b.CRD", {{1, 1, false}, {0, 180, true}}, oppositeMax);
    const TRun run = Run({"--summary", "--ini", FIni, far, opposite});
    EXPECT_EQ(run.Status, 0);
    const std::vector<std::string> lines = Split(run.Out, '\n');
    ASSERT_EQ(lines.size(), 3u) << run.Out;
    EXPECT_NEAR(std::stod(Split(lines[1], ',').at(7)), farMax, 1e-9);
    EXPECT_GT(farMax, 100.0);
    EXPECT_NEAR(std::stod(Split(lines[2], ',').at(7)), 180.0, 1e-9);
    EXPECT_NEAR(oppositeMax, 180.0, 1e-9);
}

TEST_F(VarnTrackTest, SummaryOfFilesThatDoNotLoad)
{
    const std::string bad = Write("20050612-1030.CRD", FileText({kRecords[0]}) + "1 0 x 0\r\n");
    const std::string empty = Write("20050613-1030.CRD", "");
    const TRun run = Run({"--summary", "--ini", FIni, bad, empty});
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(run.Err,
              bad + ": Ошибка!\n" + bad + ": Invalid numeric input.\n" + empty + ": Ошибка!\n");
    const std::vector<std::string> lines = Split(run.Out, '\n');
    ASSERT_EQ(lines.size(), 3u) << run.Out;
    // The record before the bad number counts, as the window keeps its points.
    const std::vector<std::string> fields = Split(lines[1], ',');
    ASSERT_EQ(fields.size(), 8u) << lines[1];
    EXPECT_EQ(fields[1], "1");
    EXPECT_FALSE(fields[7].empty());
    EXPECT_EQ(lines[2], empty + ",0,2005-06-13 10:30,,,,,");
}

}  // namespace
