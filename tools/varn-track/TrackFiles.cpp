#include "tools/varn-track/TrackFiles.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <memory>
#include <vector>

#include "ephemeris/SunPos.h"
#include "tools/varn-track/PointingStats.h"
#include "tools/varn-track/TrackLoad.h"
#include "tools/varn-track/TrackParallel.h"
#include "tools/varn-track/TrackPrinters.h"

namespace VarnTrack {

namespace {

// The default output: the rows of each chunk printed on their own.
class TRowFile : public TFilePrinter {
public:
    TRowFile(const std::string& fileName, TOutput& out, TMessageWriter& messages)
        : FFileName(fileName),
          FPrinter(fileName, out, messages)
    {
    }

    TTrackEvents& Events() override { return FPrinter; }

    std::unique_ptr<TChunkPrinter> Chunk(TOutput& out, TMessageWriter& messages) override
    {
        return std::make_unique<TRows>(FFileName, out, messages);
    }

private:
    class TRows : public TChunkPrinter {
    public:
        TRows(const std::string& fileName, TOutput& out, TMessageWriter& messages)
            : FRows(fileName, out, messages)
        {
        }
        void Point(const CoordFile::TTrackPoint& point) override { FRows.Point(point); }

    private:
        TRowPrinter FRows;
    };

    std::string FFileName;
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
        return std::make_unique<TErrors>(FPrinter);
    }

    void WriteRow() { FPrinter.WriteRow(); }

private:
    class TErrors : public TChunkPrinter {
    public:
        explicit TErrors(TSummaryPrinter& file) : FFile(file)
        {
            FErrors.reserve(kChunkBlocks * CoordFile::TRecordBlock::kSize);
        }
        void Point(const CoordFile::TTrackPoint& point) override
        {
            FErrors.push_back(PointErrors(point));
        }
        void Finish() override
        {
            for (const TPointErrors& errors : FErrors)
                FFile.Add(errors);
        }

    private:
        TSummaryPrinter& FFile;
        std::vector<TPointErrors> FErrors;
    };

    TSummaryPrinter FPrinter;
};

// The station of SunPos, as the settings give it.
struct TStationValues {
    double Latitude = 0, Longitude = 0, Height = 0;

    // Bit for bit: a station that reads back the same changes nothing.
    bool operator==(const TStationValues& other) const
    {
        return std::bit_cast<uint64_t>(Latitude) == std::bit_cast<uint64_t>(other.Latitude) &&
               std::bit_cast<uint64_t>(Longitude) == std::bit_cast<uint64_t>(other.Longitude) &&
               std::bit_cast<uint64_t>(Height) == std::bit_cast<uint64_t>(other.Height);
    }
};

TStationValues CurrentStation()
{
    return {SunPos::StationLat, SunPos::StationLong, SunPos::StationHeight};
}

// The files as jobs of the pool. Their settings are read in the files' order; a file whose
// station differs from the one before starts once the files before it are done, and sets
// SunPos's station, which the running files only read.
class TFileJobs : public TJobs {
public:
    TFileJobs(const TTrackOptions& options, const std::string& settingsPath)
        : FOptions(options),
          FSettingsPath(settingsPath),
          FStarts(options.Files.size()),
          FStations(options.Files.size()),
          FLoaded(options.Files.size(), false),
          FRead(CurrentStation()),
          FApplied(FRead)
    {
    }

    std::size_t Count() const override { return FOptions.Files.size(); }

    bool Prepare(std::size_t index) override
    {
        const TStationValues before = FRead;
        FStarts[index] = ReadFileStart(FOptions.Files[index], FSettingsPath, FRead.Latitude,
                                       FRead.Longitude, FRead.Height, FZone);
        FStations[index] = FRead;
        return !(FRead == before);
    }

    void Start(std::size_t index) override
    {
        if (FStations[index] == FApplied)
            return;
        FApplied = FStations[index];
        SunPos::StationLat = FApplied.Latitude;
        SunPos::StationLong = FApplied.Longitude;
        SunPos::StationHeight = FApplied.Height;
    }

    void Run(std::size_t index, TJob& job) override
    {
        TOutput out(job.Output(), TStream::Out), errors(job.Output(), TStream::Err);
        TMessageWriter messages(out, errors);
        const TFileStart& start = FStarts[index];
        if (FOptions.Summary) {
            TSummaryFile printer(start.Path, out, messages);
            FLoaded[index] = LoadFile(start, job, printer);
            printer.WriteRow();
        } else {
            TRowFile printer(start.Path, out, messages);
            FLoaded[index] = LoadFile(start, job, printer);
        }
    }

    bool AllLoaded() const
    {
        return std::all_of(FLoaded.begin(), FLoaded.end(), [](bool b) { return b; });
    }

private:
    const TTrackOptions& FOptions;
    const std::string& FSettingsPath;
    std::vector<TFileStart> FStarts;
    std::vector<TStationValues> FStations;
    std::vector<char> FLoaded;  // not vector<bool>: files loaded side by side set their own
    TStationValues FRead;       // as the settings were last read
    TStationValues FApplied;    // SunPos's
    int32_t FZone = 0;
};

}  // namespace

bool PrintFiles(const TTrackOptions& options, const std::string& settingsPath, TOutput& out,
                TOutput& errors)
{
    TFileJobs jobs(options, settingsPath);
    RunJobs(jobs, options.Jobs == 0 ? DefaultJobs() : options.Jobs, out, errors);
    return jobs.AllLoaded();
}

}  // namespace VarnTrack
