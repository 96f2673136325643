// SPDX-License-Identifier: GPL-3.0-or-later
// The chart widget: mouse zoom, undo and scroll, axis clicks, repaint requests, the labels
// and the drawing, on a real (offscreen) widget driven by synthetic mouse events.
#include "chart/view/Chart.h"

#include <cmath>
#include <limits>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QRubberBand>
#include <gtest/gtest.h>

#include "chart/view/SeriesPlottable.h"

namespace {

// One received axis click. The fields stand in the order of the signal's arguments, so the handler
// in SetUp can fill it with a plain brace list.
struct TAxisClick {
    TChartAxis* Axis;
    Qt::MouseButton Button;
    Qt::KeyboardModifiers Modifiers;
    QPoint Position;
};

// Every test gets a fresh shown chart with one series and fixed ranges. Model changes go through
// the axis and series objects, mouse input goes through Send, and Settle has to run before pixel
// positions or pictures are read.
class ChartTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FSeries = FChart.AddSeries("track");
        // 101 points on a rising line: x runs from 100 to 100 + 100 * 1.5 = 250 and y from 10 to
        // 80. The automatic-axis test expects exactly 100 and 250, so a change here must be
        // carried over there.
        for (int i = 0; i <= 100; ++i)
            FSeries->AddXY(100 + i * 1.5, 10 + i * 0.7);
        FChart.BottomAxis().Title.Caption = "Азимут, °";
        FChart.LeftAxis().Title.Caption = "Угол места, °";
        // These fixed ranges are the starting point that the tests check with ExpectRanges(90,
        // 270, 0, 90) after an undo or a gesture that must do nothing. They lie outside the
        // series, leaving free space around it.
        FChart.BottomAxis().SetMinMax(90, 270);
        FChart.LeftAxis().SetMinMax(0, 90);
        // The plot area must stay large enough for the fixed offsets the drags use, the farthest
        // being 300 pixels across.
        FChart.resize(647, 499);
        FChart.show();
        Settle();
        // Connected after the first layout. The clicks are collected in arrival order, so a test
        // can check both how many there were and what they carried.
        QObject::connect(&FChart, &TChart::OnClickAxis,
                         [this](TChartAxis* axis, Qt::MouseButton button,
                                Qt::KeyboardModifiers modifiers, QPoint position) {
                             FClicks.push_back({axis, button, modifiers, position});
                         });
    }

    // Runs the queued repaints and lays the chart out as the user sees it.
    void Settle()
    {
        // The queued repaints run first. Replotting twice then lets whatever the first pass worked
        // out from the plot area's size be worked out again from the area that pass laid out.
        QApplication::processEvents();
        FChart.replot();
        FChart.replot();
    }

    // sendEvent delivers straight to the chart and returns once it has been handled, so a test can
    // check the result on the next line. `button` is the one that caused the event and `buttons`
    // are those held after it; the three helpers below keep to that Qt convention.
    void Send(QEvent::Type type, QPoint position, Qt::MouseButton button, Qt::MouseButtons buttons,
              Qt::KeyboardModifiers modifiers = {})
    {
        QMouseEvent event(type, QPointF(position), FChart.mapToGlobal(QPointF(position)), button,
                          buttons, modifiers);
        QApplication::sendEvent(&FChart, &event);
    }
    void Press(QPoint at, Qt::MouseButton button, Qt::KeyboardModifiers modifiers = {})
    {
        // The button is passed twice: as the cause of the event and as the one now held down.
        Send(QEvent::MouseButtonPress, at, button, button, modifiers);
    }
    void Move(QPoint to, Qt::MouseButton held) { Send(QEvent::MouseMove, to, Qt::NoButton, held); }
    void Release(QPoint at, Qt::MouseButton button)
    {
        // At a release the button is still the cause but no longer counts as held, hence NoButton
        // for the state.
        Send(QEvent::MouseButtonRelease, at, button, Qt::NoButton);
    }
    // The halfway move gives the chart a gesture in progress before the final position, as a real
    // mouse would. No repaint is run in between, so a test calls Settle afterwards if it reads
    // pixels.
    void Drag(QPoint from, QPoint to, Qt::MouseButton button)
    {
        Press(from, button);
        Move((from + to) / 2, button);
        Move(to, button);
        Release(to, button);
    }

    QRect Plot() const { return FChart.axisRect()->rect(); }
    // Offsets count from the plot area's top left corner, with y growing downwards, so the same
    // offset stays inside the plot whatever margins the labels take.
    QPoint InPlot(int dx, int dy) const { return Plot().topLeft() + QPoint(dx, dy); }

    struct TRanges {
        double BottomMin, BottomMax, LeftMin, LeftMax;
    };
    // Reads the ranges of the chart's own axis objects, not those of the QCustomPlot axes, which
    // may be wider: see AnAutomaticAxisLeavesRoomForThePointers.
    TRanges Ranges()
    {
        return {FChart.BottomAxis().Minimum(), FChart.BottomAxis().Maximum(),
                FChart.LeftAxis().Minimum(), FChart.LeftAxis().Maximum()};
    }
    void ExpectRanges(double bottomMin, double bottomMax, double leftMin, double leftMax)
    {
        TRanges now = Ranges();
        EXPECT_DOUBLE_EQ(now.BottomMin, bottomMin);
        EXPECT_DOUBLE_EQ(now.BottomMax, bottomMax);
        EXPECT_DOUBLE_EQ(now.LeftMin, leftMin);
        EXPECT_DOUBLE_EQ(now.LeftMax, leftMax);
    }

    TChart FChart;
    TPointSeries* FSeries = nullptr;
    std::vector<TAxisClick> FClicks;
};

