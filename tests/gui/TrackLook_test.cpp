// SPDX-License-Identifier: GPL-3.0-or-later
// The chart's one look table, as drawn: the plot window's chart and varn-track's picture of a
// run, both rendered, show each axis's line, grid and text in the same colour, the table's.
#include "chart/TrackLook.h"

#include <cstdlib>
#include <map>
#include <ostream>
#include <string>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include "chart/view/Chart.h"
#include "chart/view/ChartColor.h"
#include "plot/HSunPLOTL.h"
#include "track/pictures/TrackPlot.h"

namespace {

// The colour of lines: the most frequent in a strip along them. The colour of text: the
// darkest in a strip over it, since its antialiased edges blend it with the background.
enum class TMeasure { Dominant, Darkest };

// The chart's background: its gradient (cyan to near white) and the picture's white.
bool IsBackground(QRgb pixel)
{
    return qGreen(pixel) == 255 && qBlue(pixel) == 255;
}

// The most frequent colour in `area` besides the background; 0 when there is none.
QRgb DominantColour(const QImage& image, const QRect& area)
{
    std::map<QRgb, int> counts;
    const QRect inside = area & image.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (const QRgb pixel = image.pixel(x, y) | 0xff000000; !IsBackground(pixel))
                ++counts[pixel];
    QRgb best = 0;
    int most = 0;
    for (const auto& [colour, count] : counts)
        if (count > most)
            best = colour, most = count;
    return best;
}

// The darkest colour in `area`.
QRgb DarkestColour(const QImage& image, const QRect& area)
{
    QRgb darkest = 0xffffffff;
    const QRect inside = area & image.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (const QRgb pixel = image.pixel(x, y) | 0xff000000;
                qRed(pixel) + qGreen(pixel) + qBlue(pixel) <
                qRed(darkest) + qGreen(darkest) + qBlue(darkest))
                darkest = pixel;
    return darkest;
}

enum class TPart {
    ElevationLine,
    ElevationGrid,
    ElevationText,
    AzimuthLine,
    AzimuthGrid,
    AzimuthText
};

// The strip that holds `part` in a chart whose plot area is `plot`, with the pixel row of
// elevation 40 and the pixel column of azimuth 180 (grid lines in both charts). Strips keep
// clear of the tick marks and of the other axis.
QRect PartStrip(TPart part, const QRect& plot, int row40, int column180)
{
    const int middleTop = plot.top() + plot.height() / 4;
    const int middleHeight = plot.height() / 2;
    const int middleLeft = plot.left() + plot.width() / 4;
    const int middleWidth = plot.width() / 2;
    switch (part) {
    case TPart::ElevationLine: return QRect(plot.left() - 2, middleTop, 4, middleHeight);
    case TPart::ElevationGrid: return QRect(middleLeft, row40 - 1, middleWidth, 3);
    case TPart::ElevationText: return QRect(0, middleTop, plot.left() - 6, middleHeight);
    case TPart::AzimuthLine: return QRect(middleLeft, plot.bottom() - 1, middleWidth, 4);
    case TPart::AzimuthGrid: return QRect(column180 - 1, middleTop, 3, middleHeight);
    case TPart::AzimuthText: return QRect(middleLeft, plot.bottom() + 6, middleWidth, 40);
    }
    return {};
}

struct TPartCase {
    const char* Name;
    TPart Part;
    TMeasure Measure;
    TColor Expected;
};

void PrintTo(const TPartCase& part, std::ostream* out)
{
    *out << part.Name;
}

// The colour of the part in `strip`, by its name ("#0000ff"). Text counts as the expected
// colour within a few levels of it: its antialiasing may leave no pixel wholly covered.
std::string ColourOf(const QImage& image, const QRect& strip, TMeasure measure, TColor expected)
{
    const QColor colour(measure == TMeasure::Dominant ? DominantColour(image, strip)
                                                      : DarkestColour(image, strip));
    const int tolerance = measure == TMeasure::Dominant ? 0 : 8;
    if (std::abs(colour.red() - expected.R) <= tolerance &&
        std::abs(colour.green() - expected.G) <= tolerance &&
        std::abs(colour.blue() - expected.B) <= tolerance)
        return ToQColor(expected).name().toStdString();
    return colour.name().toStdString();
}

class ChartLook : public ::testing::TestWithParam<TPartCase> {
protected:
    static void SetUpTestSuite()
    {
        // The window as the program shows it, with no track.
        THSunPlotFormL form;
        QApplication::processEvents();
        TChart& chart = form.Chart();
        chart.replot();
        FWindow = chart.toPixmap().toImage().convertToFormat(QImage::Format_RGB32);
        FWindowPlot = chart.axisRect()->rect();
        FWindowRow40 = qRound(chart.yAxis->coordToPixel(40));
        FWindowColumn180 = qRound(chart.xAxis->coordToPixel(180));

        // The picture of an empty run, as varn-track writes it to PNG.
        const VarnTrack::TTrackPicture picture = VarnTrack::MakeTrackPicture(
            {"20240621-1200.CRD", "21.06.2024 12:00:00", "40 N 0 E 0 m", "", ""}, {}, nullptr);
        const QSizeF size(VarnTrack::kPictureWidth, VarnTrack::kPictureHeight);
        FPicture = QImage(size.toSize(), QImage::Format_RGB32);
        {
            QPainter painter(&FPicture);
            VarnTrack::DrawTrackPicture(painter, size, picture);
        }
        const VarnTrack::TPanelFrame frame = VarnTrack::LayoutTrackPicture(picture, size).Chart;
        FPicturePlot = frame.Plot.toRect();
        FPictureRow40 = qRound(frame.Map(180, 40).y());
        FPictureColumn180 = qRound(frame.Map(180, 40).x());
    }

