// SPDX-License-Identifier: GPL-3.0-or-later
// Bad coordinate files and faults while loading, through the control panel's loader: each
// ends as its reading rules give it or with a clear error, keeps the points read before,
// restores the cursor, and writes nothing.
#include "panel/VarnMFL.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <new>
#include <random>
#include <sstream>
#include <utility>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QLabel>

#include "chart/view/Chart.h"
#include "plot/HSunPLOTL.h"
#include "recording/Messages.h"
#include "tests/SpecialFiles.h"
#include "tests/gui/GuiTestSupport.h"
#include "ui/MessageBox.h"

namespace {

namespace fs = std::filesystem;

// The seed is fixed by the caller and mt19937 gives the same sequence on every platform, so the
// case built from these bytes has one definite outcome to expect.
std::string RandomBytes(size_t count, unsigned seed)
{
    std::mt19937 random(seed);
    std::string bytes(count, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random() & 0xFF);
    return bytes;
}

// Every file of a directory with its contents and modification time.
std::map<std::string, std::pair<std::string, fs::file_time_type>> Snapshot(const fs::path& dir)
{
    // Keyed by path, so two snapshots compare equal whatever order the directory is walked in.
    std::map<std::string, std::pair<std::string, fs::file_time_type>> files;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        // Reading a FIFO here would wait for a writer, so whatever is no regular file is passed
        // over.
        if (!entry.is_regular_file())
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream contents;
        contents << in.rdbuf();
        // The time stands beside the contents so that a rewrite with identical bytes can show as
        // well.
        files[entry.path().string()] = {contents.str(), entry.last_write_time()};
    }
    return files;
}

// One row of the table below. `Loaded` decides two checks: the panel's file-data flag must equal
// it, and a message box must have been shown exactly when it is false. A row may therefore have no
// error text and still expect a message, as "endOfFileCharacterFirst" does.
struct TBadFileCase {
    // Becomes part of the test's name, so it must be unique in the table and made of letters,
    // digits or underscores.
    const char* Name;
    // A std::string, since a case may hold NUL bytes, which would end a C string.
    std::string Bytes;
    int AntennaPoints;  // points plotted afterwards
    const char* Error;  // the error display's text, "" for none
    bool Loaded;
};

// WithParamInterface adds the parameter to a fixture that is already a test class, so the table's
// test and the single TEST_F cases share one set-up. GetParam() is valid in the TEST_P alone; a
// TEST_F has no parameter and would abort on it.
class BadInputTest : public TProgramTest, public ::testing::WithParamInterface<TBadFileCase> {
protected:
    void SetUp() override
    {
        TProgramTest::SetUp();
        // Without station settings a load shows a message of its own, which would break the checks
        // that a good file shows none.
        WriteStation(55.75, 37.62, 150, 3);
    }
};

TEST_P(BadInputTest, EndsAsItsRulesGiveIt)
{
    const TBadFileCase& c = GetParam();
    // The name carries a date and a time, so no message about a missing start time mixes with the
    // expected ones.
    const QString path = WriteFile("20050612-1030.CRD", c.Bytes);
    // Taken after the input is written, so any later difference comes from the load.
    const auto before = Snapshot(Directory.path().toStdString());

    // The answer is queued first because the trigger runs the whole load, dialog included, before
    // it returns.
    Boxes->OpenDialogAnswers.push_back(path);
    Panel->LoadItem()->trigger();

    EXPECT_EQ(Plot->AntennaTrack().Count(), c.AntennaPoints);
    EXPECT_EQ(Panel->FileData(), c.Loaded);
    // Tests the first character: "" stands for no error, and a null pointer is not allowed.
    if (*c.Error)
        EXPECT_EQ(Boxes->Errors, std::vector<QString>{QString::fromUtf8(c.Error)});
    else
        EXPECT_TRUE(Boxes->Errors.empty());
    EXPECT_EQ(Boxes->Messages.empty(), c.Loaded);
    // Qt returns null once each override cursor set has been restored, on the failing paths too.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(Snapshot(Directory.path().toStdString()), before);  // nothing written
    // The chart can still draw whatever the file held.
    Plot->Chart().UpdateFromModel();
    // No expectation follows: what is tested is that drawing survives an empty track or extreme
    // values.
    Plot->Chart().replot();
}

// 65,536 is 1,024 times 64, so the digits divide into whole numbers with no shorter piece left
// over.
const std::string kDigits64k(65536, '7');
const std::string kNumber10k(10000, '1');