// --- zoom --------------------------------------------------------------------------------

class ChartZoom : public ChartTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ChartZoom, ALeftDragToTheRightZoomsIntoTheDraggedRectangle)
{
    FChart.BottomAxis().SetInverted(GetParam());
    Settle();
    const QPoint from = InPlot(60, 50);
    const QPoint to = from + QPoint(150, 120);
    // The corners are turned into coordinates before the drag, because the zoom changes the ranges
    // that pixelToCoord works with.
    const double atFromX = FChart.xAxis->pixelToCoord(from.x());
    const double atToX = FChart.xAxis->pixelToCoord(to.x());
    const double atFromY = FChart.yAxis->pixelToCoord(from.y());
    const double atToY = FChart.yAxis->pixelToCoord(to.y());

    Drag(from, to, Qt::LeftButton);
    EXPECT_TRUE(FChart.Zoomed());
    EXPECT_FALSE(FChart.BottomAxis().Automatic());
    Settle();
    // The rectangle's corners are now the plot area's corners, in the axis's direction
    // (QCustomPlot's axis spans from left to left + width, bottom to bottom - height).
    const QRect plot = Plot();
    // QRect::right() is left + width - 1, one pixel short of the axis's end. With left 50 and
    // width 580, right() gives 629 while the axis ends at 630, so the sum is used. In the same way
    // bottom - height lies one pixel above top().
    EXPECT_NEAR(FChart.xAxis->pixelToCoord(plot.left()), atFromX, 1e-9);
    EXPECT_NEAR(FChart.xAxis->pixelToCoord(plot.left() + plot.width()), atToX, 1e-9);
    EXPECT_NEAR(FChart.yAxis->pixelToCoord(plot.bottom() - plot.height()), atFromY, 1e-9);
    EXPECT_NEAR(FChart.yAxis->pixelToCoord(plot.bottom()), atToY, 1e-9);
    EXPECT_TRUE(FChart.xAxis->rangeReversed() == GetParam());
}

