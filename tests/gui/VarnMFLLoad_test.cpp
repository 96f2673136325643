// SPDX-License-Identifier: GPL-3.0-or-later
// Loading a coordinate file through the control panel, the open dialog answered by its hook.
#include "panel/VarnMFL.h"

#include <cmath>
#include <filesystem>
#include <numbers>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>

#include "chart/view/Chart.h"
#include "ephemeris/SunPos.h"
#include "platform/DateTime.h"
#include "plot/HSunPLOTL.h"
#include "tests/gui/GuiTestSupport.h"

namespace {

// Runs the load command end to end: a coordinate file is written, its path is queued as the
// dialog's answer, the menu action is triggered, and the tracks, the panel's state and the
// recorded messages are compared. The station settings are written before each test body, so a
// test that needs another station, or none, changes them before it loads. Failures are told apart
// by where their text lands: Boxes->Messages for the program's own notices, Boxes->Errors for the
// text of a fault. Files hold azimuth and elevation in radians while the plot holds degrees, hence
// the factor here.
constexpr double kDegrees = 180.0 / std::numbers::pi;
// Compared in full with the recorded message, line break included.
const QString kNoStartTime = QStringLiteral(
    "Ошибка определения времени начала сопровождения!\r\nРасчет координат Солнца невозможен");
const QString kNoSettings =
    QStringLiteral("Ошибка загрузки INI-файла\r\nРасчет координат Солнца невозможен");
const QString kNotLoaded = QStringLiteral("Ошибка!");

// Three records of a run that started at 10:30 local time on 12 June 2005.
const std::string kThreeRecords = "0 0 3.0 0.8\r\n3600 0 3.1 0.9\r\n7200 0 3.2 1.0\r\n";

class LoadTest : public TProgramTest {
protected:
    void SetUp() override
    {
        // The base set-up has to run first, because the station is written into the environment it
        // prepares.
        TProgramTest::SetUp();
        WriteStation(55.75, 37.62, 150, 3);
    }
    void Load(const QString& path)
    {
        // The answer must be queued before the trigger, which opens the dialog and finishes the
        // load before it returns. One answer serves one load; with the queue empty the dialog
        // counts as cancelled.
        Boxes->OpenDialogAnswers.push_back(path);
        Panel->LoadItem()->trigger();
    }
    TPointSeries& Antenna() { return Plot->AntennaTrack(); }
    TPointSeries& Sun() { return Plot->SunTrack(); }
};

TEST_F(LoadTest, LoadsBothTracksAndShowsTheFile)
{
    // Hidden beforehand, so that the visibility check below proves that the load shows the window.
    Plot->hide();
    const QString path = WriteFile("20050612-1030.CRD", kThreeRecords);
    Load(path);

    EXPECT_TRUE(Boxes->Messages.empty());
    EXPECT_TRUE(Boxes->Errors.empty());
    EXPECT_EQ(Panel->FileNameLabel()->text(), "20050612-1030.CRD");
    EXPECT_EQ(Panel->FileName(), path);
    EXPECT_TRUE(Panel->FileData());
    EXPECT_TRUE(Panel->ScaleSunItem()->isEnabled());
    EXPECT_TRUE(Panel->ScaleDefaultItem()->isChecked());
    EXPECT_TRUE(Plot->isVisible());
    // A cursor set for the duration of the load must be gone again, or the whole program would
    // keep it.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(Panel->Zone(), 3);

    ASSERT_EQ(Antenna().Count(), 3);
    ASSERT_EQ(Sun().Count(), 3);
    // The antenna's azimuths ascend, so the second point is the second record.
    EXPECT_DOUBLE_EQ(Antenna().XValues()[1], 3.1 * kDegrees);
    EXPECT_DOUBLE_EQ(Antenna().YValues()[1], 0.9 * kDegrees);
    // 3.1 rad is 177.62 degrees and 0.9 rad is 51.57. The plain figures would expose a wrong
    // kDegrees, which the two checks above share with their expected values.
    EXPECT_NEAR(Antenna().XValues()[1], 177.6, 0.05);
    EXPECT_NEAR(Antenna().YValues()[1], 51.6, 0.05);

    // The record at 3600 s asks for the Sun at 08:30 universal time.
    TDateTime day = 0;
    // The file name gives 10:30 on 12 June 2005; the record adds 3600 s and zone 3 takes off three
    // hours, so 10:30 + 1:00 - 3:00 = 08:30, or 8.5/24 of a day.
    ASSERT_TRUE(TryEncodeDate(2005, 6, 12, day));
    double azimuth, elevation;
    SunPos::SunAzEl(day + 8.5 / 24, azimuth, elevation);
    // The Sun's points need not lie in record order, so the match is searched for. Exact equality
    // demands that the load passes the very same moment to SunAzEl and converts the result in the
    // same way.
    bool found = false;
    for (int i = 0; i < Sun().Count(); ++i)
        found |=
            Sun().XValues()[i] == azimuth * kDegrees && Sun().YValues()[i] == elevation * kDegrees;
    EXPECT_TRUE(found);
}

TEST_F(LoadTest, TheOpenDialogIsSetUpAndOpensOnTheLastFile)
{
    const QString path = WriteFile("20050612-1030.CRD", kThreeRecords);
    Load(path);
    Panel->LoadItem()->trigger();  // cancelled this time
    ASSERT_EQ(Boxes->OpenDialogsShown.size(), 2u);
    const Dialogs::TOpenDialog& first = Boxes->OpenDialogsShown[0];
    EXPECT_EQ(first.Title, QStringLiteral("Выберите файл для загрузки"));
    EXPECT_EQ(first.Filter, QStringLiteral("Первичные данные координат (*.CR?)"));
    EXPECT_EQ(first.DefaultExt, "CRD");
    EXPECT_TRUE(first.FileName.isEmpty());
    // The second dialog starts from the path of the load before it, although it is itself
    // cancelled.
    EXPECT_EQ(Boxes->OpenDialogsShown[1].FileName, path);
}

TEST_F(LoadTest, ACancelledDialogChangesNothing)
{
    // A Sun point, a hidden plot and a scale other than the default: a load would alter all three,
    // so each one shows whether the cancelled dialog did anything.
    Plot->SunTrack().AddXY(100, 10);
    Plot->hide();
    Boxes->OpenDialogAnswers.push_back(std::nullopt);
    Panel->ScaleAutoItem()->trigger();
    Panel->LoadItem()->trigger();
    EXPECT_TRUE(Boxes->Messages.empty());
    EXPECT_EQ(Sun().Count(), 1);
    EXPECT_TRUE(Panel->ScaleAutoItem()->isChecked());
    EXPECT_FALSE(Plot->isVisible());
    EXPECT_TRUE(Panel->FileName().isEmpty());
    EXPECT_FALSE(Panel->FileData());
}

TEST_F(LoadTest, WithoutAStartTimeOnlyTheAntennaTrackIsPlotted)
{
    // This name holds no date and time, so the moment of a record is unknown and no Sun position
    // can be worked out. The antenna track needs nothing but the numbers in the file.
    Load(WriteFile("track.CRD", kThreeRecords));
    EXPECT_EQ(Boxes->Messages, std::vector<QString>{kNoStartTime});
    EXPECT_EQ(Antenna().Count(), 3);
    EXPECT_EQ(Sun().Count(), 0);
    EXPECT_FALSE(Panel->ScaleSunItem()->isEnabled());
    EXPECT_EQ(Panel->FileNameLabel()->text(), "track.CRD");
    EXPECT_TRUE(Panel->FileData());
}

TEST_F(LoadTest, WithoutSettingsOnlyTheAntennaTrackIsPlotted)
{
    // Takes away the settings that SetUp has just written; the file name alone would have given a
    // start time.
    RemoveSettings();
    Load(WriteFile("20050612-1030.CRD", kThreeRecords));
    EXPECT_EQ(Boxes->Messages, std::vector<QString>{kNoSettings});
    EXPECT_EQ(Antenna().Count(), 3);
    EXPECT_EQ(Sun().Count(), 0);
    EXPECT_EQ(SunPos::StationLat, 0);
}

TEST_F(LoadTest, BothFailuresGiveBothMessagesInOrder)
{
    RemoveSettings();
    // A date and time written in another layout than 20050612-1030 give no start time. That
    // failure does not end the checks: the missing settings are reported too, after it.
    Load(WriteFile("12.6.2005-10.30", kThreeRecords));
    EXPECT_EQ(Boxes->Messages, (std::vector<QString>{kNoStartTime, kNoSettings}));
    EXPECT_EQ(Antenna().Count(), 3);
}

TEST_F(LoadTest, AnEmptyFileIsNotLoaded)
{
    Plot->SunTrack().AddXY(100, 10);  // a live point: the load clears it
    Plot->hide();
    // The item starts disabled, so it is enabled by hand; otherwise the check that the failed load
    // leaves it alone would prove nothing.
    Panel->ScaleSunItem()->setEnabled(true);
    const QString path = WriteFile("20050612-1030.CRD", "");
    Load(path);
    EXPECT_EQ(Boxes->Messages, std::vector<QString>{kNotLoaded});
    EXPECT_TRUE(Boxes->Errors.empty());
    EXPECT_EQ(Antenna().Count(), 0);
    EXPECT_EQ(Sun().Count(), 0);
    EXPECT_TRUE(Panel->FileNameLabel()->text().isEmpty());
    EXPECT_FALSE(Panel->FileData());
    EXPECT_TRUE(Panel->ScaleSunItem()->isEnabled());  // unchanged
    EXPECT_FALSE(Plot->isVisible());
    // The path is remembered even though the load failed, while the label with the file name stays
    // empty.
    EXPECT_EQ(Panel->FileName(), path);
}

TEST_F(LoadTest, ABadNumberKeepsTheEarlierPointsAndReachesTheErrorDisplay)
{
    Plot->hide();
    // The comma in 3,02 makes the third record unreadable. The two records before it are already
    // on both tracks and stay there, hence the counts of 2 below.
    const QString path =
        WriteFile("20050612-1030.CRD", "0 0 3.0 0.8\r\n60 0 3.01 0.81\r\n120 0 3,02 0.82\r\n");
    Load(path);
    EXPECT_EQ(Boxes->Messages, std::vector<QString>{kNotLoaded});
    EXPECT_EQ(Boxes->Errors, std::vector<QString>{"Invalid numeric input."});
    EXPECT_EQ(Antenna().Count(), 2);
    EXPECT_EQ(Sun().Count(), 2);
    EXPECT_TRUE(Panel->FileNameLabel()->text().isEmpty());
    EXPECT_FALSE(Panel->FileData());
    EXPECT_FALSE(Plot->isVisible());
    EXPECT_EQ(Panel->FileName(), path);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(LoadTest, FileFaultsEndWithTheirErrorText)
{
    const struct {
        const char* Name;
        QString Path;
        const char* Error;
    } cases[] = {
        {"removed before reading", Directory.filePath("20050612-1030.CRD"), "File not found."},
        {"directory gone", Directory.filePath("gone/20050612-1030.CRD"), "Invalid filename."},
        {"a directory", Directory.filePath("20050612-1031.CRD"), "File access denied."},
    };
    // A directory that bears the name of a coordinate file: the path exists but cannot be read as
    // a file. The first path in the table is not created at all, and the second lies in a
    // directory that does not exist.
    ASSERT_TRUE(QDir(Directory.path()).mkdir("20050612-1031.CRD"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // The recorder collects across loads, and each case compares the whole list.
        Boxes->Messages.clear();
        Boxes->Errors.clear();
        Load(c.Path);
        EXPECT_EQ(Boxes->Messages, std::vector<QString>{kNotLoaded});
        EXPECT_EQ(Boxes->Errors, std::vector<QString>{c.Error});
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        EXPECT_FALSE(Panel->FileData());
    }
    // Trying to load from a missing directory must not create it.
    EXPECT_FALSE(std::filesystem::exists(Directory.filePath("gone").toStdString()));
}

TEST_F(LoadTest, ASouthernStationPlotsAzimuthsAbove180Minus360)
{
    // Replaces the northern station from SetUp; the load reads the settings afresh.
    WriteStation(-33.9, 18.4, 0, 2);
    const double pi = std::numbers::pi;
    // 1.5 pi rad is 270 degrees, plotted as 270 - 360 = -90; 0.5 pi is 90 and stays.
    // std::to_string writes six decimals, an error of up to about 0.00003 degrees, which the
    // tolerance of 1e-4 covers.
    Load(WriteFile("20051221-1300.CRD", "0 0 " + std::to_string(1.5 * pi) + " 0.5\r\n60 0 " +
                                            std::to_string(0.5 * pi) + " 0.6\r\n"));
    ASSERT_EQ(Antenna().Count(), 2);
    EXPECT_NEAR(Antenna().XValues()[0], -90, 1e-4);
    EXPECT_NEAR(Antenna().XValues()[1], 90, 1e-4);
    ASSERT_EQ(Sun().Count(), 2);
    // In the southern summer's early afternoon the Sun stands north-west: plotted below 0.
    for (int i = 0; i < Sun().Count(); ++i) {
        // The plotted range is open at -180 and closed at 180, so a direction has a single value.
        EXPECT_GT(Sun().XValues()[i], -180);
        EXPECT_LE(Sun().XValues()[i], 180);
    }
    // A load applies the default scale, which for a southern station runs from -90 to 90 on an
    // inverted axis.
    EXPECT_TRUE(Plot->Chart().BottomAxis().Inverted());
    EXPECT_EQ(Plot->Chart().BottomAxis().Minimum(), -90);
}

TEST_F(LoadTest, OneSunPointLeavesFittingToTheSunDisabled)
{
    // One record gives one Sun point, and fitting the scale to the Sun needs at least two.
    Load(WriteFile("20050612-1030.CRD", "0 0 3.0 0.8\r\n"));
    EXPECT_EQ(Sun().Count(), 1);
    EXPECT_FALSE(Panel->ScaleSunItem()->isEnabled());
}

TEST_F(LoadTest, AFileOfOnlyALineEndLoadsOneRecordOfZeros)
{
    // Unlike an empty file, this one has a line. Its missing fields read as 0, so it counts as a
    // record at the start time, with a Sun point of its own.
    Load(WriteFile("20050612-1030.CRD", "\r\n"));
    EXPECT_TRUE(Boxes->Messages.empty());
    ASSERT_EQ(Antenna().Count(), 1);
    EXPECT_EQ(Antenna().XValues()[0], 0);
    EXPECT_EQ(Antenna().YValues()[0], 0);
    EXPECT_EQ(Sun().Count(), 1);
}

}  // namespace
