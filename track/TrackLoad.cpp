// SPDX-License-Identifier: GPL-3.0-or-later
#include "track/TrackLoad.h"

#include <cstddef>
#include <exception>
#include <filesystem>
#include <mutex>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "platform/ErrorText.h"
#include "platform/Errors.h"
#include "recording/Messages.h"
#include "recording/Station.h"
#include "track/TrackApplyModel.h"
#include "track/TrackOutput.h"
#include "track/TrackParallel.h"

namespace VarnTrack {

std::string OpenErrorText(const std::string& path, const std::string& platformText)
{
    std::error_code error;
    switch (std::filesystem::status(path, error).type()) {
    case std::filesystem::file_type::not_found: return "does not exist";
    case std::filesystem::file_type::directory: return "is a directory";
    default: return platformText;
    }
}

namespace {

// How the reading of a file has gone, as its pieces finish in order.
struct TReading {
    std::size_t Records = 0;
    bool Warned = false;          // the precise Sun's warning was given
    CoordFile::TOpenRecord Open;  // what the pieces finished so far left open
    std::exception_ptr Error;     // what ended the reading, if anything did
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

// What a piece of a file is read into and parsed in.
struct TPieceMemory {
    std::vector<char> Bytes;
    std::vector<CoordFile::TCoordRecord> Records;
    CoordFile::TSunBlock Sun;
};

// The memory of the pieces that are done, for the next pieces of the file: fresh memory
// for every piece would go back to the system and fault its pages in again each time.
class TPieceStore {
public:
    std::unique_ptr<TPieceMemory> Take()
    {
        {
            std::lock_guard lock(FMutex);
            if (!FFree.empty()) {
                std::unique_ptr<TPieceMemory> memory = std::move(FFree.back());
                FFree.pop_back();
                return memory;
            }
        }
        return std::make_unique<TPieceMemory>();
    }
    void Give(std::unique_ptr<TPieceMemory> memory) noexcept
    {
        std::lock_guard lock(FMutex);
        try {
            FFree.push_back(std::move(memory));
        } catch (...) {
            // Without memory to keep it, it goes back to the system.
        }
    }

private:
    std::mutex FMutex;
    std::vector<std::unique_ptr<TPieceMemory>> FFree;
};

// A piece of a file (CoordFile::ReadPiece): read in order by the file's job, parsed, its points
// worked out and printed on the pool, with a copy of the file's Sun of its own. It is parsed as
// if the piece before closed its last record, as it does in a file of whole records per line;
// where it did not, Finish parses the piece again on with that record, before it hands the
// points on. The precise Sun's warning, given at the piece's first doubtful record, is taken
// out again in Finish where a piece before gave it.
class TChunk : public TWork {
public:
    TChunk(TReading& reading, TFilePrinter& printer, TPieceStore& store, const TFileStart& start,
           const TFileSun& fileSun)
        : FReading(reading),
          FPrinter(printer),
          FStore(store),
          FStart(start),
          FFileSun(fileSun),
          FMemory(store.Take())
    {
    }
    ~TChunk() override { FStore.Give(std::move(FMemory)); }

    // Reads the piece; false when the data have ended or an error of reading ended them.
    bool Read(TTextFile& file)
    {
        CoordFile::ReadPiece(file, FMemory->Bytes, FLast, FReadError);
        return !FLast && !FReadError;
    }

    void Run(TCapturedOutput& output) override
    {
        FOutput = &output;
        Parse(FParsedWith);
    }

    bool Finish() override
    {
        if (FReading.Open.Open && !FParsedWith.Open) {
            // A record runs on from the piece before: its rest comes first.
            *FOutput = {};
            Parse(FReading.Open);
        }
        if (FWarning && FReading.Warned)
            FOutput->Erase(FWarning->first, FWarning->second);
        FReading.Warned = FReading.Warned || FWarning.has_value();
        FChunkPrinter->Finish();
        FReading.Records += FHanded;
        FReading.Open = FLeftOpen;
        return !FError || Fail(FError);
    }

