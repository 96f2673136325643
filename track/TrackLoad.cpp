// SPDX-License-Identifier: GPL-3.0-or-later
#include "track/TrackLoad.h"

#include <cstddef>
#include <exception>
#include <mutex>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "platform/ErrorText.h"
#include "platform/Errors.h"
#include "recording/Messages.h"
#include "recording/Station.h"
#include "track/TrackOutput.h"
#include "track/TrackParallel.h"

namespace VarnTrack {

namespace {

// How the reading of a file has gone, as its chunks finish in order.
struct TReading {
    std::size_t Records = 0;
    std::exception_ptr Error;  // what ended the reading, if anything did
};

// The text that the error display shows for `error`.
std::string ErrorText(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (...) {
        return CurrentErrorText();
    }
}

// A chunk's blocks of records, as read.
struct TReadBlock {
    CoordFile::TRecordBlock Records;
    std::size_t Count = 0;
};
using TReadBlocks = std::vector<TReadBlock>;

// The blocks of the chunks that are done, for the next chunks of the file: a fresh 200 KB
// for every chunk would go back to the system and fault its pages in again each time.
class TBlockStore {
public:
    TReadBlocks Take()
    {
        std::lock_guard lock(FMutex);
        if (FFree.empty())
            return {};
        TReadBlocks blocks = std::move(FFree.back());
        FFree.pop_back();
        return blocks;
    }
    void Give(TReadBlocks&& blocks) noexcept
    {
        std::lock_guard lock(FMutex);
        try {
            FFree.push_back(std::move(blocks));
        } catch (...) {
            // Without memory to keep them, the blocks go back to the system.
        }
    }

private:
    std::mutex FMutex;
    std::vector<TReadBlocks> FFree;
};

// A chunk of a file's records: read in order by the file's job, its points worked out and
// printed on the pool.
class TChunk : public TWork {
public:
    // With `sharedSun` the chunk works out its Sun with the file's, and must run where the
    // file is read, after the chunks before it; else with a copy of `fileSun` of its own.
    TChunk(TReading& reading, TFilePrinter& printer, TBlockStore& store, const TFileStart& start,
           TFileSun& fileSun, bool sharedSun)
        : FReading(reading),
          FPrinter(printer),
          FStore(store),
          FStart(start),
          FOwnSun(sharedSun ? std::nullopt : std::optional<TFileSun>(fileSun)),
          FSun(sharedSun ? fileSun : *FOwnSun),
          FBlocks(store.Take())
    {
        FBlocks.reserve(kChunkBlocks);
    }
    ~TChunk() override { FStore.Give(std::move(FBlocks)); }

    // Reads the chunk's blocks as CoordFile::ReadTrack reads them; false when the data have
    // ended or an error of reading ended them.
    bool Read(TTextFile& file)
    {
        for (std::size_t i = 0; i < kChunkBlocks; ++i) {
            if (i == FBlocks.size())
                FBlocks.emplace_back();
            TReadBlock& block = FBlocks[i];
            block.Count = CoordFile::ReadBlock(file, block.Records, FReadError);
            if (FReadError || block.Count < CoordFile::TRecordBlock::kSize) {
                FUsed = i + 1;
                return false;
            }
        }
        FUsed = kChunkBlocks;
        return true;
    }

    void Run(TCapturedOutput& output) override
    {
        TOutput out(output, TStream::Out), errors(output, TStream::Err);
        TMessageWriter messages(out, errors);
        FChunkPrinter = FPrinter.Chunk(out, messages);
        try {
            for (std::size_t i = 0; i < FUsed; ++i)
                CoordFile::HandOverBlock(
                    FBlocks[i].Records, FBlocks[i].Count, FStart.Station, FSun.TheoryStart(),
                    FStart.Zone, [&](CoordFile::TTrackPoint point) {
                        if (FSun.Complete(point))
                            messages.Write(FStart.Path, PreciseSun::kDubiousYearWarning);
                        FChunkPrinter->Point(point);
                        ++FHanded;
                    });
            if (FReadError)
                std::rethrow_exception(FReadError);
        } catch (...) {
            // The window's top-level error display shows any error that ends the reading.
            FError = std::current_exception();
        }
    }

    bool Finish() override
    {
        FChunkPrinter->Finish();
        FReading.Records += FHanded;
        return !FError || Fail(FError);
    }

    // Run or Finish threw: no memory for the chunk's points, say. The reading ends there.
    bool Fail(std::exception_ptr error) noexcept override
    {
        FReading.Error = std::move(error);
        return false;
    }

private:
    TReading& FReading;
    TFilePrinter& FPrinter;
    TBlockStore& FStore;
    const TFileStart& FStart;
    std::optional<TFileSun> FOwnSun;
    TFileSun& FSun;
    TReadBlocks FBlocks;
    std::size_t FUsed = 0;  // blocks read into FBlocks
    std::exception_ptr FReadError;
    std::unique_ptr<TChunkPrinter> FChunkPrinter;
    std::size_t FHanded = 0;
    std::exception_ptr FError;
};

}  // namespace

TFileStart ReadFileStart(const std::string& path, const std::string& settingsPath,
                         SunPos::TStation& station, int32_t& zone)
{
    TFileStart start;
    start.Path = path;
    start.NameStart = CoordFile::StartTimeFromName(path);
    start.SettingsLoaded = Station::ReadStation(settingsPath, station, zone);
    start.Station = station;
    start.Zone = zone;
    return start;
}

bool LoadFile(const TFileStart& start, const TSunOptions& sun, TJob& job, TFilePrinter& printer)
{
    TTrackEvents& events = printer.Events();
    TFileSun fileSun(sun, start.Station, start.SettingsLoaded ? start.NameStart : 0, start.Zone);
    // The precise Sun warns at the file's first doubtful record: one Sun, chunk after chunk.
    const bool sharedSun = sun.Ephemeris == TEphemeris::Precise;

    TBlockStore store;  // outlives the chunks, which give their blocks back as they go
    TReading reading;
    std::exception_ptr stopped;
    try {
        events.Start(start.NameStart);
        if (start.NameStart == 0)
            events.Message(Messages::kNoStartTime);
        if (!start.SettingsLoaded)
            events.Message(Messages::kNoSettings);
        TTextFile file(start.Path);
        for (bool more = true; more;) {
            auto chunk =
                std::make_unique<TChunk>(reading, printer, store, start, fileSun, sharedSun);
            more = chunk->Read(file);
            if (!job.Hand(std::move(chunk), sharedSun))
                break;
        }
    } catch (...) {
        // The file did not open, or memory ran out to read or hand on a chunk. Chunks may
        // still be finishing: they write `reading`.
        stopped = std::current_exception();
    }
    job.WaitForWork();
    if (stopped && !reading.Error)
        reading.Error = stopped;

    const bool loaded = !reading.Error && reading.Records > 0;
    if (!loaded)
        events.Message(Messages::kNotLoaded);
    if (reading.Error)
        events.Message(WithFinalPeriod(ErrorText(reading.Error)));
    return loaded;
}

}  // namespace VarnTrack
