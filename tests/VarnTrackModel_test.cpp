// SPDX-License-Identifier: GPL-3.0-or-later
// varn-track end to end: the pointing model and the pictures.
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

// The pointing model and the pictures

struct TTermRow {
    double Value = 0, Sigma = 0;
    std::string Line;
};

// The report's term rows by name, after checking its header.
std::map<std::string, TTermRow> TermRows(const std::string& out)
{
    std::map<std::string, TTermRow> rows;
    const std::vector<std::string> lines = Split(out, '\n');
    EXPECT_FALSE(lines.empty());
    if (lines.empty())
        return rows;
    EXPECT_EQ(lines[0], "term,value_arcsec,sigma_arcsec,note");
    for (std::size_t i = 1; i < lines.size(); ++i) {
        if (lines[i].starts_with("#"))
            continue;
        const std::vector<std::string> fields = Split(lines[i], ',');
        EXPECT_GE(fields.size(), 3u) << lines[i];
        if (fields.size() < 3)
            continue;
        rows[fields[0]] = {std::stod(fields[1]), fields[2].empty() ? 0 : std::stod(fields[2]),
                           lines[i]};
    }
    return rows;
}

constexpr TStation kForty{40, 0, 0, 0};

// Runs through a mount with seven known terms (make-sample's exact geometry, 1" of noise)
// that cover azimuths 60 to 300 and elevations 10 to 70, following the theory's Sun or the
// precise one, fitted together through the command line with the same Sun. The formulas
// agree with the exact geometry to 0.02" for terms of this size.
class ModelTest : public VarnTrackTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(ModelTest, RecoversTheTermsOfRunsMadeThroughAMount)
{
    const std::string ephemeris = GetParam();
    const std::map<std::string, double> truth = {{"IA", 30},  {"IE", -20}, {"CA", 15}, {"NPAE", 10},
                                                 {"AN", -12}, {"AW", 8},   {"TF", 25}};
    const std::vector<std::string> starts = {"20240621-0600", "20240621-1100", "20240621-1500",
                                             "20241221-1000"};
    // Gaussian noise has records beyond 4 sigma: --clip 0 keeps them all.
    std::vector<std::string> args = {"--ephemeris",  ephemeris,
                                     "--refraction", "none",
                                     "--model",      "all",
                                     "--clip",       "0",
                                     "--ini",        WriteIni("forty.INI", kForty)};
    for (const std::string& start : starts) {
        ASSERT_TRUE(
            MakeSample({"--terms", "IA=30,IE=-20,CA=15,NPAE=10,AN=-12,AW=8,TF=25", "--noise", "1",
                        "--start", start, "--seconds", "7200", "--lat", "40", "--long", "0",
                        "--height", "0", "--zone", "0", "--ephemeris", ephemeris}));
        args.push_back((FDir / (start + ".CRD")).string());
    }
    const TRun run = Run(args);
    EXPECT_EQ(run.Status, 0);
    // The compact theory's Sun is told to be off the true one, though here the runs follow it.
    EXPECT_EQ(run.Err, ephemeris == "theory"
                           ? "varn-track: the compact theory's Sun is 0.005 to 0.012 degrees "
                             "from the true Sun; the model absorbs that error\n"
                           : "");
    EXPECT_EQ(run.SunLine, "# ephemeris " + ephemeris + ", refraction none");
    const std::map<std::string, TTermRow> rows = TermRows(run.Out);
    ASSERT_EQ(rows.size(), truth.size()) << run.Out;
    for (const auto& [term, value] : truth) {
        const TTermRow& row = rows.at(term);
        EXPECT_GT(row.Sigma, 0) << row.Line;
        EXPECT_LT(row.Sigma, 0.2) << row.Line;
        EXPECT_LE(std::fabs(row.Value - value), 3 * row.Sigma + 0.02) << row.Line;
    }
    const std::vector<std::string> lines = Split(run.Out, '\n');
    const std::string& closing = lines.at(lines.size() - 1);
    EXPECT_EQ(closing.substr(0, closing.find(", effective")),
              "# records 28800, used 28800, rejected 0, left out 0")
        << closing;
}

INSTANTIATE_TEST_SUITE_P(Ephemerides, ModelTest, ::testing::Values("theory", "precise"),
                         [](const auto& info) { return std::string(info.param); });

