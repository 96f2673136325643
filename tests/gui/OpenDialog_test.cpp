// SPDX-License-Identifier: GPL-3.0-or-later
// The real open dialog, run by a small program of its own with a home folder of the test's
// own: the folder it opens in, and that it keeps no settings between uses or runs.
#include "ui/OpenDialog.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "tests/gui/GuiTestSupport.h"

namespace {

// What the probe wrote: the folders that the three dialogs opened in, then the results.
struct TProbeRun {
    QStringList Lines;
    int ExitCode = -1;
};

// Every file and folder below `root`, as paths relative to it.
QStringList EntriesBelow(const QString& root)
{
    QStringList entries;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        entries << QDir(root).relativeFilePath(it.next());
    entries.sort();
    return entries;
}

class OpenDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Home.isValid());
        ASSERT_TRUE(Work.isValid());
        ASSERT_TRUE(QDir(Home.path()).mkpath("config"));
        ASSERT_TRUE(QDir(Work.path()).mkpath("other"));
        QFile data(Work.filePath("20050612-1030.CRD"));
        ASSERT_TRUE(data.open(QIODevice::WriteOnly));
        data.write("0 0 3.1 0.9\r\n");
    }

    TProbeRun RunProbe()
    {
        QProcess probe;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", Home.path());
        environment.insert("XDG_CONFIG_HOME", Home.filePath("config"));
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        probe.setProcessEnvironment(environment);
        probe.setWorkingDirectory(Work.path());
        probe.start(VARN_OPEN_DIALOG_PROBE,
                    {Work.filePath("other"), Work.filePath("20050612-1030.CRD")});
        TProbeRun run;
        if (!probe.waitForFinished(60000)) {
            probe.kill();
            probe.waitForFinished();
            return run;
        }
        run.ExitCode = probe.exitCode();
        run.Lines =
            QString::fromLocal8Bit(probe.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        return run;
    }

    QTemporaryDir Home, Work;
};

TEST_F(OpenDialogTest, OpensInTheCurrentFolderUntilAFileIsChosenAndWritesNothing)
{
    const TProbeRun run = RunProbe();
    ASSERT_EQ(run.ExitCode, 0);
    const QString here = QFileInfo(Work.path()).canonicalFilePath();
    ASSERT_EQ(run.Lines.size(), 4);
    // Cancelled after going elsewhere, the next dialog still opens where the process runs.
    EXPECT_EQ(QFileInfo(run.Lines[0]).canonicalFilePath(), here);
    EXPECT_EQ(QFileInfo(run.Lines[1]).canonicalFilePath(), here);
    EXPECT_EQ(QFileInfo(run.Lines[2]).canonicalFilePath(), here);
    EXPECT_EQ(run.Lines[3], "0 0 1 " + Work.filePath("20050612-1030.CRD"));
    // Nothing of the dialog's own settings, history or last folder is left anywhere.
    EXPECT_EQ(EntriesBelow(Home.path()), QStringList{"config"});
}

TEST_F(OpenDialogTest, NeitherReadsNorWritesSettingsThatAnEarlierProgramLeft)
{
    // Qt's dialog settings as another program may have left them: another folder as the
    // last one visited and in the history.
    const QString settingsPath = Home.filePath("config/QtProject.conf");
    const QByteArray settings =
        "[FileDialog]\nhistory=file://" + QFile::encodeName(Work.filePath("other")) +
        "\nlastVisited=file://" + QFile::encodeName(Work.filePath("other")) + "\nviewMode=Detail\n";
    {
        QFile file(settingsPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(settings);
    }
    const QDateTime written = QFileInfo(settingsPath).lastModified();

    const TProbeRun run = RunProbe();
    ASSERT_EQ(run.ExitCode, 0);
    ASSERT_EQ(run.Lines.size(), 4);
    const QString here = QFileInfo(Work.path()).canonicalFilePath();
    EXPECT_EQ(QFileInfo(run.Lines[0]).canonicalFilePath(), here);
    EXPECT_EQ(QFileInfo(run.Lines[1]).canonicalFilePath(), here);

    QFile file(settingsPath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().toStdString(), settings.toStdString());
    EXPECT_EQ(QFileInfo(settingsPath).lastModified().toString(Qt::ISODateWithMs),
              written.toString(Qt::ISODateWithMs));
    EXPECT_EQ(EntriesBelow(Home.path()), (QStringList{"config", "config/QtProject.conf"}));
}

}  // namespace
