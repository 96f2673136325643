// SPDX-License-Identifier: GPL-3.0-or-later
#include "track/TrackCommand.h"

#include <cstdio>
#include <memory>
#include <new>

#include "platform/AppPaths.h"
#include "platform/Errors.h"
#include "pointing/PointingModel.h"
#include "track/TrackApplyModel.h"
#include "track/TrackCommands.h"
#include "track/TrackFiles.h"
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
    if (pictures.Wanted() && preparePictures)
        preparePictures();
    if (options.Summary)
        out.Write(kSummaryHeader);
    TFilesResult files = PrintFiles(options, settingsPath, pictures, out, errors);
    bool allDone = files.AllDrawn;
    if (options.DriftPicture) {
        out.Flush();
        allDone = WriteDrift(files.Drift, options, writeDrift, errors) && allDone;
    }
    if (options.Model) {
        const TModelFit fit =
            FitModel(files.Offsets, options.Terms, options.Clip.value_or(kDefaultClip),
                     options.Jobs == 0 ? DefaultJobs() : options.Jobs);
        out.Flush();
        if (fit.Used == 0) {
            errors.Write("varn-track: no record to fit the model to: records " +
                         std::to_string(fit.Records) + ", left out " + std::to_string(fit.LeftOut) +
                         " (no Sun point, or the Sun at 85 degrees or higher)\n");
            allDone = false;
        } else {
            out.Write(FormatModelFit(fit));
            out.Flush();
            for (std::size_t i = 0; i < files.ModelRuns.size(); ++i)
                allDone =
                    pictures.WriteRun(files.ModelFiles[i], files.ModelRuns[i], &fit, errors) &&
                    allDone;
            allDone = pictures.WriteModel(files.ModelRuns, fit, errors) && allDone;
        }
    }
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
