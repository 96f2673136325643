// The pictures that varn-track asks for with --plot, as its Qt-free code sees them: the run to
// draw and a writer that draws it. The drawing itself (TrackPlot.h) needs Qt, so the program
// hands its writer in (main.cpp) and this library stays free of it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "panel/CoordFile.h"
#include "tools/varn-track/PointingModel.h"

namespace VarnTrack {

// One run's picture: what its titles say and its points, as loaded.
struct TRunPicture {
    std::string FileName;  // as the user named it
    std::string Start;     // the start time, as the output writes it
    std::string Station;   // the station, as the control panel's summary writes it
    std::vector<CoordFile::TTrackPoint> Points;
};

// Writes the picture of `run` to `path` (PNG, SVG or PDF by its extension), with the residuals
// after `model` when it is not null; false with `error` naming the path and the cause.
using TPictureWriter = std::function<bool(const TRunPicture& run, const TModelFit* model,
                                          const std::string& path, std::string& error)>;

// In a --plot directory: the picture of the pointing model's fit over every run, and the
// name of a run's picture, its file's name without directory and extension, with ".png".
inline constexpr const char* kModelPictureName = "model.png";
std::string RunPictureName(const std::string& file);

// The extension of the last part of `path`, "." included, in lower case; empty for none.
std::string PictureExtension(const std::string& path);

// IsPicturePath: whether `path` ends in .png, .svg or .pdf (any letter case): one picture,
// not a directory of them.
bool IsPicturePath(const std::string& path);

}  // namespace VarnTrack
