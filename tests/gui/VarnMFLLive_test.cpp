// SPDX-License-Identifier: GPL-3.0-or-later
// Live mode: switching it on and off, the one-second tick, and following the newest point.
#include "panel/VarnMFL.h"

#include <cmath>
#include <numbers>

#include <QAction>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QTest>
#include <QTimer>

#include "chart/view/Chart.h"
#include "ephemeris/SunPos.h"
#include "platform/DateTime.h"
#include "plot/HSunPLOTL.h"
#include "tests/gui/GuiTestSupport.h"
#include "text/TextUtil.h"
#include "ui/MessageBox.h"

namespace {

// Some tests compare degrees with the plotted values for exact equality, so this factor has to
// give the same bits as the panel's own conversion.
constexpr double kDegrees = 180.0 / std::numbers::pi;

// Date and time are encoded apart and added. An impossible date records a failure but does not
// stop the test, which goes on with zero for that part.
TDateTime LocalTime(int year, int month, int day, int hour, int minute, int second)
{
    TDateTime date = 0, time = 0;
    EXPECT_TRUE(TryEncodeDate(year, month, day, date));
    EXPECT_TRUE(TryEncodeTime(hour, minute, second, 0, time));
    return date + time;
}

// Ticks are made by hand through TickAt. The timer that SwitchOn starts fires only from an event
// loop, so tests that do not wait can count on exactly the points they made.
class LiveModeTest : public TProgramTest {
protected:
    // The trigger toggles, so live mode must be off beforehand, and the station settings must be
    // written or it stays off. A failed ASSERT leaves this helper only, not the calling test.
    void SwitchOn()
    {
        Panel->CoordsInfoItem()->trigger();
        ASSERT_TRUE(Panel->CoordsInfoItem()->isChecked());
    }
    // One tick at the given local clock time.
    void TickAt(TDateTime local)
    {
        // Captured by value because the clock function outlives this call and keeps giving the
        // same time until it is replaced.
        SetClockForTesting([local] { return local; });
        Panel->tmr1000Timer();
    }
    // The expected position in degrees. SunAzEl answers in radians and uses the station held in
    // SunPos, so call this after SwitchOn has loaded the settings.
    static void SunAt(TDateTime universal, double& azimuth, double& elevation)
    {
        SunPos::SunAzEl(universal, azimuth, elevation);
        azimuth *= kDegrees;
        elevation *= kDegrees;
    }
};

TEST_F(LiveModeTest, SwitchingOnShowsTheDisplayAndStartsTheTimer)
{
    WriteStation(55.75, 37.62, 150, 3);
    SwitchOn();
    EXPECT_TRUE(Panel->TimeBox()->isVisible());
    EXPECT_TRUE(Panel->DataBox()->isVisible());
    EXPECT_TRUE(Panel->LiveTimer()->isActive());
    EXPECT_FALSE(Panel->LoadItem()->isEnabled());
    EXPECT_TRUE(Panel->ScaleTrackingItem()->isEnabled());
    EXPECT_FALSE(Panel->ScaleSunItem()->isEnabled());
    // The zone is the last argument of WriteStation; the latitude reaches SunPos from the same
    // settings.
    EXPECT_EQ(Panel->Zone(), 3);
    EXPECT_EQ(SunPos::StationLat, 55.75);
    // The first second shows empty labels; the radio mark stays where it was.
    EXPECT_TRUE(Panel->TimeLabel()->text().isEmpty());
    EXPECT_TRUE(Panel->SunLabel()->text().isEmpty());
    EXPECT_TRUE(Panel->ScaleDefaultItem()->isChecked());
    EXPECT_TRUE(Boxes->Messages.empty());
}

TEST_F(LiveModeTest, SwitchingOffHidesTheDisplayAndThePlotWindow)
{
    WriteStation(55.75, 37.62, 150, 3);
    SwitchOn();
    TickAt(LocalTime(2005, 6, 21, 15, 0, 0));
    // Following is switched on here so that its mark can be checked once the item is disabled.
    Panel->ScaleTrackingItem()->trigger();
    Panel->CoordsInfoItem()->trigger();

    EXPECT_FALSE(Panel->CoordsInfoItem()->isChecked());
    EXPECT_FALSE(Panel->LiveTimer()->isActive());
    EXPECT_FALSE(Panel->TimeBox()->isVisible());
    EXPECT_FALSE(Panel->DataBox()->isVisible());
    EXPECT_TRUE(Panel->FileNameLabel()->isVisible());
    EXPECT_FALSE(Plot->isVisible());
    EXPECT_TRUE(Panel->LoadItem()->isEnabled());
    EXPECT_FALSE(Panel->ScaleTrackingItem()->isEnabled());
    EXPECT_TRUE(Panel->ScaleTrackingItem()->isChecked());  // keeps its mark while disabled
    EXPECT_FALSE(Panel->ScaleSunItem()->isEnabled());
    EXPECT_TRUE(Panel->SunLabel()->text().isEmpty());
    // Switching off hides the window but keeps the point of the one tick.
    EXPECT_EQ(Plot->SunTrack().Count(), 1);

    // "График" brings the plot window back with the live points.
    Panel->PlotItem()->trigger();
    EXPECT_TRUE(Plot->isVisible());
    EXPECT_EQ(Plot->SunTrack().Count(), 1);
}

TEST_F(LiveModeTest, MissingSettingsLeaveLiveModeOff)
{
    RemoveSettings();
    // Triggered directly, since SwitchOn asserts that the item ends up checked.
    Panel->CoordsInfoItem()->trigger();
    ASSERT_EQ(Boxes->Messages.size(), 1u);
    EXPECT_EQ(Boxes->Messages[0],
              QStringLiteral("Ошибка загрузки INI-файла\r\nРасчет координат Солнца невозможен"));
    // The trigger had toggled the item, so the failure must also take the mark back.
    EXPECT_FALSE(Panel->CoordsInfoItem()->isChecked());
    EXPECT_TRUE(Panel->LoadItem()->isEnabled());
    EXPECT_FALSE(Panel->TimeBox()->isVisible());
    EXPECT_FALSE(Panel->DataBox()->isVisible());
    EXPECT_FALSE(Panel->LiveTimer()->isActive());
    EXPECT_FALSE(Panel->ScaleTrackingItem()->isEnabled());
}

TEST_F(LiveModeTest, TickComputesTheSunForUniversalTimeAndShowsLocalTime)
{
    WriteStation(55.75, 37.62, 150, 3);
    SwitchOn();
    TickAt(LocalTime(2005, 6, 21, 15, 0, 0));

    double azimuth, elevation;
    // Zone 3: 15:00 local is 12:00 universal, the time the Sun is computed for, while the label
    // keeps the local one.
    SunAt(LocalTime(2005, 6, 21, 12, 0, 0), azimuth, elevation);
    EXPECT_EQ(Panel->TimeLabel()->text(), "15:00:00");
    EXPECT_EQ(Panel->SunLabel()->text().toStdString(),
              TextUtil::FloatToFixed(elevation, 6, 1) + TextUtil::FloatToFixed(azimuth, 7, 1));
    // Moscow at noon universal time in June: the Sun is high in the south-west.
    EXPECT_GT(elevation, 40);
    EXPECT_GT(azimuth, 200);
    ASSERT_EQ(Plot->SunTrack().Count(), 1);
    // Azimuth runs along X and elevation along Y; both are stored unrounded, unlike the label's
    // one decimal.
    EXPECT_EQ(Plot->SunTrack().XValues()[0], azimuth);
    EXPECT_EQ(Plot->SunTrack().YValues()[0], elevation);
}

TEST_F(LiveModeTest, PointsBelowTheHorizonAreShownWithTheirSignAndPlotted)
{
    WriteStation(55.75, 37.62, 150, 3);
    SwitchOn();
    // 03:00 in zone 3 is midnight universal time of the same day.
    TickAt(LocalTime(2005, 12, 21, 3, 0, 0));
    double azimuth, elevation;
    SunAt(LocalTime(2005, 12, 21, 0, 0, 0), azimuth, elevation);
    // Below -10 the text has five characters, such as "-57.6", which a width of 6 pads with one
    // space; the check for " -" relies on that.
    ASSERT_LT(elevation, -10);
    EXPECT_EQ(Panel->SunLabel()->text().toStdString(),
              TextUtil::FloatToFixed(elevation, 6, 1) + TextUtil::FloatToFixed(azimuth, 7, 1));
    EXPECT_TRUE(Panel->SunLabel()->text().startsWith(" -"));
    EXPECT_EQ(Plot->SunTrack().Count(), 1);
    EXPECT_EQ(Plot->SunTrack().YValues()[0], elevation);
}

TEST_F(LiveModeTest, SouthernAfternoonAzimuthsStayAbove180)
{
    WriteStation(-33.9, 18.4, 0, 2);
    SwitchOn();
    // 18:00 in zone 2 is 16:00 universal, with the Sun in the west. An azimuth folded into 0..180
    // would come out between 60 and 120 here, so the bounds below tell the two apart.
    TickAt(LocalTime(2005, 12, 21, 18, 0, 0));
    ASSERT_EQ(Plot->SunTrack().Count(), 1);
    const double azimuth = Plot->SunTrack().XValues()[0];
    EXPECT_GT(azimuth, 240);
    EXPECT_LT(azimuth, 300);
}

TEST_F(LiveModeTest, ASecondSwitchOnContinuesTheSameTrack)
{
    WriteStation(55.75, 37.62, 150, 3);
    SwitchOn();
    TickAt(LocalTime(2005, 6, 21, 15, 0, 0));
    TickAt(LocalTime(2005, 6, 21, 15, 0, 1));
    // Switches live mode off; the two points made so far stay, and the tick after the next
    // switch-on makes three.
    Panel->CoordsInfoItem()->trigger();
    SwitchOn();
    TickAt(LocalTime(2005, 6, 21, 15, 0, 2));
    EXPECT_EQ(Plot->SunTrack().Count(), 3);
}

TEST_F(LiveModeTest, SwitchingOnOverLoadedFileDataClearsBothTracks)
{
    WriteStation(55.75, 37.62, 150, 3);
    // The state after a load is built by hand, without reading a file. The flag set below is what
    // tells these points from live ones, which a switch-on keeps.
    Plot->AntennaTrack().AddXY(180, 50);
    Plot->SunTrack().AddXY(181, 51);
    Panel->FileNameLabel()->setText("20050612-1030.CRD");
    Panel->SetFileData(true);
    SwitchOn();
    EXPECT_EQ(Plot->AntennaTrack().Count(), 0);
    EXPECT_EQ(Plot->SunTrack().Count(), 0);
    EXPECT_TRUE(Panel->FileNameLabel()->text().isEmpty());
    EXPECT_FALSE(Panel->FileData());
}

TEST_F(LiveModeTest, TicksGoOnWhileAMessageBoxIsOpen)
{
    WriteStation(55.75, 37.62, 150, 3);
    SwitchOn();
    // A fixed clock makes the ticks compute the same position, and each still adds a point, so the
    // count measures ticks.
    SetClockForTesting([] { return 38524.5; });
    // The recorder answers boxes itself; with its hooks gone, ShowMessage opens a modal box and
    // blocks.
    Boxes.reset();  // a real box
    int countWhileOpen = 0;
    // Registered before the box opens, because ShowMessage does not return until the key press
    // below closes it.
    WhenModalOpens([&](QWidget* box) {
        QElapsedTimer waited;
        waited.start();
        // Two ticks take about two seconds; the limit of five keeps a stopped timer from hanging
        // the test. qWait processes events, which lets the timer fire.
        while (Plot->SunTrack().Count() < 2 && waited.elapsed() < 5000)
            QTest::qWait(50);
        countWhileOpen = Plot->SunTrack().Count();
        QTest::keyClick(box, Qt::Key_Return);
    });
    Dialogs::ShowMessage("...");
    Boxes = std::make_unique<TDialogRecorder>();
    // Compared after the box is closed, with the count taken while it was open.
    EXPECT_GE(countWhileOpen, 2);
}

// Calls TrackScale with chosen positions and reads the axes back. The default scale set in SetUp
// is the start that the first step of each table depends on.
class TrackScaleTest : public LiveModeTest {
protected:
    void SetUp() override
    {
        LiveModeTest::SetUp();
        // Set directly, since no settings have been read at this point.
        SunPos::StationLat = 55.75;
        Panel->ScaleDefaultItem()->trigger();  // elevation 10..80, azimuth 90..270
    }
    TChartAxis& Left() { return Plot->Chart().LeftAxis(); }
    TChartAxis& Bottom() { return Plot->Chart().BottomAxis(); }
};

// A position given to TrackScale and the axis range expected after it.
struct TTrackStep {
    double Value, Minimum, Maximum;
};

// Each step follows on from the one before; the tolerances are the defaults, 10 and 20.
TEST_F(TrackScaleTest, ElevationAxisFollowsOutsideTheMiddleBand)
{
    // What decides is the distance from the maximum, on either side of it: from 2.5 to 7.5 the
    // axis stays, otherwise it becomes the value plus and minus 5. With a maximum of 35, 32.5 is
    // 2.5 away and stays; 32.51 is 2.49 away and gives 27.51..37.51. Then 42.51 is 5 above and
    // stays, and 45.02 is 7.51 above and moves the axis.
    const TTrackStep steps[] = {
        {30, 25, 35},           // 50 below the maximum 80: centred on the point
        {32.5, 25, 35},         // exactly a quarter below: stays
        {27.5, 25, 35},         // exactly three quarters below: stays
        {32.51, 27.51, 37.51},  // less than a quarter below: centred
        {42.51, 27.51, 37.51},  // half the tolerance above the maximum: stays
        {45.02, 40.02, 50.02},  // more than three quarters above: centred
        {0, 40.02, 50.02},      // at or below the horizon: never followed
        {-5, 40.02, 50.02},
    };
    for (const TTrackStep& step : steps) {
        // Azimuth 300 is outside the followed range, which keeps the bottom axis still and tests
        // elevation alone.
        Panel->TrackScale(step.Value, 300);
        EXPECT_DOUBLE_EQ(Left().Minimum(), step.Minimum) << step.Value;
        EXPECT_DOUBLE_EQ(Left().Maximum(), step.Maximum) << step.Value;
        EXPECT_EQ(Bottom().Minimum(), 90);
        EXPECT_EQ(Bottom().Maximum(), 270);
    }
}

TEST_F(TrackScaleTest, AzimuthAxisFollowsBelow270)
{
    // The same rule with 20: the axis stays from 5 to 15 away from the maximum. From 270, 200 is
    // 70 away and gives 190..210; 205.5 is then 4.5 away and gives 195.5..215.5.
    const TTrackStep steps[] = {
        {200, 190, 210},       {205, 190, 210},      // exactly a quarter of 20 below the maximum
        {195, 190, 210},                             // exactly three quarters below
        {205.5, 195.5, 215.5}, {270, 195.5, 215.5},  // 270 and above: never followed
        {300, 195.5, 215.5},
    };
    for (const TTrackStep& step : steps) {
        // Elevation 0 is not followed, so the left axis must keep its default minimum of 10.
        Panel->TrackScale(0, step.Value);
        EXPECT_DOUBLE_EQ(Bottom().Minimum(), step.Minimum) << step.Value;
        EXPECT_DOUBLE_EQ(Bottom().Maximum(), step.Maximum) << step.Value;
        EXPECT_EQ(Left().Minimum(), 10);
    }
}

TEST_F(TrackScaleTest, TicksFollowWhileFollowingIsChecked)
{
    WriteStation(55.75, 37.62, 150, 3);
    SwitchOn();
    TickAt(LocalTime(2005, 6, 21, 15, 0, 0));
    EXPECT_EQ(Left().Maximum(), 80);  // not following yet
    Panel->ScaleTrackingItem()->trigger();
    EXPECT_TRUE(Panel->ScaleTrackingItem()->isChecked());
    TickAt(LocalTime(2005, 6, 21, 15, 0, 1));
    const double elevation = Plot->SunTrack().YValues().MaxValue();
    // Centred with a tolerance of 10, the maximum lies 5 above the point. The Sun moves about
    // 0.004 degrees in the second between the ticks, so 0.01 allows for centring on either point.
    EXPECT_NEAR(Left().Maximum(), elevation + 5, 0.01);
    // The width is the azimuth tolerance itself, wherever the axis is centred.
    EXPECT_NEAR(Bottom().Maximum() - Bottom().Minimum(), 20, 1e-9);
}

}  // namespace
