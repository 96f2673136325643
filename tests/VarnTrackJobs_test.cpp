// SPDX-License-Identifier: GPL-3.0-or-later
// varn-track end to end: -j: files side by side and a large file in chunks.
#include "SunReferenceTable.h"
#include "ephemeris/SunPos.h"
#include "platform/DateTime.h"
#include "platform/TextFile.h"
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

// -j: files side by side and a large file in chunks

// Records enough for several of varn-track's chunks of 4 x 1024 records and a part of one.
std::vector<TRecord> LongRun(std::size_t count)
{
    std::vector<TRecord> records;
    for (std::size_t i = 0; i < count; ++i)
        records.push_back({0.5 * double(i), 2.0 + 1e-4 * double(i % 977), 0.6 + 1e-5 * double(i)});
    return records;
}

// The rows that the window program's own loader reads from `path`: the Sun in the same blocks.
std::string LoaderRows(const std::string& path, const TSettings& station, TDateTime start)
{
    std::string rows;
    try {
        CoordFile::ReadTrack(path, station.Station, start, station.Zone,
                             [&](const CoordFile::TTrackPoint& p) {
                                 rows += Shortest(p.Seconds) + "," + Shortest(p.AntennaAz) + "," +
                                         Shortest(p.AntennaEl) + "," + Shortest(p.SunAz) + "," +
                                         Shortest(p.SunEl) + "\n";
                             });
    } catch (const std::exception&) {
    }
    return rows;
}

class JobsTest : public VarnTrackTest {
protected:
    // The same output for every number of threads, streams apart and together; returns it.
    TRun SameForAnyJobs(const std::vector<std::string>& args)
    {
        std::vector<std::string> single = args;
        single.insert(single.begin(), {"-j", "1"});
        const TRun one = Run(single);
        const TRun together = Run(single, {}, {}, true);
        for (const char* jobs : {"2", "3", "8", "15"}) {
            std::vector<std::string> many = args;
            many.insert(many.begin(), {"--jobs", jobs});
            const TRun run = Run(many);
            EXPECT_EQ(run.Out, one.Out) << "-j " << jobs;
            EXPECT_EQ(run.Err, one.Err) << "-j " << jobs;
            EXPECT_EQ(run.Status, one.Status) << "-j " << jobs;
            EXPECT_EQ(Run(many, {}, {}, true).Out, together.Out) << "-j " << jobs;
        }
        const TRun byDefault = Run(args);
        EXPECT_EQ(byDefault.Out, one.Out);
        EXPECT_EQ(byDefault.Err, one.Err);
        return one;
    }
};

// A large file that fails: the rows before the failing record, then the messages, as the
// window program's loader hands them over.
struct TFailingCase {
    const char* What;
    std::size_t At;      // the failing record
    const char* Record;  // written there
};

void PrintTo(const TFailingCase& c, std::ostream* out)
{
    *out << c.What;
}

class FailingLargeFileTest : public JobsTest, public ::testing::WithParamInterface<TFailingCase> {};

