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
            "cd '" + FDir.string() + "' && '" + FProgram.string() + "' 2>/dev/null " + args;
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
    std::vector<VarnTrack::TModelRecord> records;
    CoordFile::ReadTrack(
        path.string(), SunPos::TStation{40, 0, 0}, CoordFile::StartTimeFromName(path.string()), 0,
        [&](const CoordFile::TTrackPoint& p) { records.push_back(VarnTrack::ModelRecord(p, 0)); });
    ASSERT_EQ(records.size(), 43200u);
    const std::vector<VarnTrack::TTerm> all(VarnTrack::kStandardTerms.begin(),
                                            VarnTrack::kStandardTerms.end());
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
    std::vector<double> el;
    CoordFile::ReadTrack(
        path.string(), SunPos::TStation{40, 0, 0}, CoordFile::StartTimeFromName(path.string()), 0,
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
         {"--terms XX=1",          "--terms IA",    "--terms IA=",       "--terms IA=1,",
          "--terms IA=1,IA=2",     "--terms all=1", "--terms HASA1=1",   "--terms HECE4=1",
          "--terms all=1,HASA=2",  "--noise -1",    "--noise x",         "--start 2024",
          "--start 20241341-0000", "--seconds 0",   "--lat 91",          "--zone 3.5",
          "--frobnicate 1",        "--noise",       "a.CRD b.CRD",       "--noise-correlation 1",
          "--noise-correlation x", "--seed -1",     "--seed 4294967296", "--seed x"}) {
        EXPECT_EQ(Run(args), 2) << args;
    }
    // One line that names the argument, and where the usage is.
    ASSERT_EQ(Run("--zone 3.5 a.CRD 2> err.txt"), 2);
    EXPECT_EQ(Bytes(FDir / "err.txt"),
              "make-sample: option '--zone' needs a whole number of hours from -14 to 14, not "
              "'3.5'\nTry 'make-sample --help' for more information.\n");
    EXPECT_FALSE(fs::exists(FDir / "a.CRD"));
}

TEST_F(MakeSampleTest, HelpGoesToStandardOutput)
{
    ASSERT_EQ(Run("--help > help.txt 2> err.txt"), 0);
    const std::string help = Bytes(FDir / "help.txt");
    EXPECT_TRUE(help.starts_with("Usage: make-sample [OPTION]... [FILE]\n")) << help;
    for (const char* option : {"--terms TERMS", "--seed N", "-h, --help", "--version"})
        EXPECT_NE(help.find(option), std::string::npos) << option;
    EXPECT_EQ(Bytes(FDir / "err.txt"), "");
    EXPECT_FALSE(fs::exists(FDir / "20050612-1030.CRD"));
}

// The received level of a run through a mount is the noise's alone: runs of other starts have
// noise of their own, and one seed gives one noise.
TEST_F(MakeSampleTest, EachStartHasNoiseOfItsOwnUnlessTheSeedIsGiven)
{
    const auto levels = [&](const std::string& options, const std::string& name) {
        EXPECT_EQ(Run("--terms IA=30 --noise 600 --seconds 50 " + options + " " + name), 0);
        std::ifstream in(FDir / name);
        std::string column, line;
        while (std::getline(in, line))
            column += line.substr(line.find(' '), 7);
        EXPECT_FALSE(column.empty());
        return column;
    };
    const std::string morning = levels("--start 20050612-0600", "a.CRD");
    const std::string noon = levels("--start 20050612-1000", "b.CRD");
    EXPECT_NE(morning, noon);
    EXPECT_EQ(levels("--start 20050612-1000", "c.CRD"), noon);
    EXPECT_EQ(levels("--start 20050612-0600 --seed 99", "d.CRD"),
              levels("--start 20050612-1000 --seed=99", "e.CRD"));
    EXPECT_NE(levels("--start 20050612-1000 --seed 99", "f.CRD"), noon);
}

}  // namespace