// A short run at nearly constant elevation can hardly tell CA from IA: both are fitted, with
// sigmas that cover the truth and a note that says why they are large.
TEST_F(VarnTrackTest, ModelOfAShortRunTellsCaCorrelatedWithIa)
{
    ASSERT_TRUE(MakeSample({"--terms", "IA=30", "--noise", "1", "--start", "20240621-1130",
                            "--seconds", "600", "--lat", "40", "--long", "0", "--height", "0",
                            "--zone", "0", "--ephemeris", "precise"}));
    const TRun run = Run({"--model", "CA,IA", "--ini", WriteIni("forty.INI", kForty),
                          (FDir / "20240621-1130.CRD").string()});
    EXPECT_EQ(run.Status, 0);
    const std::vector<std::string> lines = Split(run.Out, '\n');
    ASSERT_GE(lines.size(), 3u) << run.Out;
    EXPECT_EQ(lines[1].substr(0, 3), "IA,");  // the canonical order
    const std::map<std::string, TTermRow> rows = TermRows(run.Out);
    ASSERT_EQ(rows.count("IA"), 1u) << run.Out;
    ASSERT_EQ(rows.count("CA"), 1u) << run.Out;
    EXPECT_LE(std::fabs(rows.at("IA").Value - 30), 3 * rows.at("IA").Sigma + 0.02)
        << rows.at("IA").Line;
    EXPECT_LE(std::fabs(rows.at("CA").Value), 3 * rows.at("CA").Sigma + 0.02) << rows.at("CA").Line;
    EXPECT_NE(rows.at("CA").Line.find(",correlated -"), std::string::npos) << rows.at("CA").Line;
    EXPECT_EQ(rows.at("CA").Line.substr(rows.at("CA").Line.size() - 8), " with IA");
}

// No record with a Sun point: an error, not a fit of nothing.
TEST_F(VarnTrackTest, ModelWithoutAnyUsableRecordIsAnError)
{
    const std::string path = Write("track.CRD", FileText(kRecords));
    const TRun run = Run({"--model", "IA", "--refraction", "none", "--ini", FIni, path});
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(run.Out, "");
    EXPECT_EQ(run.Err, path + ": " + kNoStartTime1 + "\n" + path + ": " + kNoSun2 +
                           "\nvarn-track: no record to fit the model to: records 3, left out 3 "
                           "(no Sun point, the Sun outside 10 to 85 degrees, or a file that did "
                           "not load)\n");
}

// A PNG's width and height from its header; 0 for a file that is not a PNG.
std::array<uint32_t, 2> PngSize(const std::string& bytes)
{
    if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 ||
        bytes.compare(12, 4, "IHDR") != 0)
        return {0, 0};
    const auto word = [&](std::size_t at) {
        uint32_t value = 0;
        for (std::size_t i = 0; i < 4; ++i)
            value = value << 8 | uint8_t(bytes[at + i]);
        return value;
    };
    return {word(16), word(20)};
}

TEST_F(VarnTrackTest, PlotToOnePictureReplacesTheFile)
{
    const std::string path = Write("20050612-1030.CRD", FileText(kRecords));
    const std::string picture = Write("run.png", "not a picture");
    const TRun run = Run({"--summary", "--plot", picture, "--ini", FIni, path});
    EXPECT_EQ(run.Status, 0);
    EXPECT_EQ(run.Err, "");
    EXPECT_EQ(Split(run.Out, '\n').size(), 2u) << run.Out;
    EXPECT_EQ(PngSize(ReadAll(picture)), (std::array<uint32_t, 2>{1200, 900}));
}

TEST_F(VarnTrackTest, PlotToADirectoryMadeForIt)
{
    const std::string first = Write("20050612-1030.CRD", FileText(kRecords));
    const std::string second = Write("20050613-1030.CRD", FileText(kRecords));
    const fs::path directory = FDir / "pictures" / "run";
    const TRun run = Run({"--model", "IA,IE", "--min-el", "0", "--refraction", "none", "--plot",
                          directory.string(), "--ini", FIni, first, second});
    EXPECT_EQ(run.Status, 0);
    EXPECT_EQ(run.Err, "");
    EXPECT_EQ(TermRows(run.Out).size(), 2u) << run.Out;
    for (const char* name : {"20050612-1030.png", "20050613-1030.png", "model.png"})
        EXPECT_EQ(PngSize(ReadAll(directory / name)), (std::array<uint32_t, 2>{1200, 900})) << name;
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(directory))
        ++files;
    EXPECT_EQ(files, 3u);
}

// A picture that cannot be written is an error; the rows are printed all the same.
TEST_F(VarnTrackTest, PictureWriteFailureExitsWith1)
{
    const std::string path = Write("20050612-1030.CRD", FileText(kRecords));
    const std::string blocker = Write("blocker", "a file, not a directory");
    const std::string unwritable = (FDir / "missing" / "run.png").string();
    TRun run = Run({"--plot", unwritable, "--ini", FIni, path});
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(Split(run.Out, '\n').size(), 5u) << run.Out;
    EXPECT_EQ(run.Err.rfind("varn-track: " + unwritable + ": ", 0), 0u) << run.Err;
    EXPECT_FALSE(fs::exists(unwritable));

    run = Run({"--plot", blocker + "/pictures", "--ini", FIni, path});
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(run.Out, "");
    EXPECT_EQ(run.Err.rfind("varn-track: " + blocker + "/pictures: cannot create the directory", 0),
              0u)
        << run.Err;
}

}  // namespace
