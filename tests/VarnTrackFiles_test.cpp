// SPDX-License-Identifier: GPL-3.0-or-later
// varn-track end to end: files that are no regular files, files that others write, memory that runs out.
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

// Files that are no regular files, files that others write, and memory that runs out

TEST_F(VarnTrackTest, WhatIsNoRegularFileIsRefusedWithoutWaiting)
{
    // No process opens this FIFO for writing, so a plain blocking open for reading would hang
    // here. A regression would show as a test that never ends.
    const std::string fifo = Missing("20050612-1030.CRD");
    SpecialFiles::MakeFifo(fifo);
    const std::string written = Missing("20050612-1100.CRD");
    // Must stay in scope until the loop is over, as the runs below read the path it was made for.
    const SpecialFiles::TFifoWithWriter writer(written);
    std::vector<std::string> paths = {fifo, written};
    for (const std::string& device : SpecialFiles::EndlessDevices())
        paths.push_back(device);
    for (const std::string& path : paths) {
        const TRun run = Run({"--ini", FIni, path});
        EXPECT_EQ(run.Status, 1) << path;
        // Searched for within the error output, not compared with all of it, so further messages
        // would not fail the test.
        EXPECT_NE(run.Err.find(path + ": Ошибка!\n" + path + ": File access denied.\n"),
                  std::string::npos)
            << run.Err;
    }
}

TEST_F(VarnTrackTest, SettingsThatAreNoRegularFileAreNoSettings)
{
    const std::string fifo = Missing("fifo.INI");
    SpecialFiles::MakeFifo(fifo);
    std::vector<std::string> settings = {fifo};
    for (const std::string& device : SpecialFiles::EndlessDevices())
        settings.push_back(device);
    // The recording is a valid one, so status 1 and both messages can only come from the settings.
    const std::string path = Write("20050612-1030.CRD", FileText({kRecords[0]}));
    for (const std::string& ini : settings) {
        const TRun run = Run({"--ini", ini, path});
        EXPECT_EQ(run.Status, 1) << ini;  // the antenna track alone, and the Sun missed
        EXPECT_EQ(run.Err, path + ": Ошибка загрузки INI-файла\n" + path +
                               ": Расчет координат Солнца невозможен\n")
            << ini;
    }
}

TEST_F(VarnTrackTest, AFileThatAWriterHoldsOpenIsASharingViolation)
{
    const std::string path = Write("20050612-1030.CRD", FileText({kRecords[0]}));
    // Opened without O_TRUNC, so the record stays in the file and the missing rows are not due to
    // an empty one. O_CLOEXEC keeps the descriptor out of executed programs, which leaves this
    // process as its holder.
    const int writer = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);  // the station's recorder
    ASSERT_GE(writer, 0);
    // The descriptor has to stay open until the run returns; closing it earlier would remove the
    // condition under test.
    const TRun run = Run({"--ini", FIni, path});
    ::close(writer);
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(run.Out, Section(path, "2005-06-12 10:30"));  // no rows
    EXPECT_EQ(run.Err, path + ": Ошибка!\n" + path + ": I/O error 32.\n");
}

// A file's printer that runs out of memory at a chosen step of the load.
struct TStarvedPrinter : VarnTrack::TFilePrinter, VarnTrack::TTrackEvents {
    explicit TStarvedPrinter(int failAt) : FailAt(failAt) {}
    int FailAt;  // 0 at the start, 1 at the first point
    std::vector<std::string> Messages;
    // Atomic because chunk printers may count from several pool threads at once.
    std::atomic<int> Points = 0;

    struct TChunk : VarnTrack::TChunkPrinter {
        explicit TChunk(TStarvedPrinter& file) : File(file) {}
        // A reference to the printer that made the chunk, which must outlive it; all its chunks
        // share one FailAt and one Points.
        TStarvedPrinter& File;
        void Point(const CoordFile::TTrackPoint&) override
        {
            // Thrown before the count goes up, so a point that fails is never counted.
            if (File.FailAt == 1)
                throw std::bad_alloc();
            ++File.Points;
        }
    };

    // The printer is its own event sink, so Start and Message below act on the same object that
    // hands out the chunks.
    VarnTrack::TTrackEvents& Events() override { return *this; }
    std::unique_ptr<VarnTrack::TChunkPrinter> Chunk(VarnTrack::TOutput&,
                                                    VarnTrack::TMessageWriter&) override
    {
        return std::make_unique<TChunk>(*this);
    }
    void Start(TDateTime) override
    {
        // Thrown by hand: no memory is really used up, so the failure comes at the same step in
        // every run.
        if (FailAt == 0)
            throw std::bad_alloc();
    }
    // The vector has no lock, so calls must not overlap.
    void Message(const std::string& text) override { Messages.push_back(text); }
    // Points that arrive as events are ignored; Points counts only those that pass through a
    // TChunk.
    void Point(const CoordFile::TTrackPoint&) override {}
};

// One file loaded on the pool into `printer`.
struct TOneFileJob : VarnTrack::TJobs {
    TOneFileJob(const std::string& path, const std::string& ini, VarnTrack::TFilePrinter& printer)
        : Printer(printer)
    {
        // Needed only for the call to ReadFileStart; the job keeps nothing but FileStart.
        SunPos::TStation station{0, 0, 0};
        int32_t zone = 0;
        FileStart = VarnTrack::ReadFileStart(path, ini, station, zone);
    }
    VarnTrack::TFilePrinter& Printer;
    VarnTrack::TFileStart FileStart;
    // Starts as true, so a false afterwards proves that Run was reached and LoadFile reported the
    // failure.
    bool Loaded = true;
    std::size_t Count() const override { return 1; }
    void Run(std::size_t, VarnTrack::TJob& job) override
    {
        Loaded = VarnTrack::LoadFile(FileStart, {}, job, Printer);
    }
};

TEST_F(VarnTrackTest, MemoryThatRunsOutEndsTheLoadWithOutOfMemory)
{
    const std::string path = Write("20050612-1030.CRD", FileText(kRecords));
    for (const int failAt : {0, 1}) {
        TStarvedPrinter printer(failAt);
        TOneFileJob job(path, FIni, printer);
        std::FILE* null = std::fopen("/dev/null", "w");
        ASSERT_NE(null, nullptr);
        {
            // The inner scope destroys both outputs before fclose, so neither can touch a closed
            // stream.
            VarnTrack::TOutput out(null), errors(null);
            VarnTrack::RunJobs(job, 2, out, errors);
        }
        std::fclose(null);
        EXPECT_FALSE(job.Loaded);
        EXPECT_EQ(printer.Messages, (std::vector<std::string>{"Ошибка!", "Out of memory."}))
            << "failing at " << failAt;
        // With 0, Start throws before a point is counted; with 1, TChunk::Point throws ahead of
        // its increment. Both leave the count at 0.
        EXPECT_EQ(printer.Points, 0);
    }
}

}  // namespace