    static inline QImage FWindow, FPicture;
    static inline QRect FWindowPlot, FPicturePlot;
    static inline int FWindowRow40, FWindowColumn180, FPictureRow40, FPictureColumn180;
};

TEST_P(ChartLook, TheWindowAndThePictureDrawThePartInTheTablesColour)
{
    const TPartCase& part = GetParam();
    const std::string expected = ToQColor(part.Expected).name().toStdString();
    EXPECT_EQ(ColourOf(FWindow, PartStrip(part.Part, FWindowPlot, FWindowRow40, FWindowColumn180),
                       part.Measure, part.Expected),
              expected)
        << "the window's";
    EXPECT_EQ(ColourOf(FPicture,
                       PartStrip(part.Part, FPicturePlot, FPictureRow40, FPictureColumn180),
                       part.Measure, part.Expected),
              expected)
        << "the picture's";
}

INSTANTIATE_TEST_SUITE_P(
    Parts, ChartLook,
    ::testing::Values(TPartCase{"ElevationLine", TPart::ElevationLine, TMeasure::Dominant,
                                TrackLook::kElevationAxis.AxisPen.Color},
                      TPartCase{"ElevationGrid", TPart::ElevationGrid, TMeasure::Dominant,
                                TrackLook::kElevationAxis.GridColor},
                      TPartCase{"ElevationText", TPart::ElevationText, TMeasure::Darkest,
                                TrackLook::kElevationAxis.LabelsColor},
                      TPartCase{"AzimuthLine", TPart::AzimuthLine, TMeasure::Dominant,
                                TrackLook::kAzimuthAxis.AxisPen.Color},
                      TPartCase{"AzimuthGrid", TPart::AzimuthGrid, TMeasure::Dominant,
                                TrackLook::kAzimuthAxis.GridColor},
                      TPartCase{"AzimuthText", TPart::AzimuthText, TMeasure::Darkest,
                                TrackLook::kAzimuthAxis.LabelsColor}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
