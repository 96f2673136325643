// SPDX-License-Identifier: GPL-3.0-or-later
// Pictures of runs: read back and looked at, pixel by pixel where the tracks and the residuals
// must lie.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <random>
#include <sstream>
#include <string>

#include <QImage>
#include <QPainter>
#include <QPolygonF>
#include <QSvgRenderer>
#include <gtest/gtest.h>

#include "track/pictures/TrackPlot.h"

namespace {

namespace fs = std::filesystem;
using VarnTrack::TTrackPicture;

constexpr double kDegPerArcsec = 1.0 / 3600.0;

// A run of 20 minutes across the south, the Sun from azimuth 150 to 170 and elevation 30 to
// 35, the antenna `offsetEl` degrees above it and `offsetXel` degrees on the sky toward
// greater azimuth.
std::vector<CoordFile::TTrackPoint> SouthRun(double offsetEl, double offsetXel = 0)
{
    std::vector<CoordFile::TTrackPoint> points;
    for (int t = 0; t < 1200; ++t) {
        const double sunAz = 150 + 20.0 * t / 1200, sunEl = 30 + 5.0 * t / 1200;
        const double antennaAz = sunAz + offsetXel / std::cos(sunEl * std::numbers::pi / 180);
        points.push_back({double(t), antennaAz, sunEl + offsetEl, true, sunAz, sunEl});
    }
    return points;
}

const VarnTrack::TTrackPictureInfo kInfo{"20240621-1200.CRD", "21.06.2024 12:00:00",
                                         "40.0000 N 0.0000 E 0 m",
                                         "ephemeris theory, refraction none", ""};

fs::path TempPath(const std::string& name)
{
    return fs::temp_directory_path() / ("TrackPlot_test_" + std::to_string(getpid()) + name);
}

QImage WrittenPng(const TTrackPicture& picture)
{
    const fs::path path = TempPath(".png");
    std::string error;
    EXPECT_TRUE(VarnTrack::WriteTrackPicture(picture, path.string(), error)) << error;
    QImage image(QString::fromStdString(path.string()));
    fs::remove(path);
    return image;
}

// The pixels of `image` within `radius` of `centre`.
std::vector<QRgb> Around(const QImage& image, QPointF centre, int radius)
{
    std::vector<QRgb> pixels;
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx)
            pixels.push_back(image.pixel(int(centre.x()) + dx, int(centre.y()) + dy) | 0xff000000);
    return pixels;
}

bool Has(const std::vector<QRgb>& pixels, QRgb colour)
{
    return std::find(pixels.begin(), pixels.end(), colour) != pixels.end();
}

TEST(TrackPlot, ChartShowsBothTracksInTheWindowsColours)
{
    const TTrackPicture picture = VarnTrack::MakeTrackPicture(kInfo, SouthRun(5.0), nullptr);
    const QImage image = WrittenPng(picture);
    ASSERT_EQ(image.width(), 1200);
    ASSERT_EQ(image.height(), 900);
    const VarnTrack::TTrackPictureLayout layout =
        VarnTrack::LayoutTrackPicture(picture, QSizeF(1200, 900));
    const QRgb blue = 0xff0000ff, navy = 0xff000080, red = 0xffff0000, orange = 0xffff8040;
    for (std::size_t i = 100; i < picture.Points.size(); i += 250) {
        const CoordFile::TTrackPoint& p = picture.Points[i];
        const std::vector<QRgb> antenna =
            Around(image, layout.Chart.Map(p.AntennaAz, p.AntennaEl), 2);
        const std::vector<QRgb> sun = Around(image, layout.Chart.Map(p.SunAz, p.SunEl), 1);
        // Dense squares overlap: their outlines may hide their fill.
        EXPECT_TRUE(Has(antenna, blue) || Has(antenna, navy)) << i;
        EXPECT_FALSE(Has(antenna, red) || Has(antenna, orange)) << i;
        EXPECT_TRUE(Has(sun, red) || Has(sun, orange)) << i;
        EXPECT_FALSE(Has(sun, blue) || Has(sun, navy)) << i;
    }
    // Away from the tracks, the window's background gradient.
    const QRgb corner = image.pixel(layout.Chart.Map(95, 85).toPoint()) | 0xff000000;
    EXPECT_GE(qGreen(corner), 250);
    EXPECT_GE(qBlue(corner), 250);
    EXPECT_LT(qRed(corner), 223);
}