TEST_P(FailingLargeFileTest, RowsUpToTheFailureThenTheMessages)
{
    const TFailingCase& c = GetParam();
    std::string text = FileText(LongRun(3 * 4096 + 1500));
    std::size_t at = 0;
    for (std::size_t line = 0; line < c.At; ++line)
        at = text.find("\r\n", at) + 2;
    text.insert(at, c.Record);
    const std::string path = Write("20050612-1030.CRD", text);
    const TRun run = SameForAnyJobs({"--ini", FIni, path});

    const TDateTime start = LocalTime(2005, 6, 12, 10, 30);
    std::string error;
    try {
        CoordFile::ReadTrack(path, kMoscow.Station, start, kMoscow.Zone,
                             [](const CoordFile::TTrackPoint&) {});
    } catch (const std::exception& e) {
        error = e.what();
    }
    ASSERT_FALSE(error.empty());
    const std::string rows = LoaderRows(path, kMoscow, start);
    ASSERT_EQ(std::count(rows.begin(), rows.end(), '\n'), std::ptrdiff_t(c.At));
    EXPECT_EQ(run.Out, Section(path, "2005-06-12 10:30") + rows);
    EXPECT_EQ(run.Err, path + ": Ошибка!\n" + path + ": " + error + ".\n");
    EXPECT_EQ(run.Status, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FailingLargeFileTest,
    ::testing::Values(
        // Read in the fourth chunk.
        TFailingCase{"bad number in a late chunk", 3 * 4096 + 700, "1 0 3,5 0.9\r\n"},
        // Found while the first chunk is worked out: the chunks read after it are dropped.
        TFailingCase{"azimuth beyond the double range early", 1000, "1 0 1e307 0.9\r\n"}));

// A file of records of one line and of two, long enough for several pieces (CoordFile::ReadPiece)
// of which some end within a record.
std::string ManyPiecesText(std::size_t records)
{
    std::string text;
    char number[32];
    const auto put = [&](double value, char after) {
        text.append(number, std::to_chars(number, number + sizeof number, value).ptr);
        text += after;
    };
    for (std::size_t i = 0; i < records; ++i) {
        put(0.5 * double(i), ' ');
        put(0, ' ');
        put(2.0 + 1e-4 * double(i % 977), i % 3 == 0 ? '\r' : ' ');
        if (i % 3 == 0)
            text += '\n';  // the elevation on the next line
        put(0.6 + 1e-6 * double(i % 100000), '\r');
        text += '\n';
    }
    return text;
}

// How many pieces of the file at `path` end within a record.
std::size_t PiecesEndingWithinARecord(const std::string& path)
{
    TTextFile file(path);
    std::vector<char> bytes;
    std::vector<CoordFile::TCoordRecord> records;
    CoordFile::TOpenRecord open;
    std::size_t within = 0;
    for (bool last = false; !last;) {
        std::exception_ptr error;
        CoordFile::ReadPiece(file, bytes, last, error);
        CoordFile::ReadPieceRecords(bytes.data(), bytes.size(), last, open, records);
        within += open.Open ? 1 : 0;
    }
    return within;
}

TEST_F(JobsTest, AFileOfManyPiecesReadsAsTheLoaderReadsIt)
{
    const std::string path = Write("20050612-1030.CRD", ManyPiecesText(100000));
    ASSERT_GT(PiecesEndingWithinARecord(path), 0u);
    const TRun rows = SameForAnyJobs({"--ini", FIni, path});
    EXPECT_EQ(rows.Out, Section(path, "2005-06-12 10:30") +
                            LoaderRows(path, kMoscow, LocalTime(2005, 6, 12, 10, 30)));
    EXPECT_EQ(rows.Status, 0);
}

TEST_F(JobsTest, ABadNumberInALatePieceWinsOverNothingAfterIt)
{
    std::string text = ManyPiecesText(100000);
    // A bad number a piece before the end, and at the end a point that a thread
    // would find first if the first error did not win.
    text.insert(text.find("\r\n", text.size() - CoordFile::kPieceBytes - 1000) + 2,
                "x 0 1 0.9\r\n");
    text += "1 0 1e307 0.9\r\n";
    const std::string path = Write("20050612-1030.CRD", text);
    const TRun run = SameForAnyJobs({"--ini", FIni, "--summary", path});
    EXPECT_EQ(run.Err, path + ": Ошибка!\n" + path + ": Invalid numeric input.\n");
    EXPECT_EQ(run.Status, 1);
}

// Ten million records: the same summary on one thread and on eight.
TEST_F(JobsTest, TenMillionRecordsSummaryIsTheSameOnOneThreadAndOnEight)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // Minutes under a sanitizer; the optimised build (./test.sh runs its tests too) checks it.
    GTEST_SKIP() << "the ten-million-record run is checked in the optimised build";
#endif
    const std::string path = (FDir / "20050612-1030.CRD").string();
    {
        std::ofstream file(path, std::ios::binary);
        std::string text;
        char number[32];
        for (std::size_t i = 0; i < 10000000; ++i) {
            text.append(number, std::to_chars(number, number + sizeof number, i / 10).ptr);
            text += " 0 ";
            text.append(
                number,
                std::to_chars(number, number + sizeof number, 2.0 + 1e-4 * double(i % 977)).ptr);
            text += ' ';
            text.append(
                number,
                std::to_chars(number, number + sizeof number, 0.6 + 1e-7 * double(i % 977)).ptr);
            text += "\r\n";
            if (text.size() > (1 << 22)) {
                file << text;
                text.clear();
            }
        }
        file << text;
    }
    const TRun one = Run({"--ini", FIni, "--summary", "-j", "1", path});
    const TRun eight = Run({"--ini", FIni, "--summary", "-j", "8", path});
    EXPECT_EQ(one.Status, 0) << one.Err;
    EXPECT_NE(one.Out.find("," + std::to_string(10000000) + ","), std::string::npos) << one.Out;
    EXPECT_EQ(eight.Out, one.Out);
    EXPECT_EQ(eight.Err, one.Err);
}

