#include "tools/varn-track/TrackCommand.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <new>
#include <system_error>

#include "ephemeris/SunPos.h"
#include "panel/Station.h"
#include "platform/AppPaths.h"
#include "platform/Errors.h"
#include "tools/varn-track/PointingModel.h"
#include "tools/varn-track/TrackLoad.h"
#include "tools/varn-track/TrackOptions.h"
#include "tools/varn-track/TrackOutput.h"
#include "tools/varn-track/TrackPrinters.h"

namespace VarnTrack {

namespace {

void PrintError(const std::string& text)
{
    std::fprintf(stderr, "varn-track: %s\n", text.c_str());
}

// Hands every event on to `next` and keeps the file's start and points for its picture.
class TPointKeeper : public TTrackEvents {
public:
    explicit TPointKeeper(TTrackEvents& next) : FNext(next) {}

    void Start(TDateTime nameStart) override
    {
        FStart = nameStart;
        FNext.Start(nameStart);
    }
    void Message(const std::string& text) override { FNext.Message(text); }
    void Point(const CoordFile::TTrackPoint& point) override
    {
        FPoints.push_back(point);
        FNext.Point(point);
    }

    TDateTime FStart = 0;
    std::vector<CoordFile::TTrackPoint> FPoints;

private:
    TTrackEvents& FNext;
};

// --model: a file's messages, and its records' offsets from the Sun gathered for the fit.
class TOffsetGatherer : public TTrackEvents {
public:
    TOffsetGatherer(const std::string& fileName, TMessageWriter& messages,
                    std::vector<TOffsetRecord>& offsets)
        : FFileName(fileName),
          FMessages(messages),
          FOffsets(offsets)
    {
    }

    void Start(TDateTime) override {}
    void Message(const std::string& text) override { FMessages.Write(FFileName, text); }
    void Point(const CoordFile::TTrackPoint& point) override
    {
        FOffsets.push_back(
            OffsetRecord(point.AntennaAz, point.AntennaEl, point.HasSun, point.SunAz, point.SunEl));
    }

private:
    std::string FFileName;
    TMessageWriter& FMessages;
    std::vector<TOffsetRecord>& FOffsets;
};

// The pictures of a run: where they go and how they are written.
class TPictures {
public:
    TPictures(const std::string& path, const TPictureWriter& writer)
        : FPath(path),
          FWriter(writer),
          FDirectory(!path.empty() && !IsPicturePath(path))
    {
    }

    bool Wanted() const { return !FPath.empty(); }

    // Creates the directory that receives the pictures; false, with the error printed, when
    // it cannot be made.
    bool Prepare() const
    {
        if (!FDirectory)
            return true;
        std::error_code error;
        std::filesystem::create_directories(FPath, error);
        if (!std::filesystem::is_directory(FPath)) {
            PrintError(DisplayText(FPath) + ": cannot create the directory" +
                       (error ? ": " + error.message() : std::string()));
            return false;
        }
        return true;
    }

    // Writes the picture of the run of `file` (its name inside a directory, else the path);
    // false, with the error printed, when it cannot be written.
    bool WriteRun(const std::string& file, const TRunPicture& run, const TModelFit* model) const
    {
        return Write(run, model, FDirectory ? RunPictureName(file) : std::string());
    }

    // With a directory: the picture of every run together, with the model's residuals.
    bool WriteModel(const std::vector<TRunPicture>& runs, const TModelFit& model) const
    {
        if (!FDirectory || runs.empty())
            return true;
        const bool one = runs.size() == 1;
        TRunPicture all{one ? runs.front().FileName : std::to_string(runs.size()) + " runs",
                        runs.front().Start + (one ? "" : " (the first)"),
                        runs.front().Station,
                        {}};
        for (const TRunPicture& run : runs) {
            if (run.Station != all.Station)
                all.Station = "several";
            all.Points.insert(all.Points.end(), run.Points.begin(), run.Points.end());
        }
        return Write(all, &model, kModelPictureName);
    }

private:
    bool Write(const TRunPicture& run, const TModelFit* model, const std::string& name) const
    {
        const std::string path =
            name.empty() ? FPath : (std::filesystem::path(FPath) / name).string();
        std::string error;
        if (!FWriter) {
            PrintError(DisplayText(path) + ": this program draws no pictures");
            return false;
        }
        if (!FWriter(run, model, path, error)) {
            PrintError(DisplayText(error));
            return false;
        }
        return true;
    }