// The pointing model of IE alone fitted to `points`, with rejection at `clip`.
VarnTrack::TModelFit FitIe(const std::vector<CoordFile::TTrackPoint>& points,
                           double clip = VarnTrack::kDefaultClip)
{
    std::vector<VarnTrack::TModelRecord> records;
    for (const CoordFile::TTrackPoint& p : points)
        records.push_back(VarnTrack::ModelRecord(p, 0));
    VarnTrack::TFitRequest request;
    request.Terms = {VarnTrack::TTerm::IE};
    request.Clip = clip;
    return VarnTrack::FitModel(records, request);
}

// The rows of `colour` in the column at time `seconds` of a residual panel.
std::vector<int> RowsOf(const QImage& image, const VarnTrack::TPanelFrame& frame, double seconds,
                        QRgb colour)
{
    std::vector<int> rows;
    const int x = int(frame.Map(seconds, 0).x());
    for (int y = int(frame.Plot.top()); y <= int(frame.Plot.bottom()); ++y)
        if ((image.pixel(x, y) | 0xff000000) == colour)
            rows.push_back(y);
    return rows;
}

void ExpectCurveAt(const QImage& image, const VarnTrack::TPanelFrame& frame, QRgb colour,
                   double arcsec)
{
    for (double seconds : {100.0, 600.0, 1000.0}) {
        const std::vector<int> rows = RowsOf(image, frame, seconds, colour);
        ASSERT_FALSE(rows.empty()) << seconds;
        const double expected = frame.Map(seconds, arcsec).y();
        for (int row : rows)
            EXPECT_NEAR(row, expected, 2.0) << seconds << " s, " << arcsec << " arcsec";
    }
}

// Records the fit rejected: after the model they are grey crosses held at the panel's edge,
// the panel's scale is that of the records used, and its title's rms is the printed one.
TEST(TrackPlot, RejectedRecordsAreGreyAndSetNoScale)
{
    std::vector<CoordFile::TTrackPoint> points = SouthRun(60 * kDegPerArcsec, -30 * kDegPerArcsec);
    for (std::size_t i = 150; i < points.size(); i += 200)
        points[i].AntennaEl += 3000 * kDegPerArcsec;
    const VarnTrack::TModelFit fit = FitIe(points);
    ASSERT_EQ(fit.Rejected, 6u);  // 150, 350, ..., 1150

    const TTrackPicture picture = VarnTrack::MakeTrackPicture(kInfo, points, &fit, fit.States);
    const VarnTrack::TTrackPictureLayout layout =
        VarnTrack::LayoutTrackPicture(picture, QSizeF(1200, 900));
    EXPECT_LT(layout.Model.YMax, 100);  // not 3000
    EXPECT_GT(layout.Residuals.YMax, 3000);
    EXPECT_EQ(picture.ModelRms, fit.RmsAfter);
    const QImage image = WrittenPng(picture);
    for (std::size_t i = 150; i < points.size(); i += 200) {
        const QPointF edge = layout.Model.Map(points[i].Seconds, layout.Model.YMax);
        EXPECT_TRUE(Has(Around(image, edge + QPointF(0, 2), 3), VarnTrack::kRejectedColour)) << i;
    }
    ExpectCurveAt(image, layout.Model, VarnTrack::kElResidualColour, 0);
}

