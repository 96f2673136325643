// SPDX-License-Identifier: GPL-3.0-or-later
#include "track/TrackCommand.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/AppPaths.h"
#include "platform/Errors.h"
#include "pointing/AppliedModel.h"
#include "pointing/ModelFile.h"
#include "pointing/PointingModel.h"
#include "track/TrackApplyModel.h"
#include "track/TrackCommands.h"
#include "track/TrackFiles.h"
#include "track/TrackOffsets.h"
#include "track/TrackOptionTable.h"
#include "track/TrackOptions.h"
#include "track/TrackOutput.h"
#include "track/TrackParallel.h"
#include "track/TrackPrinters.h"

namespace VarnTrack {

namespace {

void PrintError(const std::string& text)
{
    std::fprintf(stderr, "varn-track: %s\n", text.c_str());
}

constexpr const char* kTheorySunWarning =
    "varn-track: the compact theory's Sun is 0.005 to 0.012 degrees from the true Sun; the "
    "model absorbs that error\n";
constexpr const char* kNoRefractionWarning =
    "varn-track: no refraction is applied to the Sun; a radio antenna points at the refracted "
    "Sun and should give '--refraction radio'\n";

TFitRequest FitRequest(const TTrackOptions& options)
{
    TFitRequest request;
    request.Terms = options.Terms;
    request.Choose = options.ChooseTerms;
    request.Fixed = options.Fixed;
    request.Clip = options.Clip.value_or(kDefaultClip);
    request.MinElevation = options.MinElevation.value_or(kDefaultMinElevation);
    request.MaxElevation = options.MaxElevation.value_or(kDefaultMaxElevation);
    request.Weights = options.Weights.value_or(TRunWeights::Run);
    request.Threads = options.Jobs == 0 ? DefaultJobs() : options.Jobs;
    // A model to refine: the fit starts from its values and prints the whole new model.
    if (options.AppliedModel)
        request.Start = options.AppliedModel->File().AppliedValues();
    return request;
}

const char* AxisText(TRecordState state)
{
    switch (state) {
    case TRecordState::RejectedEl: return "el";
    case TRecordState::RejectedXel: return "xel";
    case TRecordState::RejectedBoth: return "both";
    case TRecordState::LeftOut:
    case TRecordState::Used: break;
    }
    return "";
}

// --rejected: the rejected records as CSV, with their residuals after the fit; false, with
// the error written, when the file cannot be written.
bool WriteRejected(const TTrackOptions& options, std::span<const TModelRecord> records,
                   const TModelFit& fit, TOutput& errors)
{
    const std::string& path = options.RejectedPath;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    bool good = file != nullptr;
    if (good) {
        std::string text = "# " + RunSunText(options.Sun, options.Offsets && !options.CheckSun) +
                           "\nfile,t,d_el,d_xel,axis\n";
        for (std::size_t r = 0; r < records.size(); ++r) {
            const TRecordState state = fit.States[r];
            if (state == TRecordState::Used || state == TRecordState::LeftOut)
                continue;
            double dEl, dXel;
            ModelResidual(records[r], fit.Faults, dEl, dXel);
            text += CsvField(DisplayText(options.Files[records[r].File])) + "," +
                    NumberText(records[r].Time) + "," + NumberText(dEl) + "," + NumberText(dXel) +
                    "," + AxisText(state) + "\n";
            if (text.size() > (1u << 16)) {
                good = std::fwrite(text.data(), 1, text.size(), file) == text.size() && good;
                text.clear();
            }
        }
        good = std::fwrite(text.data(), 1, text.size(), file) == text.size() && good;
        good = std::fclose(file) == 0 && good;
    }
    if (!good)
        errors.Write("varn-track: " + DisplayText(path) + ": cannot write the rejected records\n");
    return good;
}

// The station and the span of the records that the fit used, the model file's second comment
// line; none when the runs' stations differ (by the model file's own tolerance) or no used
// record has a start.
std::optional<TModelOrigin> ModelOrigin(const TFilesResult& files, const TModelFit& fit)
{
    std::optional<TModelOrigin> origin;
    for (std::size_t r = 0; r < files.Records.size(); ++r) {
        if (fit.States[r] != TRecordState::Used)
            continue;
        const TModelRecord& record = files.Records[r];
        const SunPos::TStation& station = files.Stations[record.File];
        const TDateTime start = files.StartsUtc[record.File];
        if (start <= 0)
            return std::nullopt;
        const TDateTime utc = start + record.Time / 86400.0;
        if (!origin) {
            origin = TModelOrigin{station.Latitude, station.Longitude, station.Height, utc, utc};
        } else if (!StationMismatch(*origin, station).empty()) {
            return std::nullopt;
        }
        origin->FirstUtc = std::min(origin->FirstUtc, utc);
        origin->LastUtc = std::max(origin->LastUtc, utc);
    }
    return origin;
}

// --model --plot: each run's picture after the fit and the picture of them all, side by side
// on the pool, their errors in that order.
class TModelPictureJobs : public TJobs {
public:
    TModelPictureJobs(const TPictures& pictures, const TFilesResult& files, const TModelFit& fit)
        : FPictures(pictures),
          FFiles(files),
          FFit(fit),
          FDrawn(files.ModelRuns.size() + 1, false)
    {
    }