    // Run or Finish threw: no memory for the chunk's points, say. The reading ends there.
    bool Fail(std::exception_ptr error) noexcept override
    {
        FReading.Error = std::move(error);
        return false;
    }

private:
    // Parses the piece on from `open` and hands its points to a chunk printer of its own.
    void Parse(CoordFile::TOpenRecord open)
    {
        TOutput out(*FOutput, TStream::Out), errors(*FOutput, TStream::Err);
        TMessageWriter messages(out, errors);
        FChunkPrinter = FPrinter.Chunk(out, messages);
        FSun.emplace(FFileSun);
        FWarning.reset();
        FHanded = 0;
        FError = nullptr;
        std::vector<CoordFile::TCoordRecord>& records = FMemory->Records;
        records.clear();
        try {
            CoordFile::ReadPieceRecords(FMemory->Bytes.data(), FMemory->Bytes.size(), FLast, open,
                                        records);
        } catch (...) {
            FError = std::current_exception();
        }
        FLeftOpen = open;
        try {
            CoordFile::HandOverRecords(
                records.data(), records.size(), FMemory->Sun, FStart.Station, FSun->TheoryStart(),
                FStart.Zone, [&](CoordFile::TTrackPoint point) {
                    if (FStart.Model != nullptr)
                        FStart.Model->RemoveFrom(point, CoordFile::IsSouthern(FStart.Station));
                    if (FSun->Complete(point)) {
                        const TCapturedOutput::TMark from = FOutput->Mark();
                        messages.Write(FStart.Path, PreciseSun::kDubiousYearWarning);
                        FWarning.emplace(from, FOutput->Mark());
                    }
                    FChunkPrinter->Point(point);
                    ++FHanded;
                });
        } catch (...) {
            // A point beyond the double range: before the bad number, if there is one.
            FError = std::current_exception();
        }
        if (!FError)
            FError = FReadError;
    }

    TReading& FReading;
    TFilePrinter& FPrinter;
    TPieceStore& FStore;
    const TFileStart& FStart;
    const TFileSun& FFileSun;
    std::optional<TFileSun> FSun;  // the piece's own, afresh for each parse
    std::unique_ptr<TPieceMemory> FMemory;
    bool FLast = false;  // the data end with this piece
    std::exception_ptr FReadError;
    TCapturedOutput* FOutput = nullptr;  // Run's, until Finish has run
    CoordFile::TOpenRecord FParsedWith;  // the record open before the piece, as parsed
    CoordFile::TOpenRecord FLeftOpen;    // the record that the piece leaves open
    std::unique_ptr<TChunkPrinter> FChunkPrinter;
    // Where the piece's output holds the precise Sun's warning, if it gave it.
    std::optional<std::pair<TCapturedOutput::TMark, TCapturedOutput::TMark>> FWarning;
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

bool LoadFile(const TFileStart& start, const TSunOptions& sun, TJob& job, TFilePrinter& printer,
              std::string* stopText)
{
    TTrackEvents& events = printer.Events();
    TFileSun fileSun(sun, start.Station, start.SettingsLoaded ? start.NameStart : 0, start.Zone);

    TPieceStore store;  // outlives the chunks, which give their memory back as they go
    TReading reading;
    std::exception_ptr stopped;
    bool opened = false;
    try {
        events.Start(start.NameStart);
        if (start.NameStart == 0)
            events.Message(Messages::kNoStartTime);
        if (!start.SettingsLoaded)
            events.Message(Messages::kNoSettings);
        TTextFile file(start.Path);
        opened = true;
        for (bool more = true; more;) {
            auto chunk = std::make_unique<TChunk>(reading, printer, store, start, fileSun);
            more = chunk->Read(file);
            if (!job.Hand(std::move(chunk)))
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

    std::string errorText;
    if (reading.Error) {
        errorText = ErrorText(reading.Error);
        // A file that did not open says why in its own terms where it can.
        if (!opened && reading.Error == stopped)
            errorText = OpenErrorText(start.Path, errorText);
        if (stopText != nullptr)
            *stopText = errorText;
    }
    const bool loaded = !reading.Error && reading.Records > 0;
    if (!loaded)
        events.Message(Messages::kNotLoaded);
    if (reading.Error)
        events.Message(WithFinalPeriod(errorText));
    return loaded;
}

}  // namespace VarnTrack