// With a model: its residuals against the Sun's azimuth and elevation beside a sky map whose
// arrows start at the Sun's places.
TEST(TrackPlot, ModelResidualsAgainstTheSky)
{
    const std::vector<CoordFile::TTrackPoint> points =
        SouthRun(60 * kDegPerArcsec, -30 * kDegPerArcsec);
    const VarnTrack::TModelFit fit = FitIe(points);
    const TTrackPicture picture = VarnTrack::MakeTrackPicture(kInfo, points, &fit, fit.States);
    const VarnTrack::TTrackPictureLayout layout =
        VarnTrack::LayoutTrackPicture(picture, QSizeF(1200, 900));
    EXPECT_LT(layout.Model.Plot.bottom(), layout.ByAzimuth.Plot.top());
    EXPECT_LT(layout.ByAzimuth.Plot.right(), layout.ByElevation.Plot.left());
    EXPECT_LT(layout.ByElevation.Plot.right(), layout.SkyMap.Plot.left());
    EXPECT_LE(layout.SkyMap.Plot.right(), 1200);
    EXPECT_LE(layout.SkyMap.Plot.bottom(), 900);
    EXPECT_NEAR(layout.SkyMap.Plot.width(), layout.SkyMap.Plot.height(), 1e-9);
    EXPECT_LE(layout.ByAzimuth.XMin, 150);
    EXPECT_GE(layout.ByAzimuth.XMax, 170);
    const QImage image = WrittenPng(picture);
    // The d_xel dots at -30 against azimuth, and an arrow at a Sun's place on the map.
    const CoordFile::TTrackPoint& p = points[600];
    EXPECT_TRUE(
        Has(Around(image, layout.ByAzimuth.Map(p.SunAz, -30), 2), VarnTrack::kXelResidualColour));
    const double r = (90 - p.SunEl) / 90, a = p.SunAz * std::numbers::pi / 180;
    EXPECT_TRUE(Has(Around(image, layout.SkyMap.Map(r * std::sin(a), r * std::cos(a)), 3),
                    VarnTrack::kSkyArrowColour));
}

// A picture of several runs draws each run's residuals in its own colour; beyond twelve runs
// the colours ramp from blue to red.
TEST(TrackPlot, RunsAreToldApart)
{
    std::vector<CoordFile::TTrackPoint> first = SouthRun(60 * kDegPerArcsec);
    const std::vector<CoordFile::TTrackPoint> second = SouthRun(-60 * kDegPerArcsec);
    TTrackPicture picture = VarnTrack::MakeTrackPicture(kInfo, first, nullptr);
    picture.Points.insert(picture.Points.end(), second.begin(), second.end());
    const TTrackPicture both = VarnTrack::MakeTrackPicture(kInfo, picture.Points, nullptr);
    picture = both;
    picture.RunNames = {"a.CRD", "b.CRD"};
    picture.RunStarts = {0, first.size()};
    const QImage image = WrittenPng(picture);
    const VarnTrack::TTrackPictureLayout layout =
        VarnTrack::LayoutTrackPicture(picture, QSizeF(1200, 900));
    EXPECT_FALSE(RowsOf(image, layout.Residuals, 600, VarnTrack::RunColour(0, 2)).empty());
    EXPECT_FALSE(RowsOf(image, layout.Residuals, 600, VarnTrack::RunColour(1, 2)).empty());
    EXPECT_NE(VarnTrack::RunColour(0, 2), VarnTrack::RunColour(1, 2));
    EXPECT_EQ(VarnTrack::RunColour(0, 20), qRgb(0, 0, 255));
    EXPECT_EQ(VarnTrack::RunColour(19, 20), qRgb(255, 0, 0));
}

// A run of more than two hours has its time axes in hours.
TEST(TrackPlot, LongRunsAreDrawnInHours)
{
    std::vector<CoordFile::TTrackPoint> points = SouthRun(0.01);
    for (CoordFile::TTrackPoint& p : points)
        p.Seconds *= 9;  // 3 hours
    const TTrackPicture picture = VarnTrack::MakeTrackPicture(kInfo, points, nullptr);
    EXPECT_EQ(picture.SecondsPerTimeUnit, 3600);
    const VarnTrack::TTrackPictureLayout layout =
        VarnTrack::LayoutTrackPicture(picture, QSizeF(1200, 900));
    EXPECT_NEAR(layout.Residuals.XMax, points.back().Seconds / 3600, 1e-12);
    EXPECT_EQ(VarnTrack::MakeTrackPicture(kInfo, SouthRun(0.01), nullptr).SecondsPerTimeUnit, 1);
}

// Constant offsets: 60 arcseconds in elevation, -30 across it; after a model of IE only the
// cross-elevation offset is left.
TEST(TrackPlot, ResidualCurvesLieAtTheirOffsets)
{
    const std::vector<CoordFile::TTrackPoint> points =
        SouthRun(60 * kDegPerArcsec, -30 * kDegPerArcsec);
    const VarnTrack::TModelFit fit = FitIe(points, 0);
    ASSERT_NEAR(fit.Terms[0].Value, 60, 1e-6);

    const TTrackPicture picture = VarnTrack::MakeTrackPicture(kInfo, points, &fit);
    const QImage image = WrittenPng(picture);
    ASSERT_EQ(image.size(), QSize(1200, 900));
    const VarnTrack::TTrackPictureLayout layout =
        VarnTrack::LayoutTrackPicture(picture, QSizeF(1200, 900));
    EXPECT_LT(layout.Residuals.Plot.top(), layout.Model.Plot.top());
    EXPECT_LT(layout.Chart.Plot.bottom(), layout.Residuals.Plot.top());
    ExpectCurveAt(image, layout.Residuals, VarnTrack::kElResidualColour, 60);
    ExpectCurveAt(image, layout.Residuals, VarnTrack::kXelResidualColour, -30);
    ExpectCurveAt(image, layout.Model, VarnTrack::kElResidualColour, 0);
    ExpectCurveAt(image, layout.Model, VarnTrack::kXelResidualColour, -30);
}

