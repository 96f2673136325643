// SPDX-License-Identifier: GPL-3.0-or-later
#include "track/TrackPictures.h"

#include <algorithm>

#include <cctype>
#include <filesystem>
#include <system_error>

#include "text/TextUtil.h"

namespace VarnTrack {

// Decides where the pictures of runs go and checks that place before a writer handed in from
// outside draws them. The path alone picks the mode at construction: a picture's extension means
// one file, any other text a directory whose pictures get names of their own. Such a directory
// must exist, by Prepare if need be, before a picture is written. Single runs and the joined
// picture of several end in the same private step, which makes the last checks and reports errors.
std::string PictureExtension(const std::string& path)
{
    const std::size_t dot = path.find_last_of('.');
    const std::size_t slash = path.find_last_of('/');
    // A dot before the last slash belongs to a directory: in "a.b/c" the dot is at 1 and the slash
    // at 3, so there is no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return "";
    std::string extension = path.substr(dot);
    // The cast matters: tolower is undefined for a negative char, which a byte outside ASCII can
    // be.
    for (char& c : extension)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

std::string RunPictureName(const std::string& file)
{
    return TextUtil::FileNameNoExt(file) + ".png";
}

bool IsReplaceableByFile(const std::string& path)
{
    std::error_code statusError;
    const std::filesystem::file_status status = std::filesystem::status(path, statusError);
    // The status follows symbolic links, so a link is judged by its target, and one whose target
    // is missing counts as nothing there.
    return !std::filesystem::exists(status) || std::filesystem::is_regular_file(status);
}

bool IsPicturePath(const std::string& path)
{
    const std::string extension = PictureExtension(path);
    return extension == ".png" || extension == ".svg" || extension == ".pdf";
}

}  // namespace VarnTrack

namespace VarnTrack {

namespace {

void PrintError(TOutput& errors, const std::string& text)
{
    errors.Write("varn-track: " + text + "\n");
}

}  // namespace

// An empty path means that no pictures are wanted, so it is not a directory either. "out.PNG" is
// one picture, while "out" and "plots.v2" are directories. The writer is kept by reference and
// must outlive this object.
TPictures::TPictures(const std::string& path, const TPictureWriter& writer)
    : FPath(path),
      FWriter(writer),
      FDirectory(!path.empty() && !IsPicturePath(path))
{
}

bool TPictures::Prepare(TOutput& errors) const
{
    if (!FDirectory)
        return true;
    std::error_code error;
    std::filesystem::create_directories(FPath, error);
    if (!std::filesystem::is_directory(FPath)) {
        PrintError(errors, DisplayText(FPath) + ": cannot create the directory" +
                               (error ? ": " + error.message() : std::string()));
        return false;
    }
    return true;
}

bool TPictures::WriteRun(const std::string& file, const TRunPicture& run, const TModelFit* model,
                         TOutput& errors) const
{
    // An empty name tells Write to use FPath itself, the one picture.
    return Write(run, model, FDirectory ? RunPictureName(file) : std::string(), errors);
}

bool TPictures::WriteModel(const std::vector<TRunPicture>& runs, const TModelFit& model,
                           TOutput& errors) const
{
    // Nothing to draw is no failure, so the caller sees success.
    if (!FDirectory || runs.empty())
        return true;
    const bool one = runs.size() == 1;
    TRunPicture all{one ? runs.front().FileName : std::to_string(runs.size()) + " runs",
                    runs.front().Start + (one ? "" : " (the first)"),
                    runs.front().Station,
                    runs.front().Sun,
                    {},
                    {},
                    {},
                    {},
                    {}};
    // In start order: the runs' colours ramp by start time.
    std::vector<const TRunPicture*> ordered;
    // Pointers are sorted instead of the runs, which spares copying their points and leaves the
    // caller's order alone.
    for (const TRunPicture& run : runs)
        ordered.push_back(&run);
    // Start is text, so the order is that of its characters; runs with equal starts keep the order
    // given.
    std::stable_sort(
        ordered.begin(), ordered.end(),
        [](const TRunPicture* a, const TRunPicture* b) { return a->Start < b->Start; });
    for (const TRunPicture* each : ordered) {
        const TRunPicture& run = *each;
        all.RunNames.push_back(run.FileName);
        // Taken before this run's points are appended, so it is the index of its first one: runs
        // of 3 and 4 points give 0 and 3.
        all.RunStarts.push_back(all.Points.size());
        if (run.Station != all.Station)
            all.Station = "several";
        // Only the first stopped reading in this order is kept, with its run's name when there are
        // several.
        if (all.ReadStopped.empty() && !run.ReadStopped.empty())
            all.ReadStopped = one ? run.ReadStopped : run.FileName + ": " + run.ReadStopped;
        all.Points.insert(all.Points.end(), run.Points.begin(), run.Points.end());
        // States are matched to points by index, so each run needs as many states as points, or
        // those of later runs shift.
        all.States.insert(all.States.end(), run.States.begin(), run.States.end());
    }
    return Write(all, &model, kModelPictureName, errors);
}

bool TPictures::Write(const TRunPicture& run, const TModelFit* model, const std::string& name,
                      TOutput& errors) const
{
    const std::string path = name.empty() ? FPath : (std::filesystem::path(FPath) / name).string();
    std::string error;
    // Calling an empty std::function would throw, so a program without a writer gets an error line
    // instead.
    if (!FWriter) {
        PrintError(errors, DisplayText(path) + ": this program draws no pictures");
        return false;
    }
    // A picture replaces a regular file, through a symbolic link its target, and nothing else:
    // a device, a FIFO or a directory of that name stays as it is.
    if (!IsReplaceableByFile(path)) {
        PrintError(errors, DisplayText(path) + ": not a regular file");
        return false;
    }
    if (!FWriter(run, model, path, error)) {
        PrintError(errors, DisplayText(error));
        return false;
    }
    return true;
}

}  // namespace VarnTrack
