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

#include "ephemeris/SunPos.h"
#include "platform/DateTime.h"
#include "platform/MessageBox.h"
#include "platform/chart/Chart.h"
#include "plot/HSunPLOTL.h"
#include "tests/gui/GuiTestSupport.h"
#include "text/TextUtil.h"

namespace {

constexpr double kDegrees = 180.0 / std::numbers::pi;

TDateTime LocalTime(int year, int month, int day, int hour, int minute, int second)
{
    TDateTime date = 0, time = 0;
    EXPECT_TRUE(TryEncodeDate(year, month, day, date));
    EXPECT_TRUE(TryEncodeTime(hour, minute, second, 0, time));
    return date + time;
}

class LiveModeTest : public TProgramTest {
protected:
    void SwitchOn()
    {
        Panel->mniCoordsInfo->trigger();
        ASSERT_TRUE(Panel->mniCoordsInfo->isChecked());
    }
    // One tick at the given local clock time.
    void TickAt(TDateTime local)
    {
        SetClockForTesting([local] { return local; });
        Panel->tmr1000Timer();
    }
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
    EXPECT_TRUE(Panel->gbxTime->isVisible());
    EXPECT_TRUE(Panel->gbxData->isVisible());
    EXPECT_TRUE(Panel->tmr1000->isActive());
    EXPECT_FALSE(Panel->mniLoad->isEnabled());
    EXPECT_TRUE(Panel->mniScaleTracking->isEnabled());
    EXPECT_FALSE(Panel->mniScaleSun->isEnabled());
    EXPECT_EQ(Panel->FZone, 3);
    EXPECT_EQ(SunPos::StationLat, 55.75);
    // The first second shows empty labels; the radio mark stays where it was.
    EXPECT_TRUE(Panel->lblRLSt->text().isEmpty());
    EXPECT_TRUE(Panel->lblSun->text().isEmpty());
    EXPECT_TRUE(Panel->mniScaleDefault->isChecked());
    EXPECT_TRUE(Boxes->Messages.empty());
}

TEST_F(LiveModeTest, SwitchingOffHidesTheDisplayAndThePlotWindow)
{
    WriteStation(55.75, 37.62, 150, 3);
    SwitchOn();
    TickAt(LocalTime(2005, 6, 21, 15, 0, 0));
    Panel->mniScaleTracking->trigger();
    Panel->mniCoordsInfo->trigger();

    EXPECT_FALSE(Panel->mniCoordsInfo->isChecked());
    EXPECT_FALSE(Panel->tmr1000->isActive());
    EXPECT_FALSE(Panel->gbxTime->isVisible());
    EXPECT_FALSE(Panel->gbxData->isVisible());
    EXPECT_TRUE(Panel->lblLogInName->isVisible());
    EXPECT_FALSE(Plot->isVisible());
    EXPECT_TRUE(Panel->mniLoad->isEnabled());
    EXPECT_FALSE(Panel->mniScaleTracking->isEnabled());
    EXPECT_TRUE(Panel->mniScaleTracking->isChecked());  // keeps its mark while disabled
    EXPECT_FALSE(Panel->mniScaleSun->isEnabled());
    EXPECT_TRUE(Panel->lblSun->text().isEmpty());
    EXPECT_EQ(Plot->psrSun->Count(), 1);

    // "График" brings the plot window back with the live points.
    Panel->mniPlot->trigger();
    EXPECT_TRUE(Plot->isVisible());
    EXPECT_EQ(Plot->psrSun->Count(), 1);
}

TEST_F(LiveModeTest, MissingSettingsLeaveLiveModeOff)
{
    RemoveSettings();
    Panel->mniCoordsInfo->trigger();
    ASSERT_EQ(Boxes->Messages.size(), 1u);
    EXPECT_EQ(Boxes->Messages[0],
              QStringLiteral("Ошибка загрузки INI-файла\r\nРасчет координат Солнца невозможен"));
    EXPECT_FALSE(Panel->mniCoordsInfo->isChecked());
    EXPECT_TRUE(Panel->mniLoad->isEnabled());
    EXPECT_FALSE(Panel->gbxTime->isVisible());
    EXPECT_FALSE(Panel->gbxData->isVisible());
    EXPECT_FALSE(Panel->tmr1000->isActive());
    EXPECT_FALSE(Panel->mniScaleTracking->isEnabled());
}

TEST_F(LiveModeTest, TickComputesTheSunForUniversalTimeAndShowsLocalTime)
{
    WriteStation(55.75, 37.62, 150, 3);
    SwitchOn();
    TickAt(LocalTime(2005, 6, 21, 15, 0, 0));

    double azimuth, elevation;
    SunAt(LocalTime(2005, 6, 21, 12, 0, 0), azimuth, elevation);
    EXPECT_EQ(Panel->lblRLSt->text(), "15:00:00");
    EXPECT_EQ(Panel->lblSun->text().toStdString(),
              TextUtil::FloatToFixed(elevation, 6, 1) + TextUtil::FloatToFixed(azimuth, 7, 1));
    // Moscow at noon universal time in June: the Sun is high in the south-west.
    EXPECT_GT(elevation, 40);
    EXPECT_GT(azimuth, 200);
    ASSERT_EQ(Plot->psrSun->Count(), 1);
    EXPECT_EQ(Plot->psrSun->XValues()[0], azimuth);
    EXPECT_EQ(Plot->psrSun->YValues()[0], elevation);
}

TEST_F(LiveModeTest, PointsBelowTheHorizonAreShownWithTheirSignAndPlotted)
{
    WriteStation(55.75, 37.62, 150, 3);
    SwitchOn();
    TickAt(LocalTime(2005, 12, 21, 3, 0, 0));
    double azimuth, elevation;
    SunAt(LocalTime(2005, 12, 21, 0, 0, 0), azimuth, elevation);
    ASSERT_LT(elevation, -10);
    EXPECT_EQ(Panel->lblSun->text().toStdString(),
              TextUtil::FloatToFixed(elevation, 6, 1) + TextUtil::FloatToFixed(azimuth, 7, 1));
    EXPECT_TRUE(Panel->lblSun->text().startsWith(" -"));
    EXPECT_EQ(Plot->psrSun->Count(), 1);
    EXPECT_EQ(Plot->psrSun->YValues()[0], elevation);
}

TEST_F(LiveModeTest, SouthernAfternoonAzimuthsStayAbove180)
{
    WriteStation(-33.9, 18.4, 0, 2);
    SwitchOn();
    TickAt(LocalTime(2005, 12, 21, 18, 0, 0));
    ASSERT_EQ(Plot->psrSun->Count(), 1);
    const double azimuth = Plot->psrSun->XValues()[0];
    EXPECT_GT(azimuth, 240);
    EXPECT_LT(azimuth, 300);
}

TEST_F(LiveModeTest, ASecondSwitchOnContinuesTheSameTrack)
{
    WriteStation(55.75, 37.62, 150, 3);
    SwitchOn();
    TickAt(LocalTime(2005, 6, 21, 15, 0, 0));
    TickAt(LocalTime(2005, 6, 21, 15, 0, 1));
    Panel->mniCoordsInfo->trigger();
    SwitchOn();
    TickAt(LocalTime(2005, 6, 21, 15, 0, 2));
    EXPECT_EQ(Plot->psrSun->Count(), 3);
}

TEST_F(LiveModeTest, SwitchingOnOverLoadedFileDataClearsBothTracks)
{
    WriteStation(55.75, 37.62, 150, 3);
    Plot->psrAVK->AddXY(180, 50);
    Plot->psrSun->AddXY(181, 51);
    Panel->lblLogInName->setText("20050612-1030.CRD");
    Panel->FFileData = true;
    SwitchOn();
    EXPECT_EQ(Plot->psrAVK->Count(), 0);
    EXPECT_EQ(Plot->psrSun->Count(), 0);
    EXPECT_TRUE(Panel->lblLogInName->text().isEmpty());
    EXPECT_FALSE(Panel->FFileData);
}

TEST_F(LiveModeTest, TicksGoOnWhileAMessageBoxIsOpen)
{
    WriteStation(55.75, 37.62, 150, 3);
    SwitchOn();
    SetClockForTesting([] { return 38524.5; });
    Boxes.reset();  // a real box
    int countWhileOpen = 0;
    WhenModalOpens([&](QWidget* box) {
        QElapsedTimer waited;
        waited.start();
        while (Plot->psrSun->Count() < 2 && waited.elapsed() < 5000)
            QTest::qWait(50);
        countWhileOpen = Plot->psrSun->Count();
        QTest::keyClick(box, Qt::Key_Return);
    });
    Dialogs::ShowMessage("...");
    Boxes = std::make_unique<TDialogRecorder>();
    EXPECT_GE(countWhileOpen, 2);
}

class TrackScaleTest : public LiveModeTest {
protected:
    void SetUp() override
    {
        LiveModeTest::SetUp();
        SunPos::StationLat = 55.75;
        Panel->mniScaleDefault->trigger();  // elevation 10..80, azimuth 90..270
    }
    TChartAxis& Left() { return Plot->chtElAz->LeftAxis(); }
    TChartAxis& Bottom() { return Plot->chtElAz->BottomAxis(); }
};

struct TTrackStep {
    double Value, Minimum, Maximum;
};

// Each step follows on from the one before; the tolerances are the defaults, 10 and 20.
TEST_F(TrackScaleTest, ElevationAxisFollowsOutsideTheMiddleBand)
{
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
        Panel->TrackScale(step.Value, 300);
        EXPECT_DOUBLE_EQ(Left().Minimum(), step.Minimum) << step.Value;
        EXPECT_DOUBLE_EQ(Left().Maximum(), step.Maximum) << step.Value;
        EXPECT_EQ(Bottom().Minimum(), 90);
        EXPECT_EQ(Bottom().Maximum(), 270);
    }
}

TEST_F(TrackScaleTest, AzimuthAxisFollowsBelow270)
{
    const TTrackStep steps[] = {
        {200, 190, 210},       {205, 190, 210},      // exactly a quarter of 20 below the maximum
        {195, 190, 210},                             // exactly three quarters below
        {205.5, 195.5, 215.5}, {270, 195.5, 215.5},  // 270 and above: never followed
        {300, 195.5, 215.5},
    };
    for (const TTrackStep& step : steps) {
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
    Panel->mniScaleTracking->trigger();
    EXPECT_TRUE(Panel->mniScaleTracking->isChecked());
    TickAt(LocalTime(2005, 6, 21, 15, 0, 1));
    const double elevation = Plot->psrSun->YValues().MaxValue();
    EXPECT_NEAR(Left().Maximum(), elevation + 5, 0.01);
    EXPECT_NEAR(Bottom().Maximum() - Bottom().Minimum(), 20, 1e-9);
}

}  // namespace