std::string FileText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(TrackPlot, SvgAndPdfAreValid)
{
    const TTrackPicture picture = VarnTrack::MakeTrackPicture(kInfo, SouthRun(0.01), nullptr);
    std::string error;

    const fs::path svg = TempPath(".SVG");
    ASSERT_TRUE(VarnTrack::WriteTrackPicture(picture, svg.string(), error)) << error;
    QSvgRenderer renderer(QString::fromStdString(svg.string()));
    EXPECT_TRUE(renderer.isValid());
    EXPECT_EQ(renderer.viewBoxF(), QRectF(0, 0, 1200, 900));
    fs::remove(svg);

    const fs::path pdf = TempPath(".pdf");
    ASSERT_TRUE(VarnTrack::WriteTrackPicture(picture, pdf.string(), error)) << error;
    const std::string text = FileText(pdf);
    EXPECT_EQ(text.rfind("%PDF-", 0), 0u);
    EXPECT_NE(text.find("%%EOF", text.size() - 8), std::string::npos);
    // poppler's reader parses the whole file.
    const std::string command = "pdfinfo '" + pdf.string() + "' 2>&1";
    std::FILE* info = popen(command.c_str(), "r");
    ASSERT_NE(info, nullptr);
    std::string output;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, info))
        output += buffer;
    EXPECT_EQ(pclose(info), 0) << output;
    EXPECT_NE(output.find("Pages:           1"), std::string::npos) << output;
    EXPECT_NE(output.find("1200 x 900 pts"), std::string::npos) << output;
    fs::remove(pdf);
}

TEST(TrackPlot, ReplacesAFileAndReportsFailures)
{
    const TTrackPicture picture = VarnTrack::MakeTrackPicture(kInfo, SouthRun(0.01), nullptr);
    std::string error;
    const fs::path png = TempPath(".png");
    {
        std::ofstream(png) << "old";
    }
    ASSERT_TRUE(VarnTrack::WriteTrackPicture(picture, png.string(), error)) << error;
    EXPECT_EQ(FileText(png).substr(1, 3), "PNG");
    fs::remove(png);

    const std::string missing = (TempPath("-no-such-dir") / "x.png").string();
    EXPECT_FALSE(VarnTrack::WriteTrackPicture(picture, missing, error));
    EXPECT_EQ(error.rfind(missing + ": ", 0), 0u) << error;
    EXPECT_FALSE(VarnTrack::WriteTrackPicture(picture, TempPath(".gif").string(), error));
    EXPECT_NE(error.find("not a .png, .svg or .pdf file"), std::string::npos);
    EXPECT_TRUE(VarnTrack::IsPicturePath("run.PDF"));
    EXPECT_FALSE(VarnTrack::IsPicturePath("plots.d/run"));
}

// A write that the system refuses part-way (here the process's limit on the size of a file,
// which fails the write as a full disk does) is told in the system's own words, and the file
// that was there stays.
TEST(TrackPlot, AWriteThatFailsGivesTheSystemsText)
{
    const TTrackPicture picture = VarnTrack::MakeTrackPicture(kInfo, SouthRun(0.01), nullptr);
    const fs::path png = TempPath("-limited.png");
    {
        std::ofstream(png) << "old";
    }
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto savedSignal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    limited.rlim_cur = 1000;  // bytes: less than any picture
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    std::string error;
    const bool written = VarnTrack::WriteTrackPicture(picture, png.string(), error);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, savedSignal);
    EXPECT_FALSE(written);
    EXPECT_EQ(error, png.string() + ": " + std::strerror(EFBIG));
    EXPECT_EQ(FileText(png), "old");
    fs::remove(png);
}

// Dense tracks: many points a device pixel

