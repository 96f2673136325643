// SPDX-License-Identifier: GPL-3.0-or-later
// The pictures that varn-track asks for with --plot, as its Qt-free code sees them: the run to
// draw and a writer that draws it. The drawing itself (TrackPlot.h) needs Qt, so the program
// hands its writer in (main.cpp) and this library stays free of it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/DateTime.h"
#include "pointing/PointingModel.h"
#include "recording/CoordFile.h"
#include "track/TrackOutput.h"

namespace VarnTrack {

// One run's picture: what its titles say and its points, as loaded.
struct TRunPicture {
    std::string FileName;  // as the user named it
    std::string Start;     // the start time, as the output writes it
    std::string Station;   // the station, as the control panel's summary writes it
    std::string Sun;       // the Sun and the air, as SunAndAirText names them
    std::vector<CoordFile::TTrackPoint> Points;
    std::vector<TRecordState> States;  // with a model: each point's part in its fit
    // The picture of several runs: each run's name and the index of its first point.
    std::vector<std::string> RunNames;
    std::vector<std::size_t> RunStarts;
    std::string ReadStopped;  // the error that stopped the reading part-way; empty for none
};

// Writes the picture of `run` to `path` (PNG, SVG or PDF by its extension), with the residuals
// after `model` when it is not null; false with `error` naming the path and the cause.
using TPictureWriter = std::function<bool(const TRunPicture& run, const TModelFit* model,
                                          const std::string& path, std::string& error)>;

// One run of the drift picture (--summary --apply-model --plot PATH): its start and its
// pointing after the model.
struct TDriftRun {
    std::string FileName;                                   // as the user named it
    TDateTime Start = 0;                                    // local clock time
    double ElMean = 0, ElRms = 0, XelMean = 0, XelRms = 0;  // antenna - Sun, arcseconds
};

// Writes the drift picture of `runs` (at least one, in any order) titled `title` to `path`;
// false with `error` naming the path and the cause.
using TDriftWriter =
    std::function<bool(const std::vector<TDriftRun>& runs, const std::string& title,
                       const std::string& path, std::string& error)>;

// What the writer needs done on the program's main thread before it draws on other threads
// (Qt's application is made there); none for a writer that needs nothing. What it returns is
// held until the last picture is drawn.
using TPicturePreparer = std::function<std::shared_ptr<void>()>;

// In a --plot directory: the picture of the pointing model's fit over every run, and the
// name of a run's picture, its file's name without directory and extension, with ".png".
inline constexpr const char* kModelPictureName = "model.png";
std::string RunPictureName(const std::string& file);

// The extension of the last part of `path`, "." included, in lower case; empty for none.
std::string PictureExtension(const std::string& path);

// IsPicturePath: whether `path` ends in .png, .svg or .pdf (any letter case): one picture,
// not a directory of them.
bool IsPicturePath(const std::string& path);

// Whether a file written to `path` may take its place: nothing is there, or a regular file
// (after symbolic links: a link to a regular file has its target replaced). A directory, a
// FIFO or a device of that name is to stay as it is.
bool IsReplaceableByFile(const std::string& path);

// The pictures of a run: where they go and how they are written. Each error is written to the
// `errors` given as a line "varn-track: TEXT".
class TPictures {
public:
    TPictures(const std::string& path, const TPictureWriter& writer);

    bool Wanted() const { return !FPath.empty(); }
    // Whether each run goes to a picture of its own in a directory, not to the one picture.
    bool Directory() const { return FDirectory; }

    // Creates the directory that receives the pictures; false when it cannot be made.
    bool Prepare(TOutput& errors) const;

    // Writes the picture of the run of `file` (its name inside a directory, else the path);
    // false when it cannot be written, or when that path is something other than a regular
    // file (after symbolic links: a link to a regular file has its target replaced).
    bool WriteRun(const std::string& file, const TRunPicture& run, const TModelFit* model,
                  TOutput& errors) const;

    // With a directory: the picture of every run together, with the model's residuals.
    bool WriteModel(const std::vector<TRunPicture>& runs, const TModelFit& model,
                    TOutput& errors) const;

private:
    bool Write(const TRunPicture& run, const TModelFit* model, const std::string& name,
               TOutput& errors) const;

    std::string FPath;
    const TPictureWriter& FWriter;
    bool FDirectory;
};

}  // namespace VarnTrack
