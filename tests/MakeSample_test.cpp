// SPDX-License-Identifier: GPL-3.0-or-later
// make-sample: its default run unchanged, a run through a mount with given terms read back and
// fitted, and its usage errors.
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ephemeris/SunPos.h"
#include "pointing/PointingModel.h"
#include "recording/CoordFile.h"

namespace {

namespace fs = std::filesystem;

class MakeSampleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* binaryDir = std::getenv("VARN_BINARY_DIR");
        const char* sourceDir = std::getenv("VARN_SOURCE_DIR");
        ASSERT_NE(binaryDir, nullptr);
        ASSERT_NE(sourceDir, nullptr);
        FProgram = fs::path(binaryDir) / "tools" / "make-sample";
        FSource = sourceDir;
        std::string pattern = (fs::temp_directory_path() / "make-sample-test-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        FDir = pattern;
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(FDir, ignored);
    }

    // The exit status of make-sample with `args`, run in the test's directory.
    int Run(const std::string& args) const
    {
        const std::string command =
            "cd '" + FDir.string() + "' && '" + FProgram.string() + "' " + args + " 2>/dev/null";
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    static std::string Bytes(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    fs::path FProgram, FSource, FDir;
};

TEST_F(MakeSampleTest, DefaultRunIsTheCommittedSample)
{
    ASSERT_EQ(Run(""), 0);
    const std::string made = Bytes(FDir / "20050612-1030.CRD");
    EXPECT_FALSE(made.empty());
    EXPECT_TRUE(made == Bytes(FSource / "samples" / "20050612-1030.CRD"));
}

// Half a day at 40 N through a mount with four terms and 1 arcsecond of noise: the file, read
// as the programs read it, gives the terms back.
TEST_F(MakeSampleTest, RunThroughAMountGivesItsTermsBack)
{
    ASSERT_EQ(Run("--terms IA=30,AN=-12,NPAE=8,TF=20 --noise 1 --start 20240621-0600 "
                  "--seconds 43200 --lat 40 --long 0 --height 0 --zone 0"),
              0);
    const fs::path path = FDir / "20240621-0600.CRD";
    SunPos::StationLat = 40;
    SunPos::StationLong = 0;
    SunPos::StationHeight = 0;
    std::vector<VarnTrack::TModelRecord> records;
    CoordFile::ReadTrack(
        path.string(), CoordFile::StartTimeFromName(path.string()), 0,
        [&](const CoordFile::TTrackPoint& p) { records.push_back(VarnTrack::ModelRecord(p, 0)); });
    ASSERT_EQ(records.size(), 43200u);
    const std::vector<VarnTrack::TTerm> all(VarnTrack::kAllTerms.begin(),
                                            VarnTrack::kAllTerms.end());
    VarnTrack::TFitRequest request;
    request.Terms = all;
    const VarnTrack::TModelFit fit = VarnTrack::FitModel(records, request);
    const double truth[] = {30, 0, 0, 8, -12, 0, 20};
    for (std::size_t j = 0; j < all.size(); ++j) {
        ASSERT_TRUE(fit.Terms[j].Determined()) << VarnTrack::TermName(all[j]);
        EXPECT_NEAR(fit.Terms[j].Value, truth[j], 3 * fit.Terms[j].Sigma)
            << VarnTrack::TermName(all[j]);
    }
    EXPECT_NEAR(fit.RmsAfter, 1.0, 0.1);
}

// Noise correlated from record to record: the elevation offsets of a mount without faults have
// the lag-one correlation asked for and the sigma given.
TEST_F(MakeSampleTest, CorrelatedNoiseHasItsCorrelation)
{
    ASSERT_EQ(Run("--noise 10 --noise-correlation 0.9 --start 20240621-0900 --seconds 20000 "
                  "--lat 40 --long 0 --height 0 --zone 0"),
              0);
    const fs::path path = FDir / "20240621-0900.CRD";
    SunPos::StationLat = 40;
    SunPos::StationLong = 0;
    SunPos::StationHeight = 0;
    std::vector<double> el;
    CoordFile::ReadTrack(
        path.string(), CoordFile::StartTimeFromName(path.string()), 0,
        [&](const CoordFile::TTrackPoint& p) { el.push_back((p.AntennaEl - p.SunEl) * 3600); });
    ASSERT_EQ(el.size(), 20000u);
    double squares = 0, lagged = 0;
    for (std::size_t i = 0; i < el.size(); ++i) {
        squares += el[i] * el[i];
        if (i > 0)
            lagged += el[i] * el[i - 1];
    }
    EXPECT_NEAR(lagged / squares, 0.9, 0.02);
    EXPECT_NEAR(std::sqrt(squares / double(el.size())), 10, 1.5);
}

TEST_F(MakeSampleTest, BadOptionsAreUsageErrors)
{
    for (const char* args :
         {"--terms XX=1", "--terms IA", "--terms IA=", "--terms IA=1,", "--noise -1", "--noise x",
          "--noise-correlation 1", "--noise-correlation x", "--start 2024", "--start 20241341-0000",
          "--seconds 0", "--lat 91", "--zone 3.5", "--frobnicate 1", "--noise", "a.CRD b.CRD"}) {
        EXPECT_EQ(Run(args), 2) << args;
    }
}

}  // namespace
