// SPDX-License-Identifier: GPL-3.0-or-later
// The program started with a file: the file is loaded exactly as if it had been chosen in the
// open dialog of "Загрузить", with the same boxes, the same state afterwards, and the
// dialog's next start on it.
#include "panel/VarnMFL.h"

#include <memory>
#include <ostream>
#include <vector>

#include <QAction>
#include <QDir>
#include <QLabel>

#include "chart/view/Chart.h"
#include "ephemeris/SunPos.h"
#include "panel/ProgramWindows.h"
#include "plot/HSunPLOTL.h"
#include "tests/gui/GuiTestSupport.h"
#include "ui/RunHandler.h"

namespace {

// What a user can see and what the next commands start from, after a load.
struct TLoadOutcome {
    std::vector<QString> Messages, Errors;
    QString FileName, Label, NextDialogFile;
    bool FileData = false, ScaleSunEnabled = false, PlotVisible = false;
    int AntennaPoints = 0, SunPoints = 0;
    double StationLat = 0;
    bool operator==(const TLoadOutcome&) const = default;
};

void PrintTo(const TLoadOutcome& o, std::ostream* out)
{
    *out << "{messages " << o.Messages.size() << ", errors " << o.Errors.size() << ", file '"
         << o.FileName.toStdString() << "', label '" << o.Label.toStdString() << "', next dialog '"
         << o.NextDialogFile.toStdString() << "', data " << o.FileData << ", by Sun "
         << o.ScaleSunEnabled << ", plot " << o.PlotVisible << ", points " << o.AntennaPoints << "/"
         << o.SunPoints << ", lat " << o.StationLat << "}";
}

class StartupLoadTest : public TProgramTest {
protected:
    void SetUp() override
    {
        TProgramTest::SetUp();
        WriteStation(55.75, 37.62, 150, 3);
        PreviousDirectory = QDir::currentPath();
    }
    void TearDown() override
    {
        QDir::setCurrent(PreviousDirectory);
        TProgramTest::TearDown();
    }

    // A fresh program, as at start-up.
    void Restart()
    {
        Panel = nullptr;
        Plot = nullptr;
        Windows.reset();
        Boxes.reset();  // its hooks go before the new recorder sets its own
        Boxes = std::make_unique<TDialogRecorder>();
        SunPos::StationLat = SunPos::StationLong = SunPos::StationHeight = 0;
        Windows = std::make_unique<TProgramWindows>();
        Panel = &Windows->ControlPanel();
        Plot = &Windows->PlotWindow();
        ProcessEvents();
    }

    TLoadOutcome Outcome()
    {
        TLoadOutcome o;
        o.Messages = Boxes->Messages;
        o.Errors = Boxes->Errors;
        o.FileName = Panel->FileName();
        o.Label = Panel->FileNameLabel()->text();
        o.FileData = Panel->FileData();
        o.ScaleSunEnabled = Panel->ScaleSunItem()->isEnabled();
        o.PlotVisible = Plot->isVisible();
        o.AntennaPoints = Plot->AntennaTrack().Count();
        o.SunPoints = Plot->SunTrack().Count();
        o.StationLat = SunPos::StationLat;
        // The next "Загрузить" opens the dialog on the file; cancelled here.
        Panel->LoadItem()->trigger();
        o.NextDialogFile = Boxes->OpenDialogsShown.empty()
                               ? QStringLiteral("(no dialog)")
                               : Boxes->OpenDialogsShown.back().FileName;
        return o;
    }

    // The start-up load as the program's main block runs it: as a handler, so that an error
    // reaches the error display.
    void LoadAtStart(const QString& argument)
    {
        Dialogs::RunHandler([&] { Panel->LoadFile(argument); });
    }

    QString PreviousDirectory;
};

TEST_F(StartupLoadTest, LoadsAsTheOpenDialogWould)
{
    struct TCase {
        const char* Name;
        QString File;       // in the test's directory
        std::string Bytes;  // empty: the file is not written
        QString Argument;   // as given at start-up; the dialog answers the full path
        std::vector<QString> Messages, Errors;
        int AntennaPoints;
    };
    const std::string records = "0 0 3.0 0.8\r\n3600 0 3.1 0.9\r\n7200 0 3.2 1.0\r\n";
    const QString dir = Directory.path() + u'/';
    const std::vector<TCase> cases = {
        {"a run", "20050612-1030.CRD", records, dir + "20050612-1030.CRD", {}, {}, 3},
        {"a name from the current directory",
         "20050612-1030.CRD",
         records,
         "20050612-1030.CRD",
         {},
         {},
         3},
        {"no start time in the name",
         "20050612.CRD",
         records,
         dir + "20050612.CRD",
         {"Ошибка определения времени начала сопровождения!\r\nРасчет координат Солнца "
          "невозможен"},
         {},
         3},
        {"a bad number",
         "20050612-1030.CRD",
         "0 0 3.0 0.8\r\n3600 x 3.1 0.9\r\n",
         dir + "20050612-1030.CRD",
         {"Ошибка!"},
         {"Invalid numeric input."},
         1},
        {"no such file",
         "20050612-1030.CRD",
         "",
         dir + "20050612-1030.CRD",
         {"Ошибка!"},
         {"File not found."},
         0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        QFile::remove(Directory.filePath(c.File));
        if (!c.Bytes.empty())
            WriteFile(c.File, c.Bytes);
        QDir::setCurrent(Directory.path());

        Restart();
        Boxes->OpenDialogAnswers.push_back(Directory.filePath(c.File));
        Panel->LoadItem()->trigger();
        const TLoadOutcome chosen = Outcome();

        Restart();
        LoadAtStart(c.Argument);
        const TLoadOutcome started = Outcome();

        EXPECT_EQ(started, chosen);
        EXPECT_EQ(started.Messages, c.Messages);
        EXPECT_EQ(started.Errors, c.Errors);
        EXPECT_EQ(started.AntennaPoints, c.AntennaPoints);
        EXPECT_EQ(started.FileName, Directory.filePath(c.File));
        EXPECT_EQ(started.NextDialogFile, Directory.filePath(c.File));
    }
}

}  // namespace
