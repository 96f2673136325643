// SPDX-License-Identifier: GPL-3.0-or-later
// varn-track end to end on measured offsets tables (--offsets): the model, the summary and
// --check-sun over tables written from make-sample's runs, the usage errors and a table's
// errors.
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/VarnTrackSupport.h"

namespace {

using namespace VarnTrackTesting;

constexpr TSettings kForty{{40, 0, 0}, 0};  // zone 0: a record's clock is UTC
constexpr const char* kOffsetsSunLine = "# source positions as the offsets tables give them";

// The time of a record `seconds` after a start "YYYYMMDD-HHMM" of zone 0, ISO 8601 with "Z".
std::string IsoTime(const std::string& start, double seconds)
{
    const int whole = int(std::lround(seconds));
    const int total =
        std::stoi(start.substr(9, 2)) * 3600 + std::stoi(start.substr(11, 2)) * 60 + whole;
    EXPECT_LT(total, 86400) << "the run must end on its day";
    char text[40];
    std::snprintf(text, sizeof text, "%s-%s-%sT%02d:%02d:%02dZ", start.substr(0, 4).c_str(),
                  start.substr(4, 2).c_str(), start.substr(6, 2).c_str(), total / 3600,
                  total / 60 % 60, total % 60);
    return text;
}

// The rows of a run's --residuals output: t, the antenna's and the Sun's places, d_el, d_xel.
struct TResidualRow {
    double Seconds, AntennaAz, AntennaEl, SunAz, SunEl, DEl, DXel;
};

std::vector<TResidualRow> ResidualRows(const std::string& out)
{
    std::vector<TResidualRow> rows;
    for (const std::string& line : Split(out, '\n')) {
        const std::vector<std::string> f = Split(line, ',');
        if (line.starts_with("#") || line.starts_with("t,") || f.size() != 7)
            continue;
        rows.push_back({std::stod(f[0]), std::stod(f[1]), std::stod(f[2]), std::stod(f[3]),
                        std::stod(f[4]), std::stod(f[5]), std::stod(f[6])});
    }
    return rows;
}

// The report's term rows: value and sigma by name.
std::map<std::string, std::pair<double, double>> TermValues(const std::string& out)
{
    std::map<std::string, std::pair<double, double>> terms;
    for (const std::string& line : Split(out, '\n')) {
        const std::vector<std::string> f = Split(line, ',');
        if (line.starts_with("#") || line.starts_with("term,") || f.size() < 3)
            continue;
        terms[f[0]] = {std::stod(f[1]), f[2].empty() ? 0 : std::stod(f[2])};
    }
    return terms;
}

class OffsetsTest : public VarnTrackTest {
protected:
    void SetUp() override
    {
        VarnTrackTest::SetUp();
        if (HasFatalFailure())  // no directory of its own to write into
            return;
        FForty = WriteIni("forty.INI", kForty);
    }

    // A run through a mount with `terms` at latitude 40, zone 0, following the precise Sun.
    std::string MakeRun(const std::string& terms, const std::string& start, int seconds,
                        const std::string& noise = "1")
    {
        EXPECT_TRUE(MakeSample({"--terms", terms, "--noise", noise, "--start", start, "--seconds",
                                std::to_string(seconds), "--lat", "40", "--long", "0", "--height",
                                "0", "--zone", "0", "--ephemeris", "precise"}))
            << start;
        return (FDir / (start + ".CRD")).string();
    }

    // The run's records with their offsets from the precise Sun, refracted as `air` says.
    std::vector<TResidualRow> Residuals(const std::string& file,
                                        const std::vector<std::string>& air = {"--refraction",
                                                                               "none"})
    {
        std::vector<std::string> args = {"--ini", FForty, "--ephemeris", "precise", "--residuals"};
        args.insert(args.end(), air.begin(), air.end());
        args.push_back(file);
        const TRun run = Run(args);
        EXPECT_EQ(run.Status, 0) << run.Err;
        return ResidualRows(run.Out);
    }

