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
    // The model file's comment lines (the station and the records' span) stand before it.
    std::size_t header = 0;
    while (header + 1 < lines.size() && lines[header].starts_with("# "))
        ++header;
    EXPECT_EQ(lines[header], "term,value_arcsec,sigma_arcsec,note");
    for (std::size_t i = header + 1; i < lines.size(); ++i) {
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

constexpr TSettings kForty{{40, 0, 0}, 0};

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
    EXPECT_EQ(lines[0], "# station lat 40, lon 0, height 0 m; records 2024-06-21T11:30:00Z to "
                        "2024-06-21T11:39:59Z");
    EXPECT_EQ(lines[2].substr(0, 3), "IA,");  // the canonical order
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

// A picture's path that holds something other than a regular file, after symbolic links, is
// an error naming it, and it stays as it was: no FIFO, directory or device becomes a picture.
TEST_F(VarnTrackTest, PlotRefusesAPathThatIsNoRegularFile)
{
    const std::string path = Write("20050612-1030.CRD", FileText(kRecords));
    const std::string fifo = Missing("fifo.png");
    SpecialFiles::MakeFifo(fifo);
    const std::string directory = Missing("directory.svg");
    fs::create_directory(directory);
    const std::string link = Missing("link.pdf");
    fs::create_symlink(fifo, link);
    const fs::path pictures = FDir / "pictures";
    fs::create_directory(pictures);
    SpecialFiles::MakeFifo((pictures / "20050612-1030.png").string());
    struct TCase {
        std::string Plot, Refused;  // the --plot argument, the path named
    };
    const auto entries = [this] {  // the test's files, the runs' own outputs apart
        std::size_t count = 0;
        for (const auto& entry : fs::recursive_directory_iterator(FDir))
            count += entry.path().parent_path() != FDir / "run";
        return count;
    };
    for (const TCase& c :
         std::vector<TCase>{{fifo, fifo},
                            {directory, directory},
                            {link, link},
                            {pictures.string(), (pictures / "20050612-1030.png").string()}}) {
        const std::size_t before = entries();
        const TRun run = Run({"--plot", c.Plot, "--ini", FIni, path});
        EXPECT_EQ(run.Status, 1) << c.Plot;
        EXPECT_EQ(run.Err, "varn-track: " + c.Refused + ": not a regular file\n") << c.Plot;
        EXPECT_EQ(Split(run.Out, '\n').size(), 5u) << run.Out;  // the rows all the same
        EXPECT_EQ(entries(), before) << c.Plot << ": a file was left or removed";
    }
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_TRUE(fs::is_directory(directory));
    EXPECT_TRUE(fs::is_fifo(pictures / "20050612-1030.png"));
}

// Through a symbolic link the picture replaces the link's target, and the link stays; a file
// with a second hard link is replaced by a new file, as any atomic save replaces it, and the
// other name keeps the old bytes.
TEST_F(VarnTrackTest, PlotThroughALinkReplacesItsTarget)
{
    const std::string path = Write("20050612-1030.CRD", FileText(kRecords));
    const std::string target = Write("target.png", "old");
    const std::string link = Missing("link.png");
    fs::create_symlink(target, link);
    TRun run = Run({"--plot", link, "--ini", FIni, path});
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(PngSize(ReadAll(target)), (std::array<uint32_t, 2>{1200, 900}));

    const std::string second = Missing("second.png");
    fs::create_hard_link(target, second);
    Write("target.png", "old");
    run = Run({"--plot", target, "--ini", FIni, path});
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(PngSize(ReadAll(target)), (std::array<uint32_t, 2>{1200, 900}));
    EXPECT_EQ(ReadAll(second), "old");
}

// The picture of a file whose reading stopped part-way says so in its title.
TEST_F(VarnTrackTest, PictureOfAFileThatStoppedSaysWhy)
{
    const std::string path = Write("20050612-1030.CRD", FileText(kRecords) + "0,1 0 0 0\r\n");
    const std::string picture = Missing("run.svg");
    TRun run = Run({"--plot", picture, "--ini", FIni, path});
    EXPECT_EQ(run.Status, 1);
    EXPECT_NE(run.Err.find(path + ": Invalid numeric input.\n"), std::string::npos) << run.Err;
    EXPECT_NE(ReadAll(picture).find("(read stopped: Invalid numeric input)"), std::string::npos);

    Write("20050612-1030.CRD", FileText(kRecords));
    run = Run({"--plot", picture, "--ini", FIni, path});
    EXPECT_EQ(run.Status, 0);
    EXPECT_EQ(ReadAll(picture).find("read stopped"), std::string::npos);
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

namespace {

using namespace VarnTrackTesting;

// The counts of the report's closing line.
struct TCounts {
    long Records = -1, Used = -1, Rejected = -1, LeftOut = -1, Effective = -1;
};

TCounts Counts(const std::string& out)
{
    TCounts counts;
    const std::size_t at = out.find("# records ");
    if (at != std::string::npos)
        std::sscanf(
            out.c_str() + at, "# records %ld, used %ld, rejected %ld, left out %ld, effective %ld;",
            &counts.Records, &counts.Used, &counts.Rejected, &counts.LeftOut, &counts.Effective);
    return counts;
}

// Runs of a mount with known terms at 40 N (make-sample, the precise Sun, 1" of noise).
class ModelRulesTest : public VarnTrackTest {
protected:
    std::vector<std::string> MakeRuns(const std::string& terms,
                                      const std::vector<std::string>& starts,
                                      const std::vector<std::string>& more = {})
    {
        std::vector<std::string> paths;
        for (const std::string& start : starts) {
            std::vector<std::string> args = {
                "--terms", terms, "--noise",  "1", "--start", start, "--lat",       "40",
                "--long",  "0",   "--height", "0", "--zone",  "0",   "--ephemeris", "precise"};
            args.insert(args.end(), more.begin(), more.end());
            EXPECT_TRUE(MakeSample(args)) << start;
            paths.push_back((FDir / (start + ".CRD")).string());
        }
        return paths;
    }
    TRun RunModel(std::vector<std::string> args, const std::vector<std::string>& files)
    {
        args.insert(args.end(), {"--refraction", "none", "--ini", WriteIni("forty.INI", kForty)});
        args.insert(args.end(), files.begin(), files.end());
        return Run(args);
    }
    const std::vector<std::string> kWideSky = {"20240621-0600", "20240621-1100", "20240621-1500",
                                               "20241221-1000"};
};

// --model auto keeps exactly the terms planted, leaving out NPAE, planted at 0.
TEST_F(ModelRulesTest, AutoKeepsThePlantedTerms)
{
    const std::vector<std::string> files =
        MakeRuns("IA=30,IE=-20,CA=15,AN=-12,AW=8,TF=25", kWideSky);
    const TRun run = RunModel({"--model", "auto"}, files);
    EXPECT_EQ(run.Status, 0);
    EXPECT_EQ(run.Err, "");
    const std::map<std::string, TTermRow> rows = TermRows(run.Out);
    ASSERT_EQ(rows.size(), 7u) << run.Out;
    EXPECT_EQ(rows.at("NPAE").Line, "NPAE,0,,not significant");
    for (const auto& [term, value] : std::map<std::string, double>{
             {"IA", 30}, {"IE", -20}, {"CA", 15}, {"AN", -12}, {"AW", 8}, {"TF", 25}})
        EXPECT_LE(std::fabs(rows.at(term).Value - value), 3 * rows.at(term).Sigma + 0.02)
            << rows.at(term).Line;
}

// --fix holds terms at the values given and fits the rest; the rows say "fixed".
TEST_F(ModelRulesTest, FixedTermsHoldTheirValues)
{
    const std::vector<std::string> files =
        MakeRuns("IA=30,IE=-20,CA=15,NPAE=10,AN=-12,AW=8,TF=25", {"20240621-0900"});
    const TRun run = RunModel({"--model", "all", "--fix", "NPAE=10,TF=25"}, files);
    EXPECT_EQ(run.Status, 0);
    const std::map<std::string, TTermRow> rows = TermRows(run.Out);
    ASSERT_EQ(rows.size(), 7u) << run.Out;
    EXPECT_EQ(rows.at("NPAE").Line, "NPAE,10.0000,,fixed");
    EXPECT_EQ(rows.at("TF").Line, "TF,25.0000,,fixed");
    for (const auto& [term, value] :
         std::map<std::string, double>{{"IA", 30}, {"IE", -20}, {"CA", 15}, {"AN", -12}, {"AW", 8}})
        EXPECT_LE(std::fabs(rows.at(term).Value - value), 3 * rows.at(term).Sigma + 0.02)
            << rows.at(term).Line;
}

// Noise correlated from one second to the next (r = 0.9): the effective number of records is
// about n (1 - r) / (1 + r), a nineteenth.
TEST_F(ModelRulesTest, CorrelatedNoiseCountsFewerEffectiveRecords)
{
    const std::vector<std::string> files =
        MakeRuns("IA=30,IE=-20", {"20240621-0900"}, {"--noise-correlation", "0.9"});
    const TRun run = RunModel({"--model", "IA,IE,CA"}, files);
    EXPECT_EQ(run.Status, 0);
    const TCounts counts = Counts(run.Out);
    EXPECT_EQ(counts.Used + counts.Rejected, 7200) << run.Out;
    EXPECT_GT(counts.Effective, 7200 / 25) << run.Out;
    EXPECT_LT(counts.Effective, 7200 / 15) << run.Out;
}

// Records thrown off the Sun are rejected and written to --rejected with their residuals
// after the fit; records of a Sun outside --min-el and --max-el are left out and counted.
TEST_F(ModelRulesTest, RejectedRecordsAndElevationLimits)
{
    const std::vector<std::string> files = MakeRuns("IA=30,IE=-20", {"20240621-0600"});
    // Records 100, 200 and 300 lifted by 0.1 degrees (360").
    std::vector<std::string> lines = Split(ReadAll(files[0]), '\n');
    for (std::size_t line : {100u, 200u, 300u}) {
        std::vector<std::string> fields = Split(lines[line], ' ');
        ASSERT_EQ(fields.size(), 4u);
        double el = std::stod(fields[3]);
        el += 0.1 * kDegToRad;
        char text[64];
        std::snprintf(text, sizeof text, "%.9f\r", el);
        fields[3] = text;
        lines[line] = fields[0] + " " + fields[1] + " " + fields[2] + " " + fields[3];
    }
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    Write("20240621-0600.CRD", text);
    const std::string rejected = (FDir / "rejected.csv").string();
    // K = 6: Gaussian noise has records beyond 4 sigma.
    TRun run = RunModel({"--model", "IA,IE", "--clip", "6", "--rejected", rejected}, files);
    EXPECT_EQ(run.Status, 0);
    EXPECT_EQ(Counts(run.Out).Rejected, 3) << run.Out;
    const std::vector<std::string> written = Split(ReadAll(rejected), '\n');
    ASSERT_EQ(written.size(), 5u) << ReadAll(rejected);
    EXPECT_EQ(written[0], kPreciseSunLine);
    EXPECT_EQ(written[1], "file,t,d_el,d_xel,axis");
    for (std::size_t i = 0; i < 3; ++i) {
        const std::vector<std::string> fields = Split(written[i + 2], ',');
        ASSERT_EQ(fields.size(), 5u) << written[i + 2];
        EXPECT_EQ(fields[0], files[0]);
        EXPECT_EQ(fields[1], std::to_string(100 * (i + 1)));
        EXPECT_NEAR(std::stod(fields[2]), 360, 5) << written[i + 2];
        EXPECT_NEAR(std::stod(fields[3]), 0, 5) << written[i + 2];
        EXPECT_EQ(fields[4], "el");
    }
    // A file name with a quote and a comma is one CSV field, its quotes doubled.
    const fs::path odd = FDir / "run \"1\",a";
    fs::create_directory(odd);
    const std::string oddFile = (odd / "20240621-0600.CRD").string();
    std::ofstream(oddFile, std::ios::binary) << text;
    run = RunModel({"--model", "IA,IE", "--clip", "6", "--rejected", rejected}, {oddFile});
    EXPECT_EQ(run.Status, 0) << run.Err;
    const std::vector<std::string> quoted = Split(ReadAll(rejected), '\n');
    ASSERT_EQ(quoted.size(), 5u) << ReadAll(rejected);
    const std::string field = "\"" + (FDir / "run \"\"1\"\",a").string() + "/20240621-0600.CRD\",";
    EXPECT_EQ(quoted[2].substr(0, field.size()), field) << quoted[2];
    // The Sun climbs from about 14 to 38 degrees in these two hours.
    run = RunModel({"--model", "IA,IE", "--min-el", "20", "--max-el", "30"}, files);
    EXPECT_EQ(run.Status, 0);
    const TCounts counts = Counts(run.Out);
    EXPECT_EQ(counts.Records, 7200);
    EXPECT_GT(counts.LeftOut, 2000) << run.Out;
    EXPECT_LT(counts.LeftOut, 6000) << run.Out;
    EXPECT_EQ(counts.Used + counts.Rejected + counts.LeftOut, 7200);
}

// A file that fails part-way is left out of the model as a whole, and stderr says so after
// its error; the model of the other files is the same as without it.
TEST_F(ModelRulesTest, FailingFileIsLeftOut)
{
    const std::vector<std::string> files =
        MakeRuns("IA=30,IE=-20", {"20240621-0600", "20240621-1200"});
    std::string broken = ReadAll(files[1]);
    broken.insert(broken.find("\r\n", broken.size() / 2) + 2, "3601 0.5 x 0.7\r\n");
    Write("20240621-1200.CRD", broken);
    const TRun without = RunModel({"--model", "IA,IE"}, {files[0]});
    const TRun run = RunModel({"--model", "IA,IE"}, files);
    EXPECT_EQ(run.Status, 1);
    const std::string leftOut = files[1] + ": left out of the model\n";
    ASSERT_GE(run.Err.size(), leftOut.size());
    EXPECT_EQ(run.Err.substr(run.Err.size() - leftOut.size()), leftOut) << run.Err;
    EXPECT_EQ(run.Err.rfind(files[1] + ": ", 0), 0u) << run.Err;  // its error first
    const TCounts counts = Counts(run.Out);
    EXPECT_EQ(counts.LeftOut, counts.Records - 7200) << run.Out;
    EXPECT_EQ(TermRows(run.Out).at("IA").Line, TermRows(without.Out).at("IA").Line);
}

// The harmonic terms, in the table's order.
const std::vector<std::string> kHarmonics = {"HASA",  "HACA",  "HESA",  "HECA",  "HESE",  "HECE",
                                             "HASA2", "HACA2", "HESA2", "HECA2", "HESE2", "HECE2",
                                             "HASA3", "HACA3", "HESA3", "HECA3", "HESE3", "HECE3"};

// Days at the equinox and the solstices: 8 hours around noon each (--seconds 28800).
const std::vector<std::string> kThreeDays = {"20240320-0800", "20240621-0800", "20241221-0800"};

// The rows of `out` hold exactly the terms of `truth` and `absent`: each of `truth` fitted
// within 3 sigma (and 0.02") of its value, each of `absent` left out as not significant.
void ExpectTerms(const std::string& out, const std::map<std::string, double>& truth,
                 const std::vector<std::string>& absent = {})
{
    const std::map<std::string, TTermRow> rows = TermRows(out);
    ASSERT_EQ(rows.size(), truth.size() + absent.size()) << out;
    for (const auto& [term, value] : truth) {
        ASSERT_EQ(rows.count(term), 1u) << term << "\n" << out;
        const TTermRow& row = rows.at(term);
        EXPECT_GT(row.Sigma, 0) << row.Line;
        EXPECT_LE(std::fabs(row.Value - value), 3 * row.Sigma + 0.02) << row.Line;
    }
    for (const std::string& term : absent) {
        ASSERT_EQ(rows.count(term), 1u) << term << "\n" << out;
        EXPECT_EQ(rows.at(term).Line, term + ",0,,not significant");
    }
}

// Each harmonic alone at 20" on three days of make-sample's runs, fitted with the seven:
// it comes back, and the seven stay at 0. HECE is TF's pattern: it is fitted in TF's place.
TEST_F(ModelRulesTest, EachHarmonicComesBackFromRunsOfSeveralDays)
{
    for (const std::string& harmonic : kHarmonics) {
        SCOPED_TRACE(harmonic);
        const std::vector<std::string> files =
            MakeRuns(harmonic + "=20", kThreeDays, {"--seconds", "28800"});
        std::map<std::string, double> truth = {{"IA", 0}, {"IE", 0}, {"CA", 0},     {"NPAE", 0},
                                               {"AN", 0}, {"AW", 0}, {harmonic, 20}};
        std::string model = "all," + harmonic;
        if (harmonic == "HECE") {
            truth.erase("TF");
            model = "IA,IE,CA,NPAE,AN,AW,HECE";
        } else {
            truth["TF"] = 0;
        }
        const TRun run = RunModel({"--model", model}, files);
        EXPECT_EQ(run.Status, 0) << run.Err;
        ExpectTerms(run.Out, truth);
    }
}

// The seven and three harmonics on three days of make-sample's runs: fitted by name, all come
// back; chosen by auto among them and two harmonics planted at 0 (12 terms: every subset),
// and among all eighteen harmonics (25: by steps), the planted are kept and the rest left out.
TEST_F(ModelRulesTest, HarmonicsBesideTheSevenComeBackAndAutoChoosesThem)
{
    const std::map<std::string, double> truth = {
        {"IA", 30}, {"IE", -20}, {"CA", 15},   {"NPAE", 10},   {"AN", -12},
        {"AW", 8},  {"TF", 25},  {"HASA", 20}, {"HECA2", -15}, {"HESE", 12}};
    std::string faults;
    for (const auto& [term, value] : truth)
        faults += (faults.empty() ? "" : ",") + term + "=" + std::to_string(value);
    const std::vector<std::string> files = MakeRuns(faults, kThreeDays, {"--seconds", "28800"});

    const TRun named = RunModel({"--model", "all,HECA2,HASA,HESE"}, files);
    EXPECT_EQ(named.Status, 0) << named.Err;
    ExpectTerms(named.Out, truth);

    const TRun twelve = RunModel({"--model", "auto,HASA,HESE,HECA2,HACA3,HESA"}, files);
    EXPECT_EQ(twelve.Status, 0) << twelve.Err;
    ExpectTerms(twelve.Out, truth, {"HESA", "HACA3"});

    std::string every = "auto";
    std::vector<std::string> absent;
    for (const std::string& harmonic : kHarmonics) {
        every += "," + harmonic;
        if (!truth.contains(harmonic))
            absent.push_back(harmonic);
    }
    const TRun all = RunModel({"--model", every}, files);
    EXPECT_EQ(all.Status, 0) << all.Err;
    ExpectTerms(all.Out, truth, absent);
}

// The first comment line of every output names the Sun and the air; --model says when no
// refraction was asked for.
TEST_F(ModelRulesTest, EveryOutputNamesTheSunAndTheAir)
{
    const std::vector<std::string> files = MakeRuns("IA=30", {"20240621-0900"});
    const std::string ini = WriteIni("forty.INI", kForty);
    struct TCase {
        std::vector<std::string> Args;
        const char* SunLine;
        const char* Err;
    };
    const std::string noRefraction =
        "varn-track: no refraction is applied to the Sun; a radio antenna points at the refracted "
        "Sun and should give '--refraction radio'\n";
    const TCase cases[] = {
        {{}, kTheorySunLine, ""},
        {{"--summary"}, kTheorySunLine, ""},
        {{"--residuals"}, kPreciseSunLine, ""},
        {{"--model", "IA"}, kPreciseSunLine, noRefraction.c_str()},
        {{"--model", "IA", "--refraction", "radio", "--pressure", "1000"},
         "# ephemeris precise, refraction radio 1000 hPa 10 C 50 %",
         ""},
        {{"--refraction", "optical", "--temperature", "-5.5"},
         "# ephemeris theory, refraction optical standard hPa -5.5 C 50 % 0.55 um",
         ""},
    };
    for (const TCase& c : cases) {
        std::vector<std::string> args = c.Args;
        args.insert(args.end(), {"--ini", ini, files[0]});
        const TRun run = Run(args);
        EXPECT_EQ(run.Status, 0) << args[0];
        EXPECT_EQ(run.SunLine, c.SunLine) << args[0];
        EXPECT_EQ(run.Err, c.Err) << args[0];
    }
}

}  // namespace
