// SPDX-License-Identifier: GPL-3.0-or-later
#include "track/TrackFiles.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "ephemeris/AngleUnits.h"
#include "ephemeris/SunPos.h"
#include "platform/ErrorText.h"
#include "platform/Errors.h"
#include "pointing/PointingStats.h"
#include "recording/Station.h"
#include "track/TrackApplyModel.h"
#include "track/TrackLoad.h"
#include "track/TrackOffsets.h"
#include "track/TrackParallel.h"
#include "track/TrackPrinters.h"

namespace VarnTrack {

namespace {

// The default output: the rows of each chunk printed on their own.
class TRowFile : public TFilePrinter {
public:
    TRowFile(const std::string& fileName, TOutput& out, TMessageWriter& messages, bool residuals)
        : FFileName(fileName),
          FResiduals(residuals),
          FPrinter(fileName, out, messages, residuals)
    {
    }

    TTrackEvents& Events() override { return FPrinter; }

    std::unique_ptr<TChunkPrinter> Chunk(TOutput& out, TMessageWriter& messages) override
    {
        return std::make_unique<TRows>(FFileName, out, messages, FResiduals);
    }

private:
    class TRows : public TChunkPrinter {
    public:
        TRows(const std::string& fileName, TOutput& out, TMessageWriter& messages, bool residuals)
            : FRows(fileName, out, messages, residuals)
        {
        }
        void Point(const CoordFile::TTrackPoint& point) override { FRows.Point(point); }

    private:
        TRowPrinter FRows;
    };

    std::string FFileName;
    bool FResiduals;
    TRowPrinter FPrinter;
};

// --summary: each chunk works out its records' errors, and the file adds them up in its order,
// so that the sums are those of one record after another.
class TSummaryFile : public TFilePrinter {
public:
    TSummaryFile(const std::string& fileName, TOutput& out, TMessageWriter& messages)
        : FPrinter(fileName, out, messages)
    {
    }

    TTrackEvents& Events() override { return FPrinter; }

    std::unique_ptr<TChunkPrinter> Chunk(TOutput&, TMessageWriter&) override
    {
        return std::make_unique<TErrors>(*this);
    }

    void WriteRow() { FPrinter.WriteRow(); }
    const TPointingStats& Stats() const { return FPrinter.Stats(); }

private:
    using TErrorList = std::vector<TPointErrors>;

    class TErrors : public TChunkPrinter {
    public:
        explicit TErrors(TSummaryFile& file) : FFile(file), FErrors(file.TakeList()) {}
        ~TErrors() override { FFile.GiveList(std::move(FErrors)); }
        void Point(const CoordFile::TTrackPoint& point) override
        {
            FErrors.push_back(PointErrors(point));
        }
        void Finish() override
        {
            for (const TPointErrors& errors : FErrors)
                FFile.FPrinter.Add(errors);
        }

    private:
        TSummaryFile& FFile;
        TErrorList FErrors;
    };

    // The lists of the chunks that are done, for the next chunks: memory of their own for
    // each would be faulted in afresh every time.
    TErrorList TakeList()
    {
        std::lock_guard lock(FSpareMutex);
        if (FSpare.empty())
            return {};
        TErrorList list = std::move(FSpare.back());
        FSpare.pop_back();
        list.clear();
        return list;
    }
    void GiveList(TErrorList&& list) noexcept
    {
        std::lock_guard lock(FSpareMutex);
        try {
            FSpare.push_back(std::move(list));
        } catch (...) {
            // Without memory to keep it, it goes back to the system.
        }
    }

    std::mutex FSpareMutex;
    std::vector<TErrorList> FSpare;
    TSummaryPrinter FPrinter;
};

// --model: a file's messages, and its records as the fit keeps them.
class TRecordGatherer : public TTrackEvents {
public:
    TRecordGatherer(const std::string& fileName, TMessageWriter& messages, uint32_t file,
                    TRecordStore<TModelRecord>& records)
        : FFileName(fileName),
          FMessages(messages),
          FFile(file),
          FRecords(records)
    {
    }

    void Start(TDateTime) override {}
    void Message(const std::string& text) override { FMessages.Write(FFileName, text); }
    void Point(const CoordFile::TTrackPoint& point) override { WeightedPoint(point, 1); }
    void WeightedPoint(const CoordFile::TTrackPoint& point, float weight)
    {
        FRecords.push_back(ModelRecord(point, FFile, weight));
    }

private:
    std::string FFileName;
    TMessageWriter& FMessages;
    uint32_t FFile;
    TRecordStore<TModelRecord>& FRecords;
};

// --model: each chunk gathers its records, and the file appends them in its order.
class TModelFile : public TFilePrinter {
public:
    TModelFile(const std::string& fileName, TMessageWriter& messages, uint32_t file,
               TRecordStore<TModelRecord>& records)
        : FFileName(fileName),
          FFile(file),
          FRecords(records),
          FEvents(fileName, messages, file, records)
    {
    }

    TTrackEvents& Events() override { return FEvents; }