TEST_F(JobsTest, ManyFilesComeOutInTheirOrderWithTheirMessages)
{
    const std::vector<TRecord> records = LongRun(12000);
    std::vector<std::string> args{"--ini", FIni};
    std::string expectedErr;
    for (int day = 1; day <= 24; ++day) {
        const std::string name =
            "200506" + std::string(day < 10 ? "0" : "") + std::to_string(day) + "-1030";
        std::string path;
        std::vector<std::string> messages;
        switch (day % 6) {
        case 0:
            path = Missing(name + ".CRD");
            messages = {"Ошибка!", "does not exist."};
            break;
        case 1:
            path = Write(name + ".CRD", "0 0 3.1 0.9\r\n60 0 3,2 0.9\r\n");
            messages = {"Ошибка!", "Invalid numeric input."};
            break;
        case 2:
            path = Write("run" + std::to_string(day) + ".CRD", FileText(kRecords));
            messages = {kNoStartTime1, kNoSun2};
            break;
        case 3:
            path = Write(name + ".CRD", "");
            messages = {"Ошибка!"};
            break;
        default:
            path =
                Write(name + ".CRD",
                      FileText(std::vector<TRecord>(records.begin(), records.begin() + 500 * day)));
        }
        args.push_back(path);
        for (const std::string& message : messages)
            expectedErr += path + ": " + message + "\n";
    }
    const TRun run = SameForAnyJobs(args);
    EXPECT_EQ(run.Status, 1);
    // Each file's messages together, in the order of the arguments; its section in that order.
    EXPECT_EQ(run.Err, expectedErr);
    std::size_t sectionAt = 0;
    for (std::size_t i = 2; i < args.size(); ++i) {
        const std::size_t section = run.Out.find("# " + args[i] + " start=", sectionAt);
        ASSERT_NE(section, std::string::npos) << args[i];
        sectionAt = section + 1;
    }

    std::vector<std::string> summary = args;
    summary.insert(summary.begin(), "--summary");
    const TRun rows = SameForAnyJobs(summary);
    EXPECT_EQ(std::count(rows.Out.begin(), rows.Out.end(), '\n'), 25);
    EXPECT_EQ(rows.Status, 1);
}

// The precise Sun's warning stands at the file's first doubtful record, in a late chunk, once.
TEST_F(JobsTest, PreciseSunWarnsOnceInItsPlaceForAnyJobs)
{
    // Pieces enough (CoordFile::ReadPiece) that several hold doubtful records.
    std::vector<TRecord> records = LongRun(80000);
    // Some 32 years on from the fifth thousand: a year beyond ERFA's leap-second table.
    for (std::size_t i = 5000; i < records.size(); ++i)
        records[i].Seconds += 1e9;
    const std::string late = Write("20050612-1030.CRD", FileText(records));
    const std::string inTable = Write("20050613-1030.CRD", FileText(LongRun(9000)));
    const TRun run =
        SameForAnyJobs({"--ephemeris", "precise", "--residuals", "--ini", FIni, late, inTable});
    EXPECT_EQ(run.Status, 0);
    EXPECT_EQ(run.Err, late + ": " + PreciseSun::kDubiousYearWarning + "\n");
    // Standard output up to the warning, then the rest: the rows before the doubtful record.
    const TRun together =
        Run({"-j", "1", "--ephemeris", "precise", "--residuals", "--ini", FIni, late, inTable}, {},
            {}, true);
    const std::size_t warning = together.Out.find(PreciseSun::kDubiousYearWarning);
    ASSERT_NE(warning, std::string::npos);
    const std::string before = together.Out.substr(0, warning);
    EXPECT_EQ(std::count(before.begin(), before.end(), '\n'), 2 + 5000);
}