// The generator names the two runs Normal and Inverted instead of giving them index numbers.
INSTANTIATE_TEST_SUITE_P(Directions, ChartZoom, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Inverted" : "Normal"; });

TEST_F(ChartTest, TheRubberBandShowsWhileDragging)
{
    const QPoint from = InPlot(40, 40);
    Press(from, Qt::LeftButton);
    Move(from + QPoint(80, 60), Qt::LeftButton);
    auto* band = FChart.findChild<QRubberBand*>();
    ASSERT_NE(band, nullptr);
    EXPECT_TRUE(band->isVisible());
    // QRect built from two corners includes both of them, so the expected band is 81 by 61 pixels
    // for a drag of 80 by 60.
    EXPECT_EQ(band->geometry(), QRect(from, from + QPoint(80, 60)));
    Release(from + QPoint(80, 60), Qt::LeftButton);
    // The band is looked up again because the old pointer may no longer be valid: the chart may
    // either delete the band or hide it, and both are accepted.
    band = FChart.findChild<QRubberBand*>();
    EXPECT_TRUE(band == nullptr || !band->isVisible());
}

struct TThresholdCase {
    int Dx, Dy;
    bool Zooms;
};

class ChartZoomThreshold : public ChartTest,
                           public ::testing::WithParamInterface<TThresholdCase> {};

// A drag that falls short in one direction must leave the ranges untouched as well as the flag,
// however long it is in the other direction.
TEST_P(ChartZoomThreshold, ZoomsOnlyBeyondSixteenPixelsBothWays)
{
    const QPoint from = InPlot(200, 200);
    Drag(from, from + QPoint(GetParam().Dx, GetParam().Dy), Qt::LeftButton);
    EXPECT_EQ(FChart.Zoomed(), GetParam().Zooms);
    if (!GetParam().Zooms)
        ExpectRanges(90, 270, 0, 90);
}

// The limit is strict: 16 pixels is too short and 17 is enough, in both directions at once. The
// negative Dy values show that upward drags are measured by their length: -16 is refused and -60
// zooms.
INSTANTIATE_TEST_SUITE_P(Drags, ChartZoomThreshold,
                         ::testing::Values(TThresholdCase{16, 100, false},
                                           TThresholdCase{100, 16, false},
                                           TThresholdCase{100, -16, false},
                                           TThresholdCase{17, 17, true},
                                           TThresholdCase{60, -60, true}));

TEST_F(ChartTest, ALeftDragToTheLeftUndoesTheZoom)
{
    Drag(InPlot(50, 50), InPlot(200, 200), Qt::LeftButton);
    Drag(InPlot(100, 100), InPlot(150, 150), Qt::LeftButton);  // a second zoom records nothing
    ASSERT_TRUE(FChart.Zoomed());
    // From 300 to 284 is exactly 16 pixels to the left, so the zoom stays, although the drag is
    // 100 pixels high.
    Drag(InPlot(300, 100), InPlot(284, 200), Qt::LeftButton);  // 16 across: not yet
    EXPECT_TRUE(FChart.Zoomed());
    // From 300 to 283 is 17 pixels to the left, which undoes the zoom. The ranges return to those
    // before the first zoom, not to those between the two.
    Drag(InPlot(300, 100), InPlot(283, 83), Qt::LeftButton);
    EXPECT_FALSE(FChart.Zoomed());
    ExpectRanges(90, 270, 0, 90);
}

// The mouse zoom records 90 to 270 and 0 to 90, and the first undo restores them over whatever was
// set since. That uses the record up: the second undo finds nothing recorded, so the ranges of 120
// to 240 and 10 to 80 stay.
TEST_F(ChartTest, UndoZoomAfterAMouseZoomUndoesARangeSetAfterItAndTheNextCommandApplies)
{
    Drag(InPlot(50, 50), InPlot(200, 200), Qt::LeftButton);
    FChart.BottomAxis().SetMinMax(120, 240);
    FChart.LeftAxis().SetMinMax(10, 80);
    FChart.UndoZoom();
    ExpectRanges(90, 270, 0, 90);
    FChart.BottomAxis().SetMinMax(120, 240);
    FChart.LeftAxis().SetMinMax(10, 80);
    FChart.UndoZoom();
    ExpectRanges(120, 240, 10, 80);
}

TEST_F(ChartTest, UndoZoomGivesBackTheAutomaticFlags)
{
    FChart.BottomAxis().SetAutomatic(true);
    // Lets the automatic range take effect before the drag, so the zoom starts from a chart laid
    // out with it.
    Settle();
    Drag(InPlot(50, 50), InPlot(200, 200), Qt::LeftButton);
    EXPECT_FALSE(FChart.BottomAxis().Automatic());
    FChart.UndoZoom();
    EXPECT_TRUE(FChart.BottomAxis().Automatic());
    // Automatic covers both ends of the axis, so the two separate flags are checked too: an undo
    // that restored one end would not do. The left axis was fixed before the zoom and must come
    // back fixed.
    EXPECT_TRUE(FChart.BottomAxis().AutomaticMinimum());
    EXPECT_TRUE(FChart.BottomAxis().AutomaticMaximum());
    EXPECT_FALSE(FChart.LeftAxis().Automatic());
}

// --- scroll ------------------------------------------------------------------------------

class ChartScroll : public ChartTest, public ::testing::WithParamInterface<bool> {};

// The coordinates under the press must end up under the release point, whichever way the axes run.
// The span must not change either, so this is a shift without any scaling.
TEST_P(ChartScroll, ARightDragMovesBothAxesWithTheMouse)
{
    FChart.BottomAxis().SetInverted(GetParam());
    FChart.LeftAxis().SetInverted(GetParam());
    Settle();
    const QPoint from = InPlot(200, 150);
    const QPoint to = from + QPoint(60, -40);
    const double grabbedX = FChart.xAxis->pixelToCoord(from.x());
    const double grabbedY = FChart.yAxis->pixelToCoord(from.y());
    const double spanX = FChart.BottomAxis().Maximum() - FChart.BottomAxis().Minimum();

    Drag(from, to, Qt::RightButton);
    // A scroll counts as a zoom: it sets the same flag and records the earlier ranges, which is
    // why UndoZoom below can bring them back.
    EXPECT_TRUE(FChart.Zoomed());
    Settle();
    EXPECT_NEAR(FChart.xAxis->pixelToCoord(to.x()), grabbedX, 1e-9);
    EXPECT_NEAR(FChart.yAxis->pixelToCoord(to.y()), grabbedY, 1e-9);
    EXPECT_NEAR(FChart.BottomAxis().Maximum() - FChart.BottomAxis().Minimum(), spanX, 1e-9);
    FChart.UndoZoom();
    ExpectRanges(90, 270, 0, 90);
}

INSTANTIATE_TEST_SUITE_P(Directions, ChartScroll, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Inverted" : "Normal"; });

// The press alone must not set the flag or record a range; otherwise a mere click would leave
// something to undo.
TEST_F(ChartTest, ARightClickWithoutMovingScrollsNothing)
{
    Press(InPlot(100, 100), Qt::RightButton);
    Release(InPlot(100, 100), Qt::RightButton);
    EXPECT_FALSE(FChart.Zoomed());
    ExpectRanges(90, 270, 0, 90);
}

// --- axis clicks -------------------------------------------------------------------------

enum class TPlace {
    // The order matters: ChartAxisClick takes any place before LeftLabels as belonging to the
    // bottom axis. A new bottom place has to go above LeftLabels and a new left one below it.
    BottomLabels,
    BottomLine,
    BottomInside3,
    BottomInside6,
    BottomTitle,
    LeftLabels,
    LeftInside3,
    LeftTitle,
    PlotArea,
    HiddenTop,
    HiddenRight
};

// Name becomes part of the test's name, so it must be unique among the cases and made of letters,
// digits or underscores.
struct TClickCase {
    const char* Name;
    TPlace Place;
    Qt::MouseButton Button;
    bool Clicks;
};

class ChartAxisClick : public ChartTest, public ::testing::WithParamInterface<TClickCase> {
protected:
    // Works the points out from the axis's fonts, paddings and tick length, so they follow the
    // layout. The label distance is read from the bottom axis and used for the left one too, so
    // the two must be styled alike.
    QPoint PointAt(TPlace place) const
    {
        const QRect plot = Plot();
        const QFontMetrics labels(FChart.xAxis->tickLabelFont());
        const QFontMetrics titles(FChart.xAxis->labelFont());
        const int midX = plot.center().x();
        const int midY = plot.center().y();
        const int belowLine = FChart.xAxis->tickLengthOut() + FChart.xAxis->tickLabelPadding();
        switch (place) {
        case TPlace::BottomLabels: return {midX, plot.bottom() + belowLine + labels.height() / 2};
        case TPlace::BottomLine: return {midX, plot.bottom()};
        case TPlace::BottomInside3: return {midX, plot.bottom() - 3};
        case TPlace::BottomInside6: return {midX, plot.bottom() - 6};
        case TPlace::BottomTitle:
            // The title is located from the widget's outer edge: past the padding, then half a
            // line of text inwards.
            return {midX, FChart.height() - FChart.xAxis->padding() - titles.height() / 2};
        case TPlace::LeftLabels: return {plot.left() - belowLine - 6, midY};
        case TPlace::LeftInside3: return {plot.left() + 3, midY};  // line 2 px wide, to the left
        // The left title is drawn turned by a quarter, so its text height is what counts
        // horizontally.
        case TPlace::LeftTitle: return {FChart.yAxis->padding() + titles.height() / 2, midY};
        case TPlace::PlotArea: return plot.center();
        case TPlace::HiddenTop: return {midX, plot.top() - 2};
        case TPlace::HiddenRight: return {plot.right() + 2, midY};
        }
        // The switch covers every enumerator; this is reached only by a value outside the
        // enumeration and gives the point (0, 0).
        return {};
    }
};

// The modifiers go with the press alone, and the release carries none. Finding both in the single
// recorded click shows that the press raises it and the release adds no second one.
TEST_P(ChartAxisClick, IsRaisedOverTheStripFromTheLabelsToTheLinePlusThreePixels)
{
    const TClickCase& click = GetParam();
    const QPoint at = PointAt(click.Place);
    Press(at, click.Button, Qt::ShiftModifier | Qt::ControlModifier);
    Release(at, click.Button);
    if (!click.Clicks) {
        EXPECT_TRUE(FClicks.empty());
        return;
    }
    ASSERT_EQ(FClicks.size(), 1u);
    const bool bottom = click.Place < TPlace::LeftLabels;
    EXPECT_EQ(FClicks[0].Axis, bottom ? &FChart.BottomAxis() : &FChart.LeftAxis());
    EXPECT_EQ(FClicks[0].Button, click.Button);
    EXPECT_EQ(FClicks[0].Modifiers, Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_EQ(FClicks[0].Position, at);
}

INSTANTIATE_TEST_SUITE_P(
    Places, ChartAxisClick,
    ::testing::Values(TClickCase{"BottomLabelsLeft", TPlace::BottomLabels, Qt::LeftButton, true},
                      TClickCase{"BottomLabelsRight", TPlace::BottomLabels, Qt::RightButton, true},
                      TClickCase{"BottomLineMiddle", TPlace::BottomLine, Qt::MiddleButton, true},
                      TClickCase{"BottomInside3", TPlace::BottomInside3, Qt::LeftButton, true},
                      TClickCase{"BottomInside6", TPlace::BottomInside6, Qt::LeftButton, false},
                      TClickCase{"BottomTitle", TPlace::BottomTitle, Qt::LeftButton, false},
                      TClickCase{"LeftLabelsLeft", TPlace::LeftLabels, Qt::LeftButton, true},
                      TClickCase{"LeftLabelsRight", TPlace::LeftLabels, Qt::RightButton, true},
                      TClickCase{"LeftInside3", TPlace::LeftInside3, Qt::RightButton, true},
                      TClickCase{"LeftTitle", TPlace::LeftTitle, Qt::RightButton, false},
                      TClickCase{"PlotAreaLeft", TPlace::PlotArea, Qt::LeftButton, false},
                      TClickCase{"PlotAreaRight", TPlace::PlotArea, Qt::RightButton, false},
                      TClickCase{"HiddenTop", TPlace::HiddenTop, Qt::LeftButton, false},
                      TClickCase{"HiddenRight", TPlace::HiddenRight, Qt::LeftButton, false}),
    [](const auto& info) { return std::string(info.param.Name); });

// The strip ends 3 pixels beyond the line as drawn: the line's pixels are found in the picture
// (in a colour of their own), then a press 3 pixels inside them opens the axis and one
// pixel further does not.
TEST_F(ChartTest, TheClickStripEndsThreePixelsBeyondTheDrawnLine)
{
    const TColor lineColour{0, 255, 0};
    FChart.BottomAxis().Look.AxisPen = {lineColour, 1};
    FChart.LeftAxis().Look.AxisPen = {lineColour, 2};
    Settle();
    const QImage image = FChart.toPixmap().toImage();
    const QColor line(0, 255, 0);
    const QRect plot = Plot();
    // Between two labels, where no tick mark is drawn.
    const int column = plot.left() + plot.width() / 3 + 7;
    const int row = plot.top() + plot.height() / 3 + 7;
    int bottomLineTop = -1, leftLineRight = -1;
    // The scan runs upwards without stopping, so the last match kept is the topmost pixel of the
    // bottom line. The scan below likewise ends with the rightmost pixel of the left line.
    for (int y = image.height() - 1; y >= 0; --y)
        if (image.pixelColor(column, y) == line)
            bottomLineTop = y;
    for (int x = 0; x < image.width(); ++x)
        if (image.pixelColor(x, row) == line)
            leftLineRight = x;
    // These also catch a line that was not found: -1 fails both lower limits. The bottom line must
    // lie in the lower half and the left line in the left half, so a match elsewhere is not
    // mistaken for them.
    ASSERT_GT(bottomLineTop, plot.center().y());
    ASSERT_GT(leftLineRight, 0);
    ASSERT_LT(leftLineRight, plot.center().x());

    // With the bottom line's top pixel at 440, a press at 437 must open the axis and one at 436
    // must not. The left line is tested the same way towards the right.
    const struct {
        QPoint At;
        bool Opens;
    } presses[] = {
        {{column, bottomLineTop - 3}, true},
        {{column, bottomLineTop - 4}, false},
        {{leftLineRight + 3, row}, true},
        {{leftLineRight + 4, row}, false},
    };
    for (const auto& press : presses) {
        FClicks.clear();
        Press(press.At, Qt::LeftButton);
        Release(press.At, Qt::LeftButton);
        EXPECT_EQ(FClicks.size(), press.Opens ? 1u : 0u)
            << press.At.x() << "," << press.At.y() << " (bottom line from " << bottomLineTop
            << ", left line to " << leftLineRight << ")";
    }
}

TEST_F(ChartTest, AfterAnAxisClickThePressStartsNoZoomOrScroll)
{
    // Eight pixels below the plot area is within the click strip. The move then goes far into the
    // plot, and with the right button such a drag would shift both axes if the press had started a
    // scroll. Two clicks in the end mean one for each press.
    const QPoint onAxis(Plot().center().x(), Plot().bottom() + 8);
    for (Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton}) {
        Press(onAxis, button);
        Move(InPlot(20, 20), button);
        Release(InPlot(20, 20), button);
    }
    EXPECT_EQ(FClicks.size(), 2u);
    EXPECT_FALSE(FChart.Zoomed());
    ExpectRanges(90, 270, 0, 90);
}

// --- repaints ----------------------------------------------------------------------------

TEST_F(ChartTest, ChangesRequestOneRepaintUntilItRuns)
{
    int repaints = 0;
    QObject::connect(&FChart, &QCustomPlot::afterReplot, [&] { ++repaints; });
    // Runs what SetUp may have left queued, so that the count starts from zero with nothing
    // pending.
    QApplication::processEvents();
    repaints = 0;
    for (int i = 0; i < 100; ++i)
        FSeries->AddXY(200 - i, 30);
    FChart.LeftAxis().SetMinMax(5, 85);
    // The 101 changes above have drawn nothing yet: the repaint waits for the event loop, and one
    // run then serves them all.
    EXPECT_EQ(repaints, 0);
    QApplication::processEvents();
    EXPECT_EQ(repaints, 1);
    FChart.UndoZoom();  // nothing recorded: it repaints all the same
    QApplication::processEvents();
    EXPECT_EQ(repaints, 2);
    FSeries->Clear();
    QApplication::processEvents();
    EXPECT_EQ(repaints, 3);
}

// --- labels ------------------------------------------------------------------------------

TEST_F(ChartTest, ATinyIncrementGivesAReadableRowOfLabels)
{
    // Taken literally, this step would put about 259,200 labels on the range of 180. The axis has
    // to choose a wider one that still gives from 5 to 40 labels and marks both ends.
    FChart.BottomAxis().SetIncrement(0.000694444444444444);
    Settle();
    const QVector<double> ticks = FChart.xAxis->tickVector();
    const QVector<QString> labels = FChart.xAxis->tickVectorLabels();
    ASSERT_GE(ticks.size(), 5);
    EXPECT_LE(ticks.size(), 40);
    EXPECT_EQ(labels.front(), "90");
    EXPECT_EQ(labels.back(), "270");
    // No two labels overlap.
    const QFontMetrics metrics(FChart.xAxis->tickLabelFont());
    for (int i = 1; i < ticks.size(); ++i) {
        const double gap =
            FChart.xAxis->coordToPixel(ticks[i]) - FChart.xAxis->coordToPixel(ticks[i - 1]);
        // Labels are centred on their ticks, so two neighbours stay apart when their ticks are
        // farther apart than half the sum of their widths: for widths of 20 and 24 the gap must
        // exceed 22.
        const int halves = (metrics.boundingRect(labels[i]).width() +
                            metrics.boundingRect(labels[i - 1]).width()) /
                           2;
        EXPECT_GT(gap, halves) << labels[i - 1].toStdString() << " " << labels[i].toStdString();
    }
}

TEST_F(ChartTest, AnIncrementThatFitsIsTheLabelStep)
{
    FChart.LeftAxis().SetIncrement(15);
    Settle();
    const QVector<QString> labels = FChart.yAxis->tickVectorLabels();
    EXPECT_EQ(labels, (QVector<QString>{"0", "15", "30", "45", "60", "75", "90"}));
}

TEST_F(ChartTest, LabelsUseThousandsGroupingAndAPoint)
{
    FChart.BottomAxis().SetMinMax(0, 5000);
    FChart.BottomAxis().SetIncrement(1250.5);
    Settle();
    const QVector<QString> labels = FChart.xAxis->tickVectorLabels();
    // The fourth step would be 4 * 1250.5 = 5002, beyond the maximum, so the row ends at 3,751.5.
    // A whole value such as 2,501 gets no decimals.
    EXPECT_EQ(labels, (QVector<QString>{"0", "1,250.5", "2,501", "3,751.5"}));
}

// --- drawing -----------------------------------------------------------------------------

class ChartDrawing : public ChartTest {
protected:
    QImage Image() { return FChart.toPixmap().toImage(); }
    // Gives the nearest pixel to a point by the axes' present ranges, so it matches the picture
    // only after Settle.
    QPoint PixelOf(double x, double y)
    {
        return {static_cast<int>(std::round(FChart.xAxis->coordToPixel(x))),
                static_cast<int>(std::round(FChart.yAxis->coordToPixel(y)))};
    }
};

TEST_F(ChartDrawing, TheBackgroundIsAHorizontalGradientOverTheWholeChart)
{
    FChart.SetGradient(QColor(128, 255, 255), QColor(223, 255, 255));
    Settle();
    const QImage image = Image();
    const int row = 1;  // above the plot area
    const QColor leftEdge = image.pixelColor(0, row);
    const QColor rightEdge = image.pixelColor(image.width() - 1, row);
    // Taken from the bottom row, unlike the two edges: the colour must depend on x alone and also
    // reach below the plot area.
    const QColor middle = image.pixelColor(image.width() / 2, image.height() - 1);
    EXPECT_NEAR(leftEdge.red(), 128, 2);
    EXPECT_NEAR(rightEdge.red(), 223, 2);
    EXPECT_NEAR(middle.red(), (128 + 223) / 2, 3);
    EXPECT_EQ(leftEdge.green(), 255);
    EXPECT_EQ(rightEdge.blue(), 255);
}

TEST_F(ChartDrawing, ASquarePointerIsAFilledSquareWithItsOutline)
{
    FSeries->Clear();
    FSeries->AddXY(180, 45);
    // The sizes are reaches from the centre, so 2 and 2 give a square five pixels across: blue up
    // to 1 pixel away, the navy outline at 2 and nothing of it at 3.
    FSeries->Pointer = {
        TSeriesPointerStyle::psRectangle, 2, 2, ChartColors::Blue, ChartColors::Navy, 1, true};
    Settle();
    const QImage image = Image();
    const QPoint centre = PixelOf(180, 45);
    EXPECT_EQ(image.pixelColor(centre), QColor(Qt::blue));
    EXPECT_EQ(image.pixelColor(centre + QPoint(1, -1)), QColor(Qt::blue));
    EXPECT_EQ(image.pixelColor(centre + QPoint(2, 0)), QColor(0, 0, 128));
    EXPECT_EQ(image.pixelColor(centre + QPoint(-2, 2)), QColor(0, 0, 128));
    EXPECT_NE(image.pixelColor(centre + QPoint(3, 0)), QColor(0, 0, 128));
    EXPECT_NE(image.pixelColor(centre + QPoint(0, -3)), QColor(0, 0, 128));
}

TEST_F(ChartDrawing, ADiagonalCrossIsDrawnAndAnInactiveSeriesIsNot)
{
    FSeries->Clear();
    FSeries->AddXY(180, 45);
    FSeries->Pointer = {
        TSeriesPointerStyle::psDiagCross, 4, 4, ChartColors::Red, ChartColors::Red, 2, true};
    Settle();
    const QPoint centre = PixelOf(180, 45);
    QImage image = Image();
    EXPECT_EQ(image.pixelColor(centre), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(centre + QPoint(3, 3)), QColor(Qt::red));
    // On an arm the offsets in x and y are equal, so (3, 3) is red while (3, 0) lies in the gap
    // even with a pen 2 pixels wide.
    EXPECT_NE(image.pixelColor(centre + QPoint(3, 0)), QColor(Qt::red));  // between the arms
    FSeries->SetActive(false);
    Settle();
    image = Image();
    EXPECT_NE(image.pixelColor(centre), QColor(Qt::red));
    EXPECT_NE(image.pixelColor(centre + QPoint(3, 3)), QColor(Qt::red));
}

TEST_F(ChartDrawing, PointsOnAPixelAlreadyDrawnAreSkipped)
{
    FSeries->Clear();
    // All 10,000 points span 0.00001 units while a pixel covers roughly 0.3, so they share one
    // mark. With the point at 100 that makes two, and the one at 1000 is out of view.
    for (int i = 0; i < 10000; ++i)
        FSeries->AddXY(180 + i * 1e-9, 45);
    FSeries->AddXY(100, 45);
    FSeries->AddXY(1000, 45);  // outside the range
    Settle();
    Image();
    auto* plottable = dynamic_cast<TSeriesPlottable*>(FChart.plottable(0));
    ASSERT_NE(plottable, nullptr);
    EXPECT_EQ(plottable->LastDrawnCount(), 2);
}

TEST_F(ChartDrawing, AnAutomaticAxisLeavesRoomForThePointers)
{
    FChart.BottomAxis().SetAutomatic(true);
    Settle();
    // The chart's axis reports the exact range of the points, while the QCustomPlot axis is drawn
    // wider so that the outermost pointers are not cut off. The checks below keep the two apart.
    EXPECT_EQ(FChart.BottomAxis().Minimum(), 100);
    EXPECT_EQ(FChart.BottomAxis().Maximum(), 250);
    const QImage image = Image();
    // The outermost points are drawn whole, inside the plot area.
    const QPoint first = PixelOf(100, 10);
    EXPECT_GE(first.x() - FSeries->Pointer.HorizSize, Plot().left());
    EXPECT_LT(FChart.xAxis->range().lower, 100);
    EXPECT_GT(FChart.xAxis->range().upper, 250);
}

TEST_F(ChartDrawing, AnAutomaticAxisOverOnePointShowsIt)
{
    FSeries->Clear();
    FSeries->AddXY(180, 45);
    FChart.BottomAxis().SetAutomatic(true);
    FChart.LeftAxis().SetAutomatic(true);
    Settle();
    // A single point gives a range of zero width. The axis reports it as it is, but the range used
    // for drawing must still contain the point.
    EXPECT_EQ(FChart.BottomAxis().Minimum(), 180);
    EXPECT_EQ(FChart.BottomAxis().Maximum(), 180);
    EXPECT_TRUE(FChart.xAxis->range().contains(180));
    EXPECT_TRUE(FChart.yAxis->range().contains(45));
}

// Zero and negative values have no logarithm, yet the scale is accepted over 0 to 90. The drawn
// range must then start above zero and still carry labels.
TEST_F(ChartDrawing, ALogarithmicAxisFromZeroDrawsWhatItCan)
{
    FSeries->AddXY(180, 0);
    FSeries->AddXY(181, -5);
    FChart.LeftAxis().SetLogarithmic(true);  // over 0 to 90
    Settle();
    const QImage image = Image();
    EXPECT_FALSE(image.isNull());
    EXPECT_EQ(FChart.yAxis->scaleType(), QCPAxis::stLogarithmic);
    EXPECT_GT(FChart.yAxis->range().lower, 0);
    EXPECT_FALSE(FChart.yAxis->tickVectorLabels().isEmpty());
}

// --- the rasterising of many points --------------------------------------------------------

// The marks of sorted points as the plain rule gives them: each point of the visible X range
// mapped by the axes' own coordToPixel, the first point on a device pixel kept.
std::vector<QPoint> PlainMarks(const QCPAxis& key, const QCPAxis& value, const QRect& area,
                               double scale, const double* xs, const double* ys, int count)
{
    // Device pixels, rounded up so that a part of a pixel at the edge still has its place in the
    // grid below.
    const int width = static_cast<int>(std::ceil(area.width() * scale));
    const int height = static_cast<int>(std::ceil(area.height() * scale));
    // On an inverted axis the left edge has the larger coordinate, so the limits are sorted before
    // use.
    const double from = std::min(key.pixelToCoord(area.left()), key.pixelToCoord(area.right()));
    const double to = std::max(key.pixelToCoord(area.left()), key.pixelToCoord(area.right()));
    std::vector<bool> drawn(static_cast<size_t>(width) * height);
    std::vector<QPoint> marks;
    for (int i = 0; i < count; ++i) {
        // Written as a negated "inside" test so that NaN, for which every comparison is false, is
        // skipped too. An infinite x fails one of the two limits.
        if (!(xs[i] >= from && xs[i] <= to) || !std::isfinite(ys[i]))
            continue;
        const double px = key.coordToPixel(xs[i]), py = value.coordToPixel(ys[i]);
        // Half a logical pixel of margin is allowed around the area. The negated form again drops
        // a NaN position.
        if (!(px > area.left() - 0.5 && px < area.right() + 0.5 && py > area.top() - 0.5 &&
              py < area.bottom() + 0.5))
            continue;
        // Adding 0.5 before the cut rounds to the nearest device pixel: 10.3 logical pixels at
        // scale 2 give 20.6 + 0.5 = 21.1, so column 21.
        const int column = static_cast<int>((px - area.left()) * scale + 0.5);
        const int row = static_cast<int>((py - area.top()) * scale + 0.5);
        // The bounds are tested first, which keeps the lookup inside the vector.
        if (column >= width || row >= height || drawn[static_cast<size_t>(row) * width + column])
            continue;
        drawn[static_cast<size_t>(row) * width + column] = true;
        marks.emplace_back(column, row);
    }
    return marks;
}

struct TRasterCase {
    std::string Name;
    int Count;
    // Fills the series: the i-th of Count points, from a random source.
    void (*Fill)(TPointSeries&, int count, std::mt19937&);
    bool Reversed = false;
    bool LogarithmicY = false;
    double Scale = 1.0;
    // GoogleTest finds this by argument lookup and prints the case's name in its messages instead
    // of the raw bytes.
    friend void PrintTo(const TRasterCase& c, std::ostream* os) { *os << c.Name; }
};

void SunDays(TPointSeries& series, int count, std::mt19937& random)
{
    std::normal_distribution<double> jitter(0, 0.05);
    // The lower limit of 1 keeps the remainder below from dividing by zero when fewer than 3
    // points are asked for.
    const int perDay = std::max(count / 3, 1);
    for (int i = 0; i < count; ++i) {
        // x sweeps from about 80 to 280 three times, beyond both ends of the visible 90 to 270,
        // while y stays between 1 and 61. The passes lie over each other, so many points share a
        // pixel.
        const double t = static_cast<double>(i % perDay) / perDay;
        series.AddXY(80 + 200 * t + jitter(random), 1 + 60 * std::sin(3.14159 * t));
    }
}

void CloudWithNonFinite(TPointSeries& series, int count, std::mt19937& random)
{
    std::uniform_real_distribution<double> x(85, 275), y(-5, 95);
    const double inf = std::numeric_limits<double>::infinity();
    const double odd[] = {std::nan(""), inf, -inf};
    for (int i = 0; i < count; ++i) {
        // Every 17th point has a non-finite x and another 17th a non-finite y, cycling through the
        // three odd values: i = 3 gives NaN for x, and i = 20 gives minus infinity.
        const int kind = i % 17;
        series.AddXY(kind == 3 ? odd[i % 3] : x(random), kind == 5 ? odd[i % 3] : y(random));
    }
}

void EqualX(TPointSeries& series, int count, std::mt19937& random)
{
    // Just 401 different x values, from 90 to 90 + 400 * 0.45 = 270, so hundreds of points share
    // each x and differ in y.
    std::uniform_int_distribution<int> x(0, 400);
    std::uniform_real_distribution<double> y(0, 90);
    for (int i = 0; i < count; ++i)
        series.AddXY(90 + x(random) * 0.45, y(random));
}

void SortedLine(TPointSeries& series, int count, std::mt19937&)
{
    // x rises steadily from 89.5 to just under 270.5, starting and ending half a unit outside the
    // visible range; y stays between 0.1 and 89.9.
    for (int i = 0; i < count; ++i)
        series.AddXY(89.5 + 181.0 * i / count, 45 + 44.9 * std::sin(i * 0.001));
}

class ChartRaster : public ChartDrawing, public ::testing::WithParamInterface<TRasterCase> {};

TEST_P(ChartRaster, TheMarksAreThoseOfThePlainRule)
{
    const TRasterCase& c = GetParam();
    // This series does not belong to the chart, which lends only its axes. The fixed seed repeats
    // the same points on each run.
    TPointSeries series;
    std::mt19937 random(7);
    c.Fill(series, c.Count, random);
    FChart.BottomAxis().SetInverted(c.Reversed);
    // The minimum is raised above zero before the scale changes, so the axis keeps a range that a
    // logarithm can show.
    if (c.LogarithmicY)
        FChart.LeftAxis().SetMinMax(0.5, 90);
    FChart.LeftAxis().SetLogarithmic(c.LogarithmicY);
    Settle();
    // Three pixels wider on each side, so marks centred just outside the plot area are compared as
    // well.
    const QRect area = Plot().adjusted(-3, -3, 3, 3);
    std::vector<QPoint> marks;
    TSeriesPlottable::MarkCentres(*FChart.xAxis, *FChart.yAxis, area, c.Scale, series.SortedX(),
                                  series.SortedY(), static_cast<size_t>(series.Count()), marks);
    const std::vector<QPoint> plain =
        PlainMarks(*FChart.xAxis, *FChart.yAxis, area, c.Scale, series.SortedX(), series.SortedY(),
                   series.Count());
    // Without this, two empty results would agree and the test would prove nothing.
    ASSERT_GT(plain.size(), 100u);
    ASSERT_EQ(marks.size(), plain.size());
    // The order is compared along with the positions, since it decides which mark is painted over
    // another.
    for (size_t i = 0; i < plain.size(); ++i)
        ASSERT_EQ(marks[i], plain[i]) << "mark " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Series, ChartRaster,
    ::testing::Values(TRasterCase{"SunDays", 300'000, SunDays},
                      TRasterCase{"SunDaysReversed", 300'000, SunDays, true},
                      TRasterCase{"CloudWithNonFinite", 200'000, CloudWithNonFinite},
                      TRasterCase{"CloudOnALogAxis", 50'000, CloudWithNonFinite, false, true},
                      TRasterCase{"EqualXAtTwoDevicePixels", 200'000, EqualX, false, false, 2.0},
                      TRasterCase{"SortedLineAtOneAndAHalf", 100'000, SortedLine, true, false, 1.5},
                      // Enough points in view for the drawing to share them among threads.
                      TRasterCase{"ManyOnThreads", 3'000'000, SunDays}),
    [](const ::testing::TestParamInfo<TRasterCase>& info) { return info.param.Name; });

}  // namespace