// A bad line costs itself but not the points before it: "0.8e" on the second line leaves 1 point
// and an error, while "60 0 3." still counts as a record though its fourth number is absent,
// giving 2. In the overflow case 1e307 radians times 57.3 is about 5.7e308, above the largest
// double of about 1.8e308. The 0x1A byte ends the text before the first record: 0 points and no
// error, yet not loaded.
INSTANTIATE_TEST_SUITE_P(
    Files, BadInputTest,
    ::testing::Values(
        TBadFileCase{"randomBytes", RandomBytes(65536, 1), 0, "Invalid numeric input.", false},
        // 1,024 numbers of 64 digits: the first four are the record, the rest of the line goes.
        TBadFileCase{"lineOf64kDigits", kDigits64k + "\r\n", 1, "", true},
        TBadFileCase{"numberOf10kCharacters", kNumber10k + " 0 1 1\r\n0 0 2 0.5\r\n", 2, "", true},
        TBadFileCase{"nulBytes", std::string(4096, '\0'), 1, "", true},
        TBadFileCase{"truncatedInAnExponent", "0 0 3.0 0.8\r\n60 0 3.0 0.8e", 1,
                     "Invalid numeric input.", false},
        TBadFileCase{"truncatedAfterAPoint", "0 0 3.0 0.8\r\n60 0 3.", 2, "", true},
        TBadFileCase{"headerLine", "t az el\r\n0 0 3.0 0.8\r\n", 0, "Invalid numeric input.",
                     false},
        // Radians that are numbers but whose degrees are beyond the double range.
        TBadFileCase{"azimuthOverflowsInDegrees", "0 0 3.0 0.8\r\n60 0 1e307 0.8\r\n", 1,
                     "Floating point overflow.", false},
        TBadFileCase{"endOfFileCharacterFirst",
                     "\x1A"
                     "0 0 3.0 0.8\r\n",
                     0, "", false}),
    [](const ::testing::TestParamInfo<TBadFileCase>& info) {
        return std::string(info.param.Name);
    });