    std::string FPath;
    const TPictureWriter& FWriter;
    bool FDirectory;
};

int Track(const TTrackOptions& options, const TPictureWriter& writePicture)
{
    const std::string settingsPath =
        options.SettingsPath.empty() ? AppPaths::SettingsFilePath() : options.SettingsPath;
    const TPictures pictures(options.PlotPath, writePicture);
    if (!pictures.Prepare())
        return kNotAllLoaded;
    TOutput out(stdout);
    TMessageWriter messages(out, stderr);
    // The time zone lives across the files, as the window's does across loads.
    int32_t zone = 0;
    bool allLoaded = true, allDone = true;
    std::vector<TOffsetRecord> offsets;
    // With --model the pictures wait for the fit: the runs and their files.
    std::vector<TRunPicture> modelRuns;
    std::vector<std::string> modelFiles;
    if (options.Summary)
        out.Write(kSummaryHeader);
    for (const std::string& file : options.Files) {
        TRowPrinter rows(file, out, messages, options.Residuals);
        TSummaryPrinter summary(file, out, messages);
        TOffsetGatherer gatherer(file, messages, offsets);
        TTrackEvents& printer = options.Model     ? static_cast<TTrackEvents&>(gatherer)
                                : options.Summary ? static_cast<TTrackEvents&>(summary)
                                                  : static_cast<TTrackEvents&>(rows);
        TPointKeeper keeper(printer);
        if (!LoadFile(file, settingsPath, zone, options.Sun,
                      pictures.Wanted() ? static_cast<TTrackEvents&>(keeper) : printer))
            allLoaded = false;
        if (options.Summary)
            summary.WriteRow();
        if (!pictures.Wanted() || keeper.FPoints.empty())
            continue;
        // The station as this file's settings gave it.
        TRunPicture run{
            DisplayText(file), StartText(keeper.FStart),
            Station::Summary(SunPos::StationLat, SunPos::StationLong, SunPos::StationHeight, zone),
            std::move(keeper.FPoints)};
        out.Flush();
        if (options.Model) {
            modelRuns.push_back(std::move(run));
            modelFiles.push_back(file);
        } else if (!pictures.WriteRun(file, run, nullptr))
            allDone = false;
    }

    if (options.Model) {
        const TModelFit fit = FitModel(offsets, options.Terms, options.Clip.value_or(kDefaultClip));
        if (fit.Used == 0) {
            out.Flush();
            PrintError("no record to fit the model to: records " + std::to_string(fit.Records) +
                       ", left out " + std::to_string(fit.LeftOut) +
                       " (no Sun point, or the Sun at 85 degrees or higher)");
            allDone = false;
        } else {
            out.Write(FormatModelFit(fit));
            out.Flush();
            for (std::size_t i = 0; i < modelRuns.size(); ++i)
                allDone = pictures.WriteRun(modelFiles[i], modelRuns[i], &fit) && allDone;
            allDone = pictures.WriteModel(modelRuns, fit) && allDone;
        }
    }
    out.Flush();
    if (!out.Good()) {
        PrintError("error writing the standard output");
        return kNotAllLoaded;
    }
    return allLoaded && allDone ? kAllLoaded : kNotAllLoaded;
}

// Prints `text` on standard output as the whole result of the run.
int PrintAlone(const std::string& text)
{
    std::fputs(text.c_str(), stdout);
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? kAllLoaded : kNotAllLoaded;
}

}  // namespace

int RunCommandLine(const std::vector<std::string>& args, const TPictureWriter& writePicture)
{
    TTrackOptions options;
    std::string error;
    if (!ParseOptions(args, options, error)) {
        std::fprintf(stderr, "varn-track: %s\n%s", DisplayText(error).c_str(), UsageText().c_str());
        return kUsageError;
    }
    switch (options.Action) {
    case TTrackAction::Help: return PrintAlone(UsageText());
    case TTrackAction::Version: return PrintAlone("varn-track " VARN_VERSION "\n");
    case TTrackAction::Track: break;
    }
    try {
        return Track(options, writePicture);
    } catch (const std::bad_alloc&) {  // outside a file's load, which reports its own
        std::fprintf(stderr, "varn-track: %s\n", kOutOfMemoryText);
        return kNotAllLoaded;
    }
}

}  // namespace VarnTrack