    std::unique_ptr<TChunkPrinter> Chunk(TOutput&, TMessageWriter& messages) override
    {
        return std::make_unique<TChunk>(FFileName, messages, FFile, FRecords);
    }

private:
    class TChunk : public TChunkPrinter {
    public:
        TChunk(const std::string& fileName, TMessageWriter& messages, uint32_t file,
               TRecordStore<TModelRecord>& fileRecords)
            : FFileRecords(fileRecords),
              FGatherer(fileName, messages, file, FRecords)
        {
            FRecords.Reserve(CoordFile::kSunBlock);
        }
        void Point(const CoordFile::TTrackPoint& point) override { FGatherer.Point(point); }
        void WeightedPoint(const CoordFile::TTrackPoint& point, float weight) override
        {
            FGatherer.WeightedPoint(point, weight);
        }
        void Finish() override { FFileRecords.Append(FRecords); }

    private:
        TRecordStore<TModelRecord>& FFileRecords;
        TRecordStore<TModelRecord> FRecords;
        TRecordGatherer FGatherer;
    };

    std::string FFileName;
    uint32_t FFile;
    TRecordStore<TModelRecord>& FRecords;
    TRecordGatherer FEvents;  // its Point is not called
};

// --plot: hands every point on to the file's printer and keeps the file's points, in its
// order, for its picture.
class TPointKeeper : public TFilePrinter {
public:
    TPointKeeper(TFilePrinter& next, std::vector<CoordFile::TTrackPoint>& points)
        : FNext(next),
          FPoints(points)
    {
    }

    TTrackEvents& Events() override { return FNext.Events(); }

    std::unique_ptr<TChunkPrinter> Chunk(TOutput& out, TMessageWriter& messages) override
    {
        return std::make_unique<TKept>(FNext.Chunk(out, messages), FPoints);
    }

private:
    class TKept : public TChunkPrinter {
    public:
        TKept(std::unique_ptr<TChunkPrinter> next, std::vector<CoordFile::TTrackPoint>& file)
            : FNext(std::move(next)),
              FFile(file)
        {
        }
        void Point(const CoordFile::TTrackPoint& point) override
        {
            FPoints.push_back(point);
            FNext->Point(point);
        }
        void Finish() override
        {
            FNext->Finish();
            FFile.insert(FFile.end(), FPoints.begin(), FPoints.end());
        }

    private:
        std::unique_ptr<TChunkPrinter> FNext;
        std::vector<CoordFile::TTrackPoint>& FFile;
        std::vector<CoordFile::TTrackPoint> FPoints;
    };

    TFilePrinter& FNext;
    std::vector<CoordFile::TTrackPoint>& FPoints;
};

// The files as jobs of the pool. Their settings are read first, in the files' order, each
// file's station and zone carrying on from the file before it where the settings fail; each
// job then carries its own.
class TFileJobs : public TJobs {
public:
    TFileJobs(const TTrackOptions& options, const std::string& settingsPath,
              const TPictures& pictures)
        : FOptions(options),
          FPictures(pictures),
          FRecords(options.Model ? options.Files.size() : 0),
          FRuns(options.Model && pictures.Wanted() ? options.Files.size() : 0),
          FDrift(options.DriftPicture ? options.Files.size() : 0),
          FDrawn(options.Files.size(), true),
          FLoaded(options.Files.size(), false)
    {
        SunPos::TStation station{0, 0, 0};
        int32_t zone = 0;
        FStarts.reserve(options.Files.size());
        for (const std::string& file : options.Files) {
            FStarts.push_back(ReadFileStart(file, settingsPath, station, zone));
            // With --model the records keep the model: the fit starts from it instead.
            if (!options.Model)
                FStarts.back().Model = options.AppliedModel.get();
        }
    }

    std::size_t Count() const override { return FOptions.Files.size(); }

    void Run(std::size_t index, TJob& job) override
    {
        try {
            RunFile(index, job);
        } catch (...) {
            // Memory ran out after the reading (in its messages, the kept points, the
            // picture): the file fails as a reading that ran out of it does.
            FLoaded[index] = false;
            FDrawn[index] = false;
            try {
                TOutput out(job.Output(), TStream::Out), errors(job.Output(), TStream::Err);
                TMessageWriter(out, errors)
                    .Write(FOptions.Files[index], WithFinalPeriod(CurrentErrorText()));
            } catch (...) {
                // Not even the message had room; the exit status still tells.
            }
        }
    }

