// SPDX-License-Identifier: GPL-3.0-or-later
// The real open dialog, run by a small program of its own with a home folder of the test's
// own: the folder it opens in, and that it keeps no settings between uses or runs.
#include "ui/OpenDialog.h"

#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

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

// The file list speaks Russian whatever the system's locale (the tests run in C): sizes,
// types and dates, and its columns fit the dialog's width with every text whole.
TEST_F(OpenDialogTest, ListsFilesInRussianInColumnsThatFit)
{
    ASSERT_TRUE(QDir(Work.path()).mkpath("sub"));
    const QString path = Work.filePath("20050612-1030.CRD");
    {
        QFile data(path);
        ASSERT_TRUE(data.open(QIODevice::WriteOnly));
        data.write(QByteArray(2150, ' '));
        data.flush();
        ASSERT_TRUE(data.setFileTime(QDateTime(QDate(2005, 6, 12), QTime(10, 30)),
                                     QFileDevice::FileModificationTime));
    }
    QStringList file, folder;
    bool fits = false;
    WhenModalOpens([&](QWidget* widget) {
        auto* list = widget->findChild<QTreeView*>(QStringLiteral("treeView"));
        ASSERT_NE(list, nullptr);
        QAbstractItemModel* model = list->model();
        const auto row = [&](const QString& name) {
            QStringList texts;
            const QModelIndex parent = list->rootIndex();
            for (int r = 0; r < model->rowCount(parent); ++r)
                if (model->index(r, 0, parent).data().toString() == name)
                    for (int c = 0; c < 4; ++c)
                        texts << model->index(r, c, parent).data().toString();
            return texts;
        };
        (void)QTest::qWaitFor(
            [&] { return row("sub").size() == 4 && row("20050612-1030.CRD").size() == 4; }, 5000);
        file = row("20050612-1030.CRD");
        folder = row("sub");
        QHeaderView* header = list->header();
        int total = 0;
        fits = true;
        for (int c = 0; c < header->count(); ++c) {
            total += header->sectionSize(c);
            const int textWidth = list->fontMetrics().horizontalAdvance(
                model->headerData(c, Qt::Horizontal).toString());
            fits = fits && header->sectionSize(c) >= textWidth;
        }
        fits = fits && total <= list->viewport()->width();
        if (file.size() == 4)
            fits = fits &&
                   header->sectionSize(1) >= list->fontMetrics().horizontalAdvance(file[1]) &&
                   header->sectionSize(3) >= list->fontMetrics().horizontalAdvance(file[3]);
        static_cast<QDialog*>(widget)->reject();
    });
    Dialogs::TOpenDialog dialog{"Выберите файл", "Первичные данные координат (*.CR?)", "CRD", path};
    EXPECT_FALSE(Dialogs::ExecuteOpenDialog(dialog, nullptr));
    ASSERT_EQ(file.size(), 4);
    EXPECT_EQ(file[1], "2,1 КБ");
    EXPECT_EQ(file[3], "12.06.2005 10:30");
    EXPECT_FALSE(file[2].contains(QRegularExpression("[A-Za-z]"))) << file[2].toStdString();
    EXPECT_TRUE(file[2].contains(QRegularExpression("[А-Яа-я]"))) << file[2].toStdString();
    ASSERT_EQ(folder.size(), 4);
    EXPECT_EQ(folder[2], "Папка");
    EXPECT_EQ(folder[1], "");
    EXPECT_TRUE(fits);
}

}  // namespace