    // The offsets table of every `step`th record of a run as a station writes it: the time, the
    // antenna's place and its offsets from the Sun; `extra` adds columns after them.
    std::string WriteTable(const std::string& name, const std::string& start,
                           const std::vector<TResidualRow>& rows, std::size_t step,
                           const std::string& extraHeader = "", const std::string& extraFields = "")
    {
        std::string text = "# offsets on the Sun\ntime\taz\tel\td_el\td_xel" + extraHeader + "\n";
        for (std::size_t i = 0; i < rows.size(); i += step) {
            const TResidualRow& r = rows[i];
            text += IsoTime(start, r.Seconds) + "\t" + Shortest(r.AntennaAz) + "\t" +
                    Shortest(r.AntennaEl) + "\t" + Shortest(r.DEl) + "\t" + Shortest(r.DXel) +
                    extraFields + "\n";
        }
        return Write(name, text);
    }

    // Runs varn-track on offsets tables; the first output line must name the tables' Sun.
    TRun RunOffsets(std::vector<std::string> args)
    {
        args.insert(args.begin(), {"--ini", FForty, "--offsets"});
        TRun run = Run(args);
        if (run.Out.starts_with(kOffsetsSunLine)) {
            run.SunLine = kOffsetsSunLine;
            run.Out.erase(0, run.Out.find('\n') + 1);
        }
        return run;
    }