    // Moves what the files left into `result`, in the files' order.
    void TakeResult(TFilesResult& result)
    {
        result.AllLoaded = std::all_of(FLoaded.begin(), FLoaded.end(), [](bool b) { return b; });
        result.AllDrawn = std::all_of(FDrawn.begin(), FDrawn.end(), [](bool b) { return b; });
        for (std::optional<TDriftRun>& run : FDrift)
            if (run)
                result.Drift.push_back(std::move(*run));
        for (std::size_t i = 0; i < FRecords.size(); ++i) {
            const TFileStart& start = FStarts[i];
            result.Stations.push_back(start.Station);
            result.StartsUtc.push_back(start.NameStart > 0 && start.SettingsLoaded
                                           ? start.NameStart - start.Zone / 24.0
                                           : 0);
            const std::size_t first = result.Records.size();
            // One file's records at a time: the store grows without a second copy of itself.
            result.Records.Append(FRecords[i]);
            FRecords[i].Release();
            if (!FLoaded[i])
                for (std::size_t r = first; r < result.Records.size(); ++r)
                    result.Records[r].Flags |= kRecordFileLeftOut;
            if (i < FRuns.size() && !FRuns[i].Points.empty()) {
                result.ModelRuns.push_back(std::move(FRuns[i]));
                result.ModelFiles.push_back(FOptions.Files[i]);
                result.ModelRunFirst.push_back(first);
            }
        }
    }

private:
    void RunFile(std::size_t index, TJob& job)
    {
        TOutput out(job.Output(), TStream::Out), errors(job.Output(), TStream::Err);
        TMessageWriter messages(out, errors);
        const TFileStart& start = FStarts[index];
        if (FOptions.CheckSun) {
            FLoaded[index] = CheckSun(start, FOptions.OffsetsRead, FOptions.Sun, job.Output());
            return;
        }
        std::vector<CoordFile::TTrackPoint> points;
        std::string readStopped;
        if (FOptions.AppliedModel) {
            const std::string mismatch = FOptions.AppliedModel->Mismatch(
                start.Station, start.SettingsLoaded, SunAndAirText(FOptions.Sun));
            if (!mismatch.empty())
                messages.Write(start.Path, mismatch);
        }
        TDateTime runStart = start.NameStart;
        const auto load = [&](TFilePrinter& printer) {
            TPointKeeper keeper(printer, points);
            TFilePrinter& target =
                FPictures.Wanted() ? static_cast<TFilePrinter&>(keeper) : printer;
            FLoaded[index] =
                FOptions.Offsets
                    ? LoadOffsets(start, FOptions.OffsetsRead, job, target, runStart, &readStopped)
                    : LoadFile(start, FOptions.Sun, job, target, &readStopped);
        };
        if (FOptions.Model) {
            TModelFile printer(start.Path, messages, uint32_t(index), FRecords[index]);
            load(printer);
            // Part of a file is no run: the model leaves it out as a whole.
            if (!FLoaded[index])
                messages.Write(start.Path, kLeftOutOfTheModel);
        } else if (FOptions.Summary) {
            TSummaryFile printer(start.Path, out, messages);
            load(printer);
            // A table that failed part-way has no statistics: its rows end where its reader's
            // blocks did.
            if (FLoaded[index] || !FOptions.Offsets)
                printer.WriteRow();
            const TPointingStats& stats = printer.Stats();
            if (FOptions.DriftPicture && stats.SunRecords() > 0) {
                constexpr double kArcsec = AngleUnits::kArcsecondsPerDegree;
                FDrift[index] = TDriftRun{DisplayText(start.Path),  start.NameStart,
                                          stats.ElMean() * kArcsec, stats.ElRms() * kArcsec,
                                          stats.AzMean() * kArcsec, stats.AzRms() * kArcsec};
            }
        } else {
            TRowFile printer(start.Path, out, messages, FOptions.Residuals);
            load(printer);
        }
        // A file whose Sun needed the settings has failed without them: a settings file that
        // is missing or misspelt must not pass unnoticed in a batch job.
        if (!start.SettingsLoaded && start.NameStart != 0 && !FOptions.Offsets)
            FLoaded[index] = false;
        if (points.empty())
            return;
        // The station as this file's settings gave it.
        const SunPos::TStation& station = start.Station;
        TRunPicture run{
            DisplayText(start.Path),
            StartText(runStart),
            Station::Summary(station.Latitude, station.Longitude, station.Height, start.Zone),
            RunSunText(FOptions.Sun, FOptions.Offsets),
            std::move(points),
            {},
            {},
            {},
            std::move(readStopped)};
        if (FOptions.Model) {
            FRuns[index] = std::move(run);
            return;
        }
        // Drawn here, beside the other files' pictures: each into its own image.
        FDrawn[index] = FPictures.WriteRun(start.Path, run, nullptr, errors);
    }

    const TTrackOptions& FOptions;
    const TPictures& FPictures;
    std::vector<TFileStart> FStarts;
    std::vector<TRecordStore<TModelRecord>> FRecords;  // --model: each file's
    std::vector<TRunPicture> FRuns;                    // --model --plot: each file's
    std::vector<std::optional<TDriftRun>> FDrift;      // the drift picture: each file's
    std::vector<char> FDrawn;   // not vector<bool>: files drawn side by side set their own
    std::vector<char> FLoaded;  // as FDrawn
};

}  // namespace

TFilesResult PrintFiles(const TTrackOptions& options, const std::string& settingsPath,
                        const TPictures& pictures, TOutput& out, TOutput& errors)
{
    TFileJobs jobs(options, settingsPath, pictures);
    RunJobs(jobs, options.Jobs == 0 ? DefaultJobs() : options.Jobs, out, errors);
    TFilesResult result;
    jobs.TakeResult(result);
    return result;
}

}  // namespace VarnTrack