// Each choice of the Sun, the rows and the model come out the same for any number of threads.
TEST_F(JobsTest, SunChoicesAndTheModelAreTheSameForAnyJobs)
{
    std::vector<std::string> files;
    for (int day = 1; day <= 6; ++day)
        files.push_back(Write("2005061" + std::to_string(day) + "-1030.CRD",
                              FileText(LongRun(day % 2 == 1 ? 9500 : 700))));
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{"--refraction", "radio"},
          {"--refraction", "optical", "--ephemeris", "precise", "--summary"},
          {"--model", "all", "--refraction", "none"},
          {"--model", "IA,IE", "--ephemeris", "precise", "--refraction", "radio"}}) {
        std::vector<std::string> args = options;
        args.insert(args.end(), {"--ini", FIni});
        args.insert(args.end(), files.begin(), files.end());
        const TRun run = SameForAnyJobs(args);
        EXPECT_EQ(run.Status, 0) << options[0] << " " << options[1];
        // These tracks lie degrees off the Sun, far beyond the pointing model: its fit may
        // say that it did not converge, on every number of threads alike.
        if (run.Err != "varn-track: the model's fit did not converge in 20 iterations\n") {
            EXPECT_EQ(run.Err, "");
        }
        EXPECT_FALSE(run.Out.empty());
    }
}

// The pictures of a run on one thread and on eight are the same files.
TEST_F(JobsTest, PicturesAreTheSameForAnyJobs)
{
    std::vector<std::string> files;
    for (int day = 1; day <= 4; ++day)
        files.push_back(
            Write("2005061" + std::to_string(day) + "-1030.CRD", FileText(LongRun(5000 * day))));
    for (const bool model : {false, true}) {
        std::map<std::string, std::string> pictures[2];
        for (int i = 0; i < 2; ++i) {
            const fs::path directory =
                FDir / ("pictures" + std::to_string(model) + std::to_string(i));
            std::vector<std::string> args{
                "-j", i == 0 ? "1" : "8", "--plot", directory.string(), "--ini", FIni};
            if (model)
                args.insert(args.end(), {"--model", "IA,IE"});
            args.insert(args.end(), files.begin(), files.end());
            const TRun run = Run(args);
            EXPECT_EQ(run.Status, 0) << run.Err;
            for (const auto& entry : fs::directory_iterator(directory))
                pictures[i][entry.path().filename().string()] = ReadAll(entry.path());
        }
        EXPECT_EQ(pictures[0].size(), model ? 5u : 4u);
        for (const auto& [name, bytes] : pictures[0]) {
            EXPECT_FALSE(bytes.empty()) << name;
            EXPECT_TRUE(bytes == pictures[1][name]) << name;
        }
    }
}

// The pictures of runs drawn side by side: the same files as one at a time, and a picture that
// cannot be written (a directory of its name) fails alone while the others are drawn beside it.
// Small enough to run under ThreadSanitizer.
TEST_F(JobsTest, PicturesSideBySide)
{
    std::vector<std::string> files;
    for (int day = 1; day <= 6; ++day)
        files.push_back(Write("2005062" + std::to_string(day) + "-1030.CRD",
                              FileText(LongRun(200 + 50 * std::size_t(day)))));
    for (const bool blocked : {false, true}) {
        std::map<std::string, std::string> pictures[2];
        std::string errors[2];
        for (int i = 0; i < 2; ++i) {
            // One directory for both, its messages alike.
            const fs::path directory = FDir / ("side" + std::to_string(blocked));
            fs::remove_all(directory);
            if (blocked)
                fs::create_directories(directory / "20050623-1030.png");
            std::vector<std::string> args{
                "-j", i == 0 ? "1" : "6", "--plot", directory.string(), "--ini", FIni};
            args.insert(args.end(), files.begin(), files.end());
            const TRun run = Run(args);
            EXPECT_EQ(run.Status, blocked ? 1 : 0) << run.Err;
            errors[i] = run.Err;
            for (const auto& entry : fs::directory_iterator(directory))
                if (entry.is_regular_file())
                    pictures[i][entry.path().filename().string()] = ReadAll(entry.path());
        }
        EXPECT_EQ(pictures[0].size(), blocked ? 5u : 6u);
        EXPECT_EQ(pictures[1].size(), pictures[0].size());
        for (const auto& [name, bytes] : pictures[0]) {
            EXPECT_EQ(bytes.substr(0, 4), "\x89PNG") << name;
            EXPECT_TRUE(bytes == pictures[1][name]) << name;
        }
        EXPECT_EQ(errors[1], errors[0]);
        if (blocked) {
            EXPECT_NE(errors[0].find("20050623-1030.png: not a regular file"), std::string::npos)
                << errors[0];
        }
    }
}

}  // namespace