    std::string FForty;
};

// Offsets written from runs through a mount with the seven terms come back as the terms, for
// any number of threads.
TEST_F(OffsetsTest, ModelOfTablesRecoversTheTermsOfTheRuns)
{
    const std::map<std::string, double> truth = {{"IA", 30},  {"IE", -20}, {"CA", 15}, {"NPAE", 10},
                                                 {"AN", -12}, {"AW", 8},   {"TF", 25}};
    std::vector<std::string> tables;
    for (const std::string start :
         {"20240621-0600", "20240621-1100", "20240621-1500", "20241221-1000"}) {
        const std::string run =
            MakeRun("IA=30,IE=-20,CA=15,NPAE=10,AN=-12,AW=8,TF=25", start, 7200);
        tables.push_back(WriteTable(start + ".tsv", start, Residuals(run), 4));
    }
    std::vector<std::string> args = {"--model", "all", "--clip", "0", "-j", "1"};
    args.insert(args.end(), tables.begin(), tables.end());
    const TRun one = RunOffsets(args);
    EXPECT_EQ(one.Status, 0);
    EXPECT_EQ(one.Err, "");  // no Sun is computed: no word on the theory or refraction
    EXPECT_EQ(one.SunLine, kOffsetsSunLine);
    const auto terms = TermValues(one.Out);
    ASSERT_EQ(terms.size(), truth.size()) << one.Out;
    for (const auto& [term, value] : truth) {
        const auto [fitted, sigma] = terms.at(term);
        EXPECT_GT(sigma, 0) << term;
        EXPECT_LT(sigma, 0.5) << term;
        EXPECT_LE(std::fabs(fitted - value), 3 * sigma + 0.02) << term << " " << fitted;
    }
    EXPECT_NE(one.Out.find("# records 7200, used 7200, rejected 0, left out 0"), std::string::npos)
        << one.Out;
    args[5] = "3";
    const TRun three = RunOffsets(args);
    EXPECT_EQ(three.Out, one.Out);
    EXPECT_EQ(three.Status, 0);
}

// The summary of a table of every record of a run, its source the precise Sun, is the run's
// own summary against that Sun.
TEST_F(OffsetsTest, SummaryOfATableIsThatOfItsRun)
{
    const std::string start = "20240621-0900";
    const std::string run = MakeRun("IA=300,IE=-200,TF=60", start, 600);
    const std::string table = WriteTable("run.tsv", start, Residuals(run), 1);
    const TRun fromRun = Run({"--ini", FForty, "--ephemeris", "precise", "--summary", run});
    const TRun fromTable = RunOffsets({"--summary", table});
    EXPECT_EQ(fromTable.Status, 0) << fromTable.Err;
    EXPECT_EQ(fromTable.Err, "");
    EXPECT_EQ(fromTable.SunLine, kOffsetsSunLine);
    const std::vector<std::string> a = Split(Split(fromRun.Out, '\n').at(1), ',');
    const std::vector<std::string> b = Split(Split(fromTable.Out, '\n').at(1), ',');
    EXPECT_EQ(Split(fromTable.Out, '\n').at(0) + "\n", kSummaryHeader);
    ASSERT_EQ(a.size(), 8u);
    ASSERT_EQ(b.size(), 8u);
    EXPECT_EQ(b[0], table);
    EXPECT_EQ(b[1], "600");
    EXPECT_EQ(b[2], a[2]);  // the first row's time is the run's start
    for (std::size_t i = 3; i < 8; ++i)
        EXPECT_NEAR(std::stod(b[i]), std::stod(a[i]), 1e-9) << i;
    EXPECT_GT(std::fabs(std::stod(b[3])), 0.04);  // IE and TF are in it
}

// --check-sun tells the Sun's column from the antenna's, and takes each row's own air.
TEST_F(OffsetsTest, CheckSunTellsTheSunFromTheAntenna)
{
    const std::string start = "20240621-1000";
    const std::string run = MakeRun("IA=200,IE=-150", start, 1200, "0");
    const std::vector<std::string> air = {"--refraction",  "radio", "--pressure", "950",
                                          "--temperature", "25",    "--humidity", "30"};
    const std::vector<TResidualRow> rows = Residuals(run, air);
    ASSERT_EQ(rows.size(), 1200u);
    double squares = 0;
    for (std::size_t i = 0; i < rows.size(); i += 10)
        squares += rows[i].DEl * rows[i].DEl + rows[i].DXel * rows[i].DXel;
    const double offsetRms = std::sqrt(squares / 120);

    // The rows' own air, the humidity as a fraction: it replaces the default air.
    const std::string table = WriteTable("air.tsv", start, rows, 10,
                                         "\tpressure\ttemperature\thumidity", "\t950\t25\t0.3");
    const auto line = [](const std::string& path) { return path + ": Sun check: rms "; };
    const TRun sun = RunOffsets({"--check-sun", "--refraction", "radio", table});
    EXPECT_EQ(sun.Status, 0) << sun.Err;
    EXPECT_EQ(sun.SunLine, "# ephemeris precise, refraction radio standard hPa 10 C 50 %");
    EXPECT_EQ(sun.Err, table + ": the humidity column holds fractions (every value at most 1), "
                               "read as 0 to 1\n");
    ASSERT_EQ(sun.Out.rfind(line(table), 0), 0u) << sun.Out;
    double rms = 0, largest = 0;
    int count = 0;
    ASSERT_EQ(std::sscanf(sun.Out.c_str() + line(table).size(), "%lf, largest %lf arcsec, %d rows",
                          &rms, &largest, &count),
              3)
        << sun.Out;
    EXPECT_LT(largest, 0.005);
    EXPECT_EQ(count, 120);

    // The same rows under the options' air alone are off by the difference in refraction.
    const std::string plain = WriteTable("plain.tsv", start, rows, 10);
    const TRun defaultAir = RunOffsets({"--check-sun", "--refraction", "radio", plain});
    ASSERT_EQ(std::sscanf(defaultAir.Out.c_str() + line(plain).size(),
                          "%lf, largest %lf arcsec, %d rows", &rms, &largest, &count),
              3)
        << defaultAir.Out;
    EXPECT_GT(rms, 1.0);

    // The antenna's column taken as the source's: the offsets' own size.
    const TRun antenna =
        RunOffsets({"--check-sun", "--position", "source", "--refraction", "radio", "--pressure",
                    "950", "--temperature", "25", "--humidity", "30", plain});
    EXPECT_EQ(antenna.Status, 0);
    ASSERT_EQ(std::sscanf(antenna.Out.c_str() + line(plain).size(),
                          "%lf, largest %lf arcsec, %d rows", &rms, &largest, &count),
              3)
        << antenna.Out;
    EXPECT_NEAR(rms, offsetRms, 0.01 * offsetRms);
    EXPECT_GT(rms, 200);
}

// The offsets tables' options and the outputs a table can go to.
TEST_F(OffsetsTest, UsageErrorsNameTheOption)
{
    const std::string table =
        Write("t.tsv", "time,az,el,d_el,d_xel\n2024-06-21 10:00,180,60,1,2\n");
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--columns", "time=ts", table}, "option '--columns' needs '--offsets'"},
        {{"--check-sun", table}, "option '--check-sun' needs '--offsets'"},
        {{"--position", "source", "--summary", table}, "option '--position' needs '--offsets'"},
        {{"--offsets", table},
         "option '--offsets' needs '--summary', '--model' or '--check-sun': an offsets table has "
         "no rows of tracks to print"},
        {{"--offsets", "--residuals", table}, "option '--offsets' needs '--summary'"},
        {{"--offsets", "--check-sun", "--model", "all", table},
         "options '--check-sun' and '--model' cannot be used together"},
        {{"--offsets", "--check-sun", "--summary", table},
         "options '--check-sun' and '--summary' cannot be used together"},
        {{"--offsets", "--check-sun", "--ephemeris", "theory", table},
         "option '--check-sun' compares with the precise Sun"},
        {{"--offsets", "--summary", "--columns", "tim=ts", table}, "option '--columns' takes"},
        {{"--offsets", "--summary", "--offset-unit", "mas", table},
         "option '--offset-unit' takes arcsec, arcmin or deg, not 'mas'"},
        {{"--offsets", "--summary", "--position", "sky", table},
         "option '--position' takes antenna or source, not 'sky'"},
    };
    for (const auto& [args, error] : cases) {
        const TRun run = Run(args);
        EXPECT_EQ(run.Status, 2) << args.front();
        EXPECT_EQ(run.Err.rfind("varn-track: " + error, 0), 0u) << run.Err;
        EXPECT_EQ(run.Out, "");
    }
}

