// SPDX-License-Identifier: GPL-3.0-or-later
// Pictures of tracking runs, drawn without a display: the azimuth/elevation chart with the
// antenna's and the Sun's tracks in the plot window's look (chart/TrackLook.h: its gradient,
// axis colours and point shapes), below it the
// residuals antenna - Sun against the time since the start, and with a pointing model the
// residuals after it; and the drift of many runs' pointing after a model. PNG (1200 x 900
// pixels), SVG or PDF by the file's extension.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <QPainter>
#include <QPolygonF>
#include <QRectF>

#include "pointing/PointingModel.h"
#include "recording/CoordFile.h"
#include "track/TrackPictures.h"

namespace VarnTrack {

inline constexpr int kPictureWidth = 1200, kPictureHeight = 900;

// What the titles say about the run.
struct TTrackPictureInfo {
    std::string FileName;     // as the user named it
    std::string Start;        // the start time, as the caller writes it
    std::string Station;      // the station, as the caller writes it
    std::string Sun;          // the Sun and the air, as the outputs' first line names them
    std::string ReadStopped;  // the error that stopped the reading part-way; empty for none
};

// A run ready to draw: its points (degrees, seconds since the start) and the residuals,
// arcseconds, one per point (NaN where a point has no Sun): d_el, d_xel before the model,
// and after it when HasModel: of the records the fit used (NaN for the others), and apart
// those of the records it rejected.
struct TTrackPicture {
    TTrackPictureInfo Info;
    std::vector<CoordFile::TTrackPoint> Points;
    std::vector<double> DEl, DXel;
    double SecondsPerTimeUnit = 1;  // 3600 (hours) for a run of more than two hours
    bool HasModel = false;
    std::string ModelTerms;  // e.g. "IA,CA(held),TF=25.0000"
    double ModelRms = 0;     // arcseconds: the fit's rms after, as printed
    std::vector<double> ModelDEl, ModelDXel;
    std::vector<double> RejectedDEl, RejectedDXel;
    // A picture of several runs: each run's name and the index of its first point, in the
    // runs' order; the time panels draw each run in its own colour.
    std::vector<std::string> RunNames;
    std::vector<std::size_t> RunStarts;
};

inline constexpr std::size_t kMaxRunColours = 12;  // beyond, a ramp by start time

// RunColour: the colour of run `index` of `runs` in the time panels: one of kMaxRunColours
// distinct colours, or beyond them a ramp from blue to red in the runs' order. Its d_xel
// series is drawn lighter.
QRgb RunColour(std::size_t index, std::size_t runs);

// MakeTrackPicture: the picture of `points`, with the residuals after `model` when it is not
// null (the fit of the pointing model), `states` each point's part in that fit (every point
// used when empty).
TTrackPicture MakeTrackPicture(const TTrackPictureInfo& info,
                               std::vector<CoordFile::TTrackPoint> points, const TModelFit* model,
                               const std::vector<TRecordState>& states = {});

// How the aliased painter puts a mark on the device's pixels: a square by its centre's
// integer part, a dot (a one-pixel point) by the pixel nearest its centre.
enum class TMarkKind { Square, Dot };

// MarkPixel: the device pixel of a mark of `kind` centred at `centre` (device pixels).
QPoint MarkPixel(QPointF centre, TMarkKind kind);

// OnePerPixel: of the marks of one shape and colour, of `kind`, centred at `centres` in drawing
// order, those that can show within `area`, one a device pixel: the last drawn on it (marks
// on one pixel lie one over another: only the last shows), in the drawing order. The painter
// puts the squares and dots of one pixel on the same pixels, so the kept ones draw the
// picture that all of them draw, at the cost of the pixels instead of the points: a dense
// track of a million points costs what its pixels do.
std::vector<QPointF> OnePerPixel(const std::vector<QPointF>& centres, const QRectF& area,
                                 TMarkKind kind);

// DecimatedLine: a line through the vertices `line` as the device pixels can show it (the
// standard min-max decimation): of the vertices in one pixel column the first, the lowest,
// the highest and the last, in their order. The one-pixel line drawn through them covers the
// pixels of the whole line but for a pixel here and there at a column's edge; a column of at
// most four vertices keeps them all, so a line of fewer vertices than columns is drawn as it
// is.
QPolygonF DecimatedLine(const QPolygonF& line);

// A line of one colour broken where values are missing: its pieces of two or more vertices
// and its lone vertices, drawn as dots.
struct TBrokenLine {
    std::vector<QPolygonF> Pieces;
    std::vector<QPointF> Dots;
};

// DecimatedLine: the broken `line` as the device pixels within `area` can show it: each piece
// decimated, the pieces that lie within one pixel column joined where their rows overlap or
// touch, and the dots one a pixel (OnePerPixel). A dense line broken every few vertices (the
// records a model's fit rejected) then costs what its pixels do. Its pieces and dots may be
// drawn in any order.
TBrokenLine DecimatedLine(const TBrokenLine& line, const QRectF& area);

// One panel's plot area in the picture and the ranges its axes show.
struct TPanelFrame {
    QRectF Plot;
    double XMin = 0, XMax = 1, YMin = 0, YMax = 1;
    QPointF Map(double x, double y) const;
};

struct TTrackPictureLayout {
    TPanelFrame Chart, Residuals, Model;  // Model only with a model
    // With a model: its residuals against the Sun's azimuth and elevation, degrees, and the
    // sky map of residual vectors (X, Y the map's own units: the horizon at radius 1, north
    // up, east to the right).
    TPanelFrame ByAzimuth, ByElevation, SkyMap;
};

// The residual panels' colours: d_el and d_xel.
inline constexpr QRgb kElResidualColour = 0xff0000ff;   // blue
inline constexpr QRgb kXelResidualColour = 0xff009600;  // green
inline constexpr QRgb kRejectedColour = 0xffa0a0a0;     // grey crosses, after the model
inline constexpr QRgb kSkyArrowColour = 0xffc80000;     // the sky map's residual vectors

// LayoutTrackPicture: where the panels lie in a picture of `size` and what their axes show.
TTrackPictureLayout LayoutTrackPicture(const TTrackPicture& picture, QSizeF size);

// DrawTrackPicture: draws the picture into `painter`, whose device is `size` units large.
void DrawTrackPicture(QPainter& painter, QSizeF size, const TTrackPicture& picture);

// WriteTrackPicture: writes the picture to `path` as PNG, SVG or PDF by its extension,
// replacing a file of that name. False with `error` naming the path and the cause when the
// extension is none of these or the file cannot be written.
// Notes: creates an offscreen QGuiApplication when the program has none, so that fonts work
// without a display. Pictures may be drawn on several threads at once, each into its own
// image, generator or writer, once PreparePictures has made the application.
bool WriteTrackPicture(const TTrackPicture& picture, const std::string& path, std::string& error);

// PreparePictures: makes the offscreen QGuiApplication that WriteTrackPicture needs, when the
// program has none, and keeps Qt's warnings (of the offscreen platform, of fonts) off standard
// error until the guard returned is released; on the main thread, before pictures are drawn on
// other threads, the guard held until the last is drawn.
std::shared_ptr<void> PreparePictures();

// WriteRunPicture: the picture of a run as varn-track gathers it, drawn and written as
// WriteTrackPicture does; varn-track's TPictureWriter.
bool WriteRunPicture(const TRunPicture& run, const TModelFit* model, const std::string& path,
                     std::string& error);

// DrawDriftPicture: the drift picture of `runs` into `painter`, whose device is `size` units
// large: each run's mean d_el and d_xel after the model, with their rms as bars, against the
// days since the earliest run's start.
void DrawDriftPicture(QPainter& painter, QSizeF size, const std::vector<TDriftRun>& runs,
                      const std::string& title);

// WriteDriftPicture: the drift picture written as WriteTrackPicture writes a run's; varn-track's
// TDriftWriter.
bool WriteDriftPicture(const std::vector<TDriftRun>& runs, const std::string& title,
                       const std::string& path, std::string& error);

}  // namespace VarnTrack