    std::size_t Count() const override { return FDrawn.size(); }

    void Run(std::size_t index, TJob& job) override
    {
        TOutput errors(job.Output(), TStream::Err);
        try {
            FDrawn[index] = index < FFiles.ModelRuns.size()
                                ? FPictures.WriteRun(FFiles.ModelFiles[index],
                                                     FFiles.ModelRuns[index], &FFit, errors)
                                : FPictures.WriteModel(FFiles.ModelRuns, FFit, errors);
        } catch (const std::bad_alloc&) {
            errors.Write(std::string("varn-track: ") + kOutOfMemoryText + "\n");
        }
    }

    bool AllDrawn() const
    {
        return std::all_of(FDrawn.begin(), FDrawn.end(), [](char drawn) { return drawn != 0; });
    }

private:
    const TPictures& FPictures;
    const TFilesResult& FFiles;
    const TModelFit& FFit;
    std::vector<char> FDrawn;  // not vector<bool>: pictures drawn side by side set their own
};

// --model: the fit of every file's records, its report, the rejected records and the
// pictures; false when there was nothing to fit or something could not be written.
bool FitAndReport(const TTrackOptions& options, TFilesResult& files, const TPictures& pictures,
                  TOutput& out, TOutput& errors)
{
    const TFitRequest request = FitRequest(options);
    const TModelFit fit = FitModel(files.Records, request);
    out.Flush();
    if (fit.Used == 0) {
        errors.Write("varn-track: no record to fit the model to: records " +
                     std::to_string(fit.Records) + ", left out " + std::to_string(fit.LeftOut) +
                     " (no Sun point, the Sun outside " + NumberText(request.MinElevation) +
                     " to " + NumberText(request.MaxElevation) +
                     " degrees, or a file that did not load)\n");
        return false;
    }
    if (const std::optional<TModelOrigin> origin = ModelOrigin(files, fit))
        out.Write(FormatModelOrigin(*origin));
    out.Write(FormatModelFit(fit));
    out.Flush();
    if (!fit.Converged)
        errors.Write("varn-track: the model's fit did not converge in " +
                     std::to_string(fit.Iterations) + " iterations\n");
    bool done = options.RejectedPath.empty() || WriteRejected(options, files.Records, fit, errors);
    for (std::size_t i = 0; i < files.ModelRuns.size(); ++i) {
        TRunPicture& run = files.ModelRuns[i];
        const auto first = fit.States.begin() + long(files.ModelRunFirst[i]);
        run.States.assign(first, first + long(run.Points.size()));
    }
    TModelPictureJobs jobs(pictures, files, fit);
    RunJobs(jobs, options.Jobs == 0 ? DefaultJobs() : options.Jobs, out, errors);
    return jobs.AllDrawn() && done;
}

// --eop: the Earth orientation file, read once before the files; empty `error` and no table
// without the option.
std::shared_ptr<const EarthOrientation::TTable> ReadEarthOrientation(const std::string& path,
                                                                     std::string& error)
{
    if (path.empty())
        return nullptr;
    try {
        return std::make_shared<const EarthOrientation::TTable>(
            EarthOrientation::TTable::Read(path));
    } catch (const EInOutError& e) {
        error = path + ": " + e.what();
    } catch (const std::exception& e) {
        error = e.what();
    }
    return nullptr;
}

// --apply-model: the model file, read once before the files; empty `error` and no model
// without the option.
std::shared_ptr<const TAppliedModel> ReadAppliedModel(const std::string& path, std::string& error)
{
    if (path.empty())
        return nullptr;
    try {
        return std::make_shared<const TAppliedModel>(path);
    } catch (const EInOutError& e) {
        error = DisplayText(path) + ": " + e.what();
    } catch (const std::exception& e) {
        error = DisplayText(e.what());
    }
    return nullptr;
}

// The drift picture of `runs` to `path`; false, with its error on `errors`, when it cannot be
// written.
bool WriteDrift(const std::vector<TDriftRun>& runs, const TTrackOptions& options,
                const TDriftWriter& writeDrift, TOutput& errors)
{
    const std::string& path = options.PlotPath;
    std::string error;
    if (runs.empty())
        error = DisplayText(path) + ": no run with a Sun point to draw";
    else if (!writeDrift)
        error = DisplayText(path) + ": this program draws no pictures";
    else if (!IsReplaceableByFile(path))
        error = DisplayText(path) + ": not a regular file";
    else if (writeDrift(runs, "After the model " + DisplayText(options.ApplyModelPath), path,
                        error))
        return true;
    else
        error = DisplayText(error);
    errors.Write("varn-track: " + error + "\n");
    return false;
}

int Track(const TTrackOptions& givenOptions, const TPictureWriter& writePicture,
          const TPicturePreparer& preparePictures, const TDriftWriter& writeDrift)
{
    TTrackOptions options = givenOptions;
    std::string eopError;
    options.Sun.Orientation = ReadEarthOrientation(options.EopPath, eopError);
    if (!eopError.empty()) {
        PrintError(eopError);
        return kNotAllLoaded;
    }
    std::string modelError;
    options.AppliedModel = ReadAppliedModel(options.ApplyModelPath, modelError);
    if (!modelError.empty()) {
        PrintError(modelError);
        return kNotAllLoaded;
    }

    const std::string settingsPath =
        options.SettingsPath.empty() ? AppPaths::SettingsFilePath() : options.SettingsPath;
    if (!options.CommandsPath.empty()) {
        TOutput errors(stderr);
        return WriteCommands(options, settingsPath, errors);
    }
    // The drift picture is drawn once every file is read, not a picture per run.
    const TPictures pictures(options.DriftPicture ? std::string() : options.PlotPath, writePicture);
    TOutput out(stdout), errors(stderr);
    if (!pictures.Prepare(errors))
        return kNotAllLoaded;
    // Made once, before the pool draws pictures side by side, and held until the last one.
    const std::shared_ptr<void> drawing =
        (pictures.Wanted() || options.DriftPicture) && preparePictures ? preparePictures()
                                                                       : nullptr;
    // Say what was assumed, before anything else.
    // Offsets tables bring their own Sun, the source position; --check-sun tests it.
    const bool givenSun = options.Offsets && !options.CheckSun;
    const bool arcseconds = options.Model || options.Residuals || pictures.Wanted();
    if (arcseconds && !givenSun && options.EphemerisGiven &&
        options.Sun.Ephemeris == TEphemeris::Theory)
        errors.Write(kTheorySunWarning);
    if (options.Model && !givenSun && !options.RefractionGiven)
        errors.Write(kNoRefractionWarning);
    errors.Flush();
    out.Write("# " + RunSunText(options.Sun, givenSun) + "\n");
    if (options.Summary)
        out.Write(kSummaryHeader);
    TFilesResult files = PrintFiles(options, settingsPath, pictures, out, errors);
    bool allDone = files.AllDrawn;
    if (options.DriftPicture) {
        out.Flush();
        allDone = WriteDrift(files.Drift, options, writeDrift, errors) && allDone;
    }
    if (options.Model)
        allDone = FitAndReport(options, files, pictures, out, errors) && allDone;
    out.Flush();
    errors.Flush();
    if (!out.Good()) {
        PrintError("error writing the standard output");
        return kNotAllLoaded;
    }
    return files.AllLoaded && allDone ? kAllLoaded : kNotAllLoaded;
}

// Prints `text` on standard output as the whole result of the run.
int PrintAlone(const std::string& text)
{
    std::fputs(text.c_str(), stdout);
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? kAllLoaded : kNotAllLoaded;
}

}  // namespace

int RunCommandLine(const std::vector<std::string>& args, const TPictureWriter& writePicture,
                   const TPicturePreparer& preparePictures, const TDriftWriter& writeDrift)
{
    TTrackOptions options;
    std::string error;
    if (!ParseOptions(args, options, error)) {
        std::fprintf(stderr, "varn-track: %s\n%s\n", DisplayText(error).c_str(),
                     TryHelpText().c_str());
        return kUsageError;
    }
    switch (options.Action) {
    case TTrackAction::Help: return PrintAlone(UsageText());
    case TTrackAction::Version: return PrintAlone(VersionText("varn-track", VARN_VERSION));
    case TTrackAction::Track: break;
    }
    for (const std::string& note : options.NoEffect)
        PrintError(note);
    try {
        return Track(options, writePicture, preparePictures, writeDrift);
    } catch (const std::bad_alloc&) {  // outside a file's load, which reports its own
        std::fprintf(stderr, "varn-track: %s\n", kOutOfMemoryText);
        return kNotAllLoaded;
    }
}

}  // namespace VarnTrack