// A table with a bad row is told by its file, line and field, and left out of the model; the
// other tables go on.
TEST_F(OffsetsTest, BadRowNamesTheLineAndLeavesTheTableOut)
{
    std::string good = "time;azimuth;elevation;d_az;d_el\n";
    for (int minute = 0; minute < 40; ++minute)
        good += "2024-06-21 10:" + std::string(minute < 10 ? "0" : "") + std::to_string(minute) +
                ":00;" + Shortest(150 + minute) + ";" + Shortest(55 + minute * 0.1) + ";" +
                Shortest(0.5 + 0.001 * minute) + ";" + Shortest(-0.25) + "\n";
    const std::string goodTable = Write("good.csv", good);
    const std::string badTable =
        Write("bad.csv", "time;azimuth;elevation;d_az;d_el\n# a comment\n"
                         "2024-06-21 10:00:00;150;55;0.5;-0.25\n2025-13-03;151;55;0.5;-0.25\n");
    const std::vector<std::string> mapping = {"--columns", "az=azimuth,el=elevation",
                                              "--offset-unit", "arcmin"};
    std::vector<std::string> model = {"--model", "IA,IE"};
    model.insert(model.end(), mapping.begin(), mapping.end());
    model.insert(model.end(), {badTable, goodTable});
    const TRun run = RunOffsets(model);
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(run.Err, badTable + ":4: time: '2025-13-03' is not a date\n" + badTable +
                           ": left out of the model\n");
    const auto terms = TermValues(run.Out);
    // Offsets of 0.5' and -0.25' in arcminutes, d_az raw: IA near 30" / cos E, IE -15".
    ASSERT_EQ(terms.count("IE"), 1u) << run.Out;
    EXPECT_NEAR(terms.at("IE").first, -15, 0.01);
    // The bad table's row before the faulty line never reached the fit.
    EXPECT_NE(run.Out.find("# records 40, used 40, rejected 0, left out 0"), std::string::npos)
        << run.Out;

    std::vector<std::string> summary = {"--summary"};
    summary.insert(summary.end(), mapping.begin(), mapping.end());
    summary.insert(summary.end(), {badTable, goodTable, Missing("none.tsv")});
    const TRun rows = RunOffsets(summary);
    EXPECT_EQ(rows.Status, 1);
    // Only the table read to its end has a row.
    const std::vector<std::string> lines = Split(rows.Out, '\n');
    ASSERT_EQ(lines.size(), 2u) << rows.Out;
    EXPECT_EQ(lines[1].rfind(goodTable + ",40,2024-06-21 10:00,", 0), 0u) << lines[1];
    EXPECT_EQ(rows.Err, badTable + ":4: time: '2025-13-03' is not a date\n" + Missing("none.tsv") +
                            ": does not exist\n");
}