// `count` points along a curve across `size`, each off it by a normal noise of `spread` pixels:
// thousands on a pixel column.
std::vector<QPointF> NoisyCurve(std::size_t count, QSizeF size, double spread)
{
    std::mt19937 random(7);
    std::normal_distribution<double> noise(0, spread);
    std::vector<QPointF> points;
    for (std::size_t i = 0; i < count; ++i) {
        const double x = size.width() * double(i) / double(count);
        const double y = size.height() * (0.5 + 0.3 * std::sin(x / 40));
        points.emplace_back(x, y + noise(random));
    }
    return points;
}

QImage Blank(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

// Squares as the chart draws them and dots as the panels against the sky draw them: those
// kept one a pixel draw what all of them draw, pixel for pixel.
TEST(TrackPlot, MarksKeptOneAPixelDrawWhatEveryMarkDraws)
{
    struct TCase {
        VarnTrack::TMarkKind Kind;
        double Half;  // a square's half side; 0 for a dot
    };
    const QSize size(300, 80);
    const std::vector<QPointF> centres = NoisyCurve(100'000, size, 2.0);
    for (const TCase c : {TCase{VarnTrack::TMarkKind::Square, 2},
                          {VarnTrack::TMarkKind::Square, 1},
                          {VarnTrack::TMarkKind::Dot, 0}}) {
        const auto draw = [&](const std::vector<QPointF>& marks) {
            QImage image = Blank(size);
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing, false);
            if (c.Kind == VarnTrack::TMarkKind::Dot) {
                QPen pen(QColor(0, 150, 0), 1);
                pen.setCosmetic(true);
                painter.setPen(pen);
                painter.drawPoints(marks.data(), int(marks.size()));
            } else {
                painter.setPen(QPen(QColor(0, 0, 128), 1));
                painter.setBrush(QColor(0, 0, 255));
                for (const QPointF& m : marks)
                    painter.drawRect(
                        QRectF(m.x() - c.Half, m.y() - c.Half, 2 * c.Half, 2 * c.Half));
            }
            return image;
        };
        const double reach = c.Half + 1;
        const std::vector<QPointF> kept = VarnTrack::OnePerPixel(
            centres, QRectF(QPointF(0, 0), QSizeF(size)).adjusted(-reach, -reach, reach, reach),
            c.Kind);
        EXPECT_LT(kept.size(), centres.size() / 10) << c.Half;
        EXPECT_TRUE(draw(kept) == draw(centres)) << c.Half;
    }
}

// The lit pixels of `image`.
std::size_t LitPixels(const QImage& image)
{
    std::size_t lit = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            lit += image.pixel(x, y) != qRgb(255, 255, 255);
    return lit;
}

// A line through a thousand vertices a pixel column keeps at most four of them a column and
// still lights the pixels of the whole line, but for a few at the columns' edges: fewer than
// one in a hundred. A line of fewer vertices than columns is drawn as it is.
TEST(TrackPlot, DecimatedLinesLightTheLinesPixels)
{
    const QSize size(400, 120);
    const auto draw = [&](const QPolygonF& line) {
        QImage image = Blank(size);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing, false);
        QPen pen(QColor(0, 0, 255), 1);
        pen.setCosmetic(true);
        painter.setPen(pen);
        painter.drawPolyline(line);
        return image;
    };
    const std::vector<QPointF> vertices = NoisyCurve(400'000, size, 6.0);
    const QPolygonF dense(vertices.begin(), vertices.end());
    const QPolygonF kept = VarnTrack::DecimatedLine(dense);
    EXPECT_LE(kept.size(), 4 * (size.width() + 1));
    const QImage all = draw(dense), decimated = draw(kept);
    std::size_t differing = 0;
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            differing += all.pixel(x, y) != decimated.pixel(x, y);
    EXPECT_LT(differing, LitPixels(all) / 100);

    const std::vector<QPointF> few = NoisyCurve(300, size, 6.0);
    const QPolygonF sparse(few.begin(), few.end());
    EXPECT_EQ(VarnTrack::DecimatedLine(sparse), sparse);
}

// A dense run of 200,000 points: its SVG and PDF hold what the pixels show, not every point
// (drawn point by point, some megabytes each), with a model too, whose panels against the
// sky fill with dots: there they hold an image of the dots, and the SVG shows what the PNG
// does.
TEST(TrackPlot, DenseRunsStaySmallAsSvgAndPdf)
{
    std::vector<CoordFile::TTrackPoint> points;
    std::mt19937 random(3);
    std::normal_distribution<double> noise(0, 0.05);
    for (int i = 0; i < 200'000; ++i) {
        const double t = 0.01 * i;
        const double sunAz = 150 + 20.0 * t / 2000, sunEl = 30 + 5.0 * t / 2000;
        points.push_back({t, sunAz + noise(random), sunEl + noise(random), true, sunAz, sunEl});
    }
    const VarnTrack::TModelFit fit = FitIe(points);
    for (const bool model : {false, true}) {
        const TTrackPicture picture =
            VarnTrack::MakeTrackPicture(kInfo, points, model ? &fit : nullptr, fit.States);
        for (const char* extension : {".svg", ".pdf"}) {
            const fs::path path = TempPath(std::string("-dense") + extension);
            std::string error;
            ASSERT_TRUE(VarnTrack::WriteTrackPicture(picture, path.string(), error)) << error;
            EXPECT_LT(fs::file_size(path), 500'000u) << extension << " model " << model;
            if (std::string(extension) == ".svg") {
                QSvgRenderer renderer(QString::fromStdString(path.string()));
                EXPECT_TRUE(renderer.isValid());
                if (model) {
                    QImage shown(1200, 900, QImage::Format_RGB32);
                    QPainter painter(&shown);
                    renderer.render(&painter);
                    painter.end();
                    const QImage png = WrittenPng(picture);
                    const QRect panel = VarnTrack::LayoutTrackPicture(picture, QSizeF(1200, 900))
                                            .ByAzimuth.Plot.toRect()
                                            .adjusted(2, 2, -2, -2);
                    // The dots, whatever lies under them (the grid's dotted lines, drawn by
                    // each renderer its own way).
                    const auto dot = [](QRgb pixel) {
                        return pixel == VarnTrack::kElResidualColour ||
                                       pixel == VarnTrack::kXelResidualColour
                                   ? pixel
                                   : 0;
                    };
                    long lit = 0, differing = 0;
                    for (int y = panel.top(); y <= panel.bottom(); ++y)
                        for (int x = panel.left(); x <= panel.right(); ++x) {
                            lit += dot(png.pixel(x, y)) != 0;
                            differing += dot(png.pixel(x, y)) != dot(shown.pixel(x, y));
                        }
                    EXPECT_GT(lit, panel.width() * panel.height() / 4);
                    EXPECT_EQ(differing, 0) << "of " << lit;
                }
            }
            fs::remove(path);
        }
    }
}

// A run of 300,000 records has its residuals worked out in pieces side by side: each record's
// are those of the whole run worked out in one go, before the model and after it.
TEST(TrackPlot, ResidualsOfALargeRunAreEachRecords)
{
    std::vector<CoordFile::TTrackPoint> points;
    for (int i = 0; i < 300'000; ++i) {
        const double t = 0.01 * i;
        const double sunAz = 150 + 20.0 * t / 3000, sunEl = 30 + 5.0 * t / 3000;
        points.push_back(
            {t, sunAz + 0.01 * std::sin(t), sunEl + 0.01 * std::cos(t), i % 7 != 3, sunAz, sunEl});
    }
    std::vector<VarnTrack::TModelRecord> records;
    for (const CoordFile::TTrackPoint& p : points)
        records.push_back(VarnTrack::ModelRecord(p, 0));
    const VarnTrack::TModelFit fit = FitIe(points);
    std::vector<double> dEl, dXel, modelDEl, modelDXel;
    VarnTrack::ModelResiduals(records, VarnTrack::TMountFaults{}, dEl, dXel);
    VarnTrack::ModelResiduals(records, fit.Faults, modelDEl, modelDXel);
    const TTrackPicture picture = VarnTrack::MakeTrackPicture(kInfo, points, &fit);
    const auto same = [](const std::vector<double>& a, const std::vector<double>& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](double x, double y) {
            return x == y || (std::isnan(x) && std::isnan(y));
        });
    };
    EXPECT_TRUE(same(picture.DEl, dEl));
    EXPECT_TRUE(same(picture.DXel, dXel));
    EXPECT_TRUE(same(picture.ModelDEl, modelDEl));
    EXPECT_TRUE(same(picture.ModelDXel, modelDXel));
}

}  // namespace
