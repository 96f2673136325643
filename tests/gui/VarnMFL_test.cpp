// The control panel: start-up, the menu and its shortcuts, the two windows, ClearData,
// the station summary and errors raised by handlers.
#include "panel/VarnMFL.h"

#include <filesystem>
#include <stdexcept>

#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "ephemeris/SunPos.h"
#include "platform/AppPaths.h"
#include "platform/ConnectHandler.h"
#include "platform/MessageBox.h"
#include "platform/chart/Chart.h"
#include "plot/HSunPLOTL.h"
#include "tests/gui/GuiTestSupport.h"

namespace {

class ControlPanelTest : public TProgramTest {
protected:
    void Activate(QWidget* window)
    {
        window->activateWindow();
        ProcessEvents();
        ASSERT_TRUE(window->isActiveWindow());
    }
};

TEST_F(ControlPanelTest, StartsWithBothWindowsAndTheDesignedState)
{
    EXPECT_TRUE(Panel->isVisible());
    EXPECT_TRUE(Plot->isVisible());
    EXPECT_EQ(Panel->windowTitle(), QStringLiteral("Varn - Панель управления"));
    EXPECT_EQ(Panel->centralWidget()->size(), QSize(468, 73));
    EXPECT_TRUE(Panel->lblLogInName->text().isEmpty());
    EXPECT_TRUE(Panel->lblLogInName->isVisible());
    EXPECT_FALSE(Panel->gbxTime->isVisible());
    EXPECT_FALSE(Panel->gbxData->isVisible());
    EXPECT_FALSE(Panel->gbxTime->isEnabled());
    EXPECT_FALSE(Panel->tmr1000->isActive());
    EXPECT_EQ(Panel->tmr1000->interval(), 1000);
    EXPECT_EQ(Panel->FZone, 0);
    EXPECT_EQ(Panel->FElTolerance, 10);
    EXPECT_EQ(Panel->FAzTolerance, 20);
    EXPECT_TRUE(Panel->FFileName.isEmpty());
    EXPECT_FALSE(Panel->FFileData);

    // Only "По умолчанию" carries the radio mark.
    EXPECT_TRUE(Panel->mniScaleDefault->isChecked());
    EXPECT_FALSE(Panel->mniScaleAuto->isChecked());
    EXPECT_FALSE(Panel->mniScaleSun->isChecked());
    EXPECT_FALSE(Panel->mniScaleTracking->isChecked());
}

TEST_F(ControlPanelTest, EveryTextFitsItsDesignedWidth)
{
    ExpectTextsFit(*Panel);
}

TEST_F(ControlPanelTest, MenuHasEveryCaptionShortcutAndState)
{
    struct TItem {
        QAction* Action;
        const char* Caption;
        QKeySequence Shortcut;
        bool Enabled;
    };
    const TItem items[] = {
        {Panel->mniData->menuAction(), "Данные", {}, true},
        {Panel->mniStartStop, "Прием...", QKeySequence(Qt::Key_F9), false},
        {Panel->mniRecord, "Запись", QKeySequence(Qt::Key_F2), false},
        {Panel->mniLoad, "Загрузить", QKeySequence(Qt::Key_F3), true},
        {Panel->mniCoordsInfo, "Координаты", QKeySequence(Qt::Key_F4), true},
        {Panel->mniExit, "Выход", QKeySequence(Qt::ALT | Qt::Key_X), true},
        {Panel->mniEdit, "Правка", {}, false},
        {Panel->mniSettings->menuAction(), "Установки", {}, true},
        {Panel->mniFile, "Файл протокола..", {}, false},
        {Panel->mniPlot, "График", QKeySequence(Qt::Key_F6), true},
        {Panel->N2->menuAction(), "Масштабирование", {}, true},
        {Panel->mniScaleDefault, "По умолчанию", {}, true},
        {Panel->mniScaleAuto, "Автоматическое", {}, true},
        {Panel->mniScaleSun, "По Солнцу", {}, false},
        {Panel->mniScaleTracking, "Следящее", {}, false},
        {Panel->mniScales, "Допуски для подгонки...", {}, true},
        {Panel->mniInfo, "Станция", {}, true},
    };
    for (const TItem& item : items) {
        SCOPED_TRACE(item.Caption);
        EXPECT_EQ(item.Action->text(), QString::fromUtf8(item.Caption));
        EXPECT_EQ(item.Action->shortcut(), item.Shortcut);
        EXPECT_EQ(item.Action->isEnabled(), item.Enabled);
    }
    EXPECT_FALSE(Panel->mniCoordsInfo->isChecked());
    EXPECT_EQ(Panel->mniEdit->menu(), nullptr);

    // The menu's order: the drop-downs hold exactly their items, separators included.
    EXPECT_EQ(Panel->mniData->actions(),
              (QList<QAction*>{Panel->mniStartStop, Panel->mniRecord, Panel->mniLoad,
                               Panel->mniCoordsInfo, Panel->N1, Panel->mniExit}));
    EXPECT_EQ(
        Panel->mniSettings->actions(),
        (QList<QAction*>{Panel->mniFile, Panel->mniPlot, Panel->N2->menuAction(), Panel->mniInfo}));
    EXPECT_EQ(Panel->N2->actions(),
              (QList<QAction*>{Panel->mniScaleDefault, Panel->mniScaleAuto, Panel->mniScaleSun,
                               Panel->mniScaleTracking, Panel->N3, Panel->mniScales}));
    EXPECT_EQ(Panel->menuBar()->actions(),
              (QList<QAction*>{Panel->mniData->menuAction(), Panel->mniEdit,
                               Panel->mniSettings->menuAction()}));
    EXPECT_TRUE(Panel->N1->isSeparator());
    EXPECT_TRUE(Panel->N3->isSeparator());
    EXPECT_FALSE(Panel->mniScales->isCheckable());
}

TEST_F(ControlPanelTest, RadioMarkMovesOnlyWhenACommandChecksItsItem)
{
    Panel->mniScaleAuto->trigger();
    EXPECT_TRUE(Panel->mniScaleAuto->isChecked());
    EXPECT_FALSE(Panel->mniScaleDefault->isChecked());
    // "По Солнцу" without Sun points does nothing, its click included.
    Panel->mniScaleSun->setEnabled(true);
    Panel->mniScaleSun->trigger();
    EXPECT_FALSE(Panel->mniScaleSun->isChecked());
    EXPECT_TRUE(Panel->mniScaleAuto->isChecked());
}

TEST_F(ControlPanelTest, DisabledItemsIgnoreTheirShortcuts)
{
    Activate(Panel.get());
    int triggered = 0;
    for (QAction* idle : {Panel->mniStartStop, Panel->mniRecord})
        QObject::connect(idle, &QAction::triggered, [&] { ++triggered; });
    QTest::keyClick(Panel.get(), Qt::Key_F9);
    QTest::keyClick(Panel.get(), Qt::Key_F2);
    ProcessEvents();
    EXPECT_EQ(triggered, 0);
    EXPECT_TRUE(Boxes->Messages.empty());
    EXPECT_TRUE(Boxes->Errors.empty());
}

TEST_F(ControlPanelTest, F6SwitchesBetweenTheWindowsBothWays)
{
    Activate(Panel.get());
    QTest::keyClick(Panel.get(), Qt::Key_F6);
    ProcessEvents();
    EXPECT_TRUE(Plot->isActiveWindow());

    QTest::keyClick(Plot.get(), Qt::Key_F6);
    ProcessEvents();
    EXPECT_TRUE(Panel->isActiveWindow());
}

TEST_F(ControlPanelTest, PlotCommandShowsAHiddenOrMinimizedPlotWindow)
{
    Plot->close();  // closing only hides it
    ProcessEvents();
    EXPECT_FALSE(Plot->isVisible());
    Activate(Panel.get());
    Panel->mniPlot->trigger();
    ProcessEvents();
    EXPECT_TRUE(Plot->isVisible());

    Plot->showMinimized();
    ProcessEvents();
    Activate(Panel.get());
    Panel->mniPlot->trigger();
    ProcessEvents();
    EXPECT_FALSE(Plot->isMinimized());
    EXPECT_TRUE(Plot->isVisible());
}

TEST_F(ControlPanelTest, PlotCommandFromThePlotWindowRestoresTheMinimizedPanel)
{
    Panel->showMinimized();
    ProcessEvents();
    Activate(Plot.get());
    QTest::keyClick(Plot.get(), Qt::Key_F6);
    ProcessEvents();
    EXPECT_FALSE(Panel->isMinimized());
    EXPECT_TRUE(Panel->isActiveWindow());
}

TEST_F(ControlPanelTest, AltXClosesTheProgramFromEitherWindow)
{
    QSignalSpy closed(Panel.get(), &TfrmVarnL::Closed);
    Activate(Plot.get());
    QTest::keyClick(Plot.get(), Qt::Key_X, Qt::AltModifier);
    ProcessEvents();
    EXPECT_EQ(closed.count(), 1);
    EXPECT_FALSE(Panel->isVisible());
}

TEST_F(ControlPanelTest, ShortcutsDoNothingWhileAMessageBoxIsOpen)
{
    // A real box this time: the hooks stand aside.
    Boxes.reset();
    Activate(Panel.get());
    bool plotShown = false;
    Plot->hide();
    WhenModalOpens([&](QWidget* box) {
        QTest::keyClick(Panel.get(), Qt::Key_F6);
        QTest::keyClick(box, Qt::Key_F6);
        ProcessEvents();
        plotShown = Plot->isVisible();
        QTest::keyClick(box, Qt::Key_Return);
    });
    Dialogs::ShowMessage(QStringLiteral("Проверка"));
    EXPECT_FALSE(plotShown);
    Boxes = std::make_unique<TDialogRecorder>();
}

TEST_F(ControlPanelTest, ClearDataKeepsLiveSunPointsWithoutFileData)
{
    Plot->psrAVK->AddXY(100, 10);
    Plot->psrSun->AddXY(120, 20);
    Plot->psrSun->AddXY(130, 25);
    Panel->lblLogInName->setText(QStringLiteral("x.CRD"));
    Panel->lblSun->setText(QStringLiteral("1"));
    Panel->lblRLSt->setText(QStringLiteral("2"));
    Panel->lblAVK->setText(QStringLiteral("3"));

    Panel->FFileData = false;
    Panel->ClearData();
    EXPECT_EQ(Plot->psrAVK->Count(), 0);
    EXPECT_EQ(Plot->psrSun->Count(), 2);
    for (QLabel* label : {Panel->lblLogInName, Panel->lblSun, Panel->lblRLSt, Panel->lblAVK})
        EXPECT_TRUE(label->text().isEmpty());
    EXPECT_EQ(Plot->psrAVKCross->Count(), 1);

    Panel->FFileData = true;
    Panel->ClearData();
    EXPECT_EQ(Plot->psrSun->Count(), 0);
    EXPECT_FALSE(Panel->FFileData);
    EXPECT_EQ(Plot->psrAVKCross->Count(), 1);
}

TEST_F(ControlPanelTest, ClearDataWithoutAPlotWindowEmptiesTheLabelsOnly)
{
    HSunPlotFormL = nullptr;
    Panel->FFileData = true;
    Panel->lblLogInName->setText(QStringLiteral("x.CRD"));
    Panel->ClearData();
    EXPECT_TRUE(Panel->lblLogInName->text().isEmpty());
    EXPECT_TRUE(Panel->FFileData);
    HSunPlotFormL = Plot.get();
}

TEST_F(ControlPanelTest, StationSummaryUsesTheRegionalDecimalSeparator)
{
    Panel->mniInfo->trigger();
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    WriteStation(55.75, 37.62, 150, 3);
    ASSERT_TRUE(Panel->LoadStation());
    Panel->mniInfo->trigger();
    QLocale::setDefault(QLocale::c());
    Panel->mniInfo->trigger();

    ASSERT_EQ(Boxes->Messages.size(), 3u);
    EXPECT_EQ(Boxes->Messages[0], QStringLiteral("Lt: 0.00 Lg:  0.00 H:  0 Z: 0"));
    EXPECT_EQ(Boxes->Messages[1], QStringLiteral("Lt:55,75 Lg: 37,62 H:150 Z: 3"));
    EXPECT_EQ(Boxes->Messages[2], QStringLiteral("Lt:55.75 Lg: 37.62 H:150 Z: 3"));
}

TEST_F(ControlPanelTest, AnErrorInAHandlerReachesTheDisplayAndTheProgramGoesOn)
{
    QAction failing(Panel.get());
    Dialogs::ConnectHandler(&failing, &QAction::triggered, Panel.get(),
                            [] { throw std::runtime_error("I/O error 32"); });
    failing.trigger();
    ASSERT_EQ(Boxes->Errors.size(), 1u);
    EXPECT_EQ(Boxes->Errors[0], QStringLiteral("I/O error 32."));

    // The next command runs as usual.
    Panel->mniInfo->trigger();
    EXPECT_EQ(Boxes->Messages.size(), 1u);
}

TEST_F(ControlPanelTest, SettingsFileIsFoundBesideTheExecutableOnly)
{
    AppPaths::SetSettingsFilePathForTesting({});
    const std::string path = AppPaths::SettingsFilePath();
    EXPECT_EQ(std::filesystem::path(path).filename(), "VARNL.INI");
    EXPECT_EQ(std::filesystem::path(path).parent_path(),
              std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()));
}

}  // namespace