// A row's weight weighs its two equations, relative to the table's other rows: rows of
// weight 1e-6 hardly count, and weights all alike are no weights.
TEST_F(OffsetsTest, RowWeightsWeighTheRowsWithinTheirTable)
{
    // Half the rows say IE = 10, half IE = 30, at elevations that leave IE alone.
    const auto table = [&](const std::string& name, const std::string& weightA,
                           const std::string& weightB) {
        std::string text = "time az el d_el d_xel";
        text += weightA.empty() ? "\n" : " weight\n";
        for (int i = 0; i < 40; ++i) {
            const bool a = i % 2 == 0;
            text += "2024-06-21T10:" + std::string(i < 10 ? "0" : "") + std::to_string(i) +
                    ":00Z " + Shortest(100 + 3 * i) + " " + Shortest(20 + i) + " " +
                    (a ? "10" : "30") + " 0" +
                    (weightA.empty() ? "" : " " + (a ? weightA : weightB)) + "\n";
        }
        return Write(name, text);
    };
    const auto ie = [&](const std::string& path) {
        const TRun run = RunOffsets({"--model", "IE", "--clip", "0", path});
        EXPECT_EQ(run.Status, 0) << run.Err;
        EXPECT_EQ(run.Err, "") << path;
        return TermValues(run.Out).at("IE").first;
    };
    EXPECT_NEAR(ie(table("plain.txt", "", "")), 20, 1e-4);
    EXPECT_NEAR(ie(table("a.txt", "1", "1e-6")), 10, 1e-3);
    EXPECT_NEAR(ie(table("b.txt", "0.001", "1")), 30, 1e-1);
    EXPECT_NEAR(ie(table("threefold.txt", "3", "1")), 15, 1e-4);  // (3 x 10 + 30) / 4

    const TRun plain = RunOffsets({"--model", "IE", table("plain2.txt", "", "")});
    const TRun alike = RunOffsets({"--model", "IE", table("alike.txt", "5", "5")});
    EXPECT_EQ(alike.Out, plain.Out);
}

// --rejected and --plot take a table's rows as records: the time since its first row, and a
// picture of each table besides the model's.
TEST_F(OffsetsTest, RejectedRowsAndPicturesOfATable)
{
    std::string text = "time,az,el,d_el,d_xel\n";
    for (int i = 0; i < 60; ++i) {
        const double outlier = i == 10 ? 60 : 0;
        text += "2024-06-21T10:" + std::string(i < 10 ? "0" : "") + std::to_string(i) +
                ":00.000+00:00," + Shortest(150 + 0.5 * i) + "," + Shortest(40 + 0.3 * i) + "," +
                Shortest(-20 + ((i * 7) % 5 - 2) * 0.5 + outlier) + "," +
                Shortest(10 + ((i * 3) % 5 - 2) * 0.5) + "\n";
    }
    const std::string table = Write("maps.csv", text);
    const fs::path pictures = FDir / "pictures";
    const std::string rejected = Missing("rejected.csv");
    const TRun run = RunOffsets({"--model", "IA,IE", "--clip", "3", "--rejected", rejected,
                                 "--plot", pictures.string(), table});
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(run.Err, "");
    EXPECT_NE(run.Out.find("# records 60, used 59, rejected 1, left out 0"), std::string::npos)
        << run.Out;
    const std::vector<std::string> lines = Split(ReadAll(rejected), '\n');
    ASSERT_EQ(lines.size(), 3u) << ReadAll(rejected);
    EXPECT_EQ(lines[0], kOffsetsSunLine);
    EXPECT_EQ(lines[1], "file,t,d_el,d_xel,axis");
    EXPECT_EQ(lines[2].rfind(table + ",600,", 0), 0u) << lines[2];
    EXPECT_TRUE(lines[2].ends_with(",el")) << lines[2];
    for (const char* name : {"maps.png", "model.png"})
        EXPECT_EQ(ReadAll(pictures / name).substr(0, 4), "\x89PNG") << name;
}

}  // namespace