TEST_F(BadInputTest, AnUnreadableFileIsAccessDenied)
{
    // Permission bits do not stop root, so the load would succeed and the test would fail for no
    // reason.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    const QString path = WriteFile("20050612-1030.CRD", "0 0 3.0 0.8\r\n");
    fs::permissions(path.toStdString(), fs::perms::none);
    Boxes->OpenDialogAnswers.push_back(path);
    Panel->LoadItem()->trigger();
    // Given back before the checks, so the file is unreadable for the load alone.
    fs::permissions(path.toStdString(), fs::perms::owner_all);
    EXPECT_EQ(Boxes->Errors, std::vector<QString>{"File access denied."});
    EXPECT_EQ(Plot->AntennaTrack().Count(), 0);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(BadInputTest, AFileRemovedAfterTheDialogKeepsTheEarlierTrackCleared)
{
    // The previous file's tracks go before the reading starts, as for any load.
    Boxes->OpenDialogAnswers.push_back(WriteFile("20050612-1030.CRD", "0 0 3.0 0.8\r\n"));
    // Leaves one point behind; the assertion after it makes the later count of 0 mean that a track
    // was cleared, not that there was none.
    Panel->LoadItem()->trigger();
    ASSERT_EQ(Plot->AntennaTrack().Count(), 1);
    // Never created: to the loader this is the same as a file that vanished after it was chosen.
    const QString removed = Directory.filePath("20050612-1100.CRD");
    Boxes->OpenDialogAnswers.push_back(removed);
    Panel->LoadItem()->trigger();
    // The list is not emptied between the loads, so this also shows that the first one gave no
    // error.
    EXPECT_EQ(Boxes->Errors, std::vector<QString>{"File not found."});
    EXPECT_EQ(Plot->AntennaTrack().Count(), 0);
    EXPECT_TRUE(Panel->FileNameLabel()->text().isEmpty());
    // The panel keeps the new path although the load failed, while the label stays empty.
    EXPECT_EQ(Panel->FileName(), removed);
    EXPECT_FALSE(fs::exists(removed.toStdString()));
}

// ---------------------------------------------------------------------------------------------
// Files that are no regular files, files that others write, and memory that runs out

TEST_F(BadInputTest, WhatIsNoRegularFileIsRefusedWithoutWaiting)
{
    // With no writer, an ordinary open for reading would block.
    const std::string fifo = Directory.filePath("20050612-1030.CRD").toStdString();
    SpecialFiles::MakeFifo(fifo);
    const std::string written = Directory.filePath("20050612-1100.CRD").toStdString();
    // With a writer, the open would succeed and a read could wait for data instead. The object has
    // to live until the loop is done.
    const SpecialFiles::TFifoWithWriter writer(written);
    std::vector<std::string> paths = {fifo, written};
    for (const std::string& device : SpecialFiles::EndlessDevices())
        paths.push_back(device);
    for (const std::string& path : paths) {
        // The recorder accumulates, and the checks below compare with one path's boxes.
        Boxes->Messages.clear();
        Boxes->Errors.clear();
        Boxes->OpenDialogAnswers.push_back(QString::fromStdString(path));
        Panel->LoadItem()->trigger();
        // A device's name carries no start time: that message comes first then.
        ASSERT_FALSE(Boxes->Messages.empty()) << path;
        EXPECT_EQ(Boxes->Messages.back(), "Ошибка!") << path;
        EXPECT_EQ(Boxes->Errors, std::vector<QString>{"File access denied."}) << path;
        EXPECT_EQ(Plot->AntennaTrack().Count(), 0);
    }
}

TEST_F(BadInputTest, SettingsThatAreNoRegularFileAreNoSettings)
{
    // A FIFO cannot be made under a name that exists, so the settings from SetUp go first.
    RemoveSettings();
    SpecialFiles::MakeFifo(Directory.filePath("VARNL.INI").toStdString());
    Boxes->OpenDialogAnswers.push_back(WriteFile("20050612-1030.CRD", "0 0 3.0 0.8\r\n"));
    Panel->LoadItem()->trigger();
    // Exactly one message, with no "Ошибка!" after it: the load goes on without a station, so the
    // antenna's point is plotted and the Sun's track stays empty.
    EXPECT_EQ(Boxes->Messages, std::vector<QString>{QString::fromUtf8(Messages::kNoSettings)});
    EXPECT_TRUE(Boxes->Errors.empty());
    EXPECT_EQ(Plot->AntennaTrack().Count(), 1);
    EXPECT_EQ(Plot->SunTrack().Count(), 0);
}

TEST_F(BadInputTest, AFileThatAWriterHoldsOpenIsASharingViolation)
{
    const QString path = WriteFile("20050612-1030.CRD", "0 0 3.0 0.8\r\n");
    // Nothing is written through this descriptor; being open for writing during the load is what
    // counts, so it is closed only afterwards.
    const int recorder = ::open(path.toLocal8Bit().constData(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(recorder, 0);
    Boxes->OpenDialogAnswers.push_back(path);
    Panel->LoadItem()->trigger();
    ::close(recorder);
    EXPECT_EQ(Boxes->Messages, std::vector<QString>{"Ошибка!"});
    // 32 is the system error number for the sharing violation in the test's name.
    EXPECT_EQ(Boxes->Errors, std::vector<QString>{"I/O error 32."});
    EXPECT_EQ(Plot->AntennaTrack().Count(), 0);
    EXPECT_EQ(Plot->SunTrack().Count(), 0);
    EXPECT_FALSE(Panel->FileData());
}

TEST_F(BadInputTest, MemoryThatRunsOutBeforeTheReadingLeavesNothingOfTheLastLoad)
{
    Boxes->OpenDialogAnswers.push_back(WriteFile("20050612-1030.CRD", "0 0 3.0 0.8\r\n"));
    Panel->LoadItem()->trigger();
    ASSERT_EQ(Plot->AntennaTrack().Count(), 1);
    ASSERT_FALSE(Panel->FileNameLabel()->text().isEmpty());

    // The settings fail and showing their message runs out of memory: after the new name is
    // taken and before the old tracks are cleared.
    RemoveSettings();
    // Makes the hook throw once: exchange returns false on the first message, which throws, and
    // true on the second, so the box that reports the failure can be shown.
    bool starved = false;
    // Takes the place of the recorder's hook, so it has to store the texts itself for the checks
    // below.
    Dialogs::SetMessageHook([&](const QString& text) {
        Boxes->Messages.push_back(text);
        if (!std::exchange(starved, true))
            throw std::bad_alloc();
    });
    Boxes->Messages.clear();
    const QString next = WriteFile("20050612-1100.CRD", "0 0 3.0 0.8\r\n60 0 3.0 0.8\r\n");
    Boxes->OpenDialogAnswers.push_back(next);
    Panel->LoadItem()->trigger();

    EXPECT_EQ(Boxes->Errors, std::vector<QString>{"Out of memory."});
    // The order shows the path: the settings message that threw, then the box for the error.
    EXPECT_EQ(Boxes->Messages,
              (std::vector<QString>{QString::fromUtf8(Messages::kNoSettings), "Ошибка!"}));
    EXPECT_EQ(Panel->FileName(), next);
    EXPECT_TRUE(Panel->FileNameLabel()->text().isEmpty());
    // The new file holds two records and the old track had one point, so 0 means that the old was
    // cleared and the new not read.
    EXPECT_EQ(Plot->AntennaTrack().Count(), 0);
    EXPECT_EQ(Plot->SunTrack().Count(), 0);
    EXPECT_FALSE(Panel->FileData());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

}  // namespace
