// SPDX-License-Identifier: GPL-3.0-or-later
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

#include "chart/view/Chart.h"
#include "ephemeris/SunPos.h"
#include "platform/AppPaths.h"
#include "plot/HSunPLOTL.h"
#include "tests/gui/GuiTestSupport.h"
#include "ui/ConnectHandler.h"
#include "ui/MessageBox.h"

namespace {

// Checks the panel and the plot window together as the program starts them, mostly by triggering
// menu actions or sending keys to one window and looking at the other. Shortcuts depend on which
// window is active, so such tests call Activate first and process events before they look at the
// result. Dialogs are recorded in Boxes, except in the one test that drops the recorder to open a
// real box. The remaining tests look at the data and flags that ClearData resets, the station
// summary, and the path from a throwing handler to the error display.
class ControlPanelTest : public TProgramTest {
protected:
    void Activate(QWidget* window)
    {
        // Activation takes effect through the window system's events, so they are processed before
        // the check. A failure here leaves the helper but not the calling test.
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
    EXPECT_TRUE(Panel->FileNameLabel()->text().isEmpty());
    EXPECT_TRUE(Panel->FileNameLabel()->isVisible());
    EXPECT_FALSE(Panel->TimeBox()->isVisible());
    EXPECT_FALSE(Panel->DataBox()->isVisible());
    EXPECT_FALSE(Panel->TimeBox()->isEnabled());
    EXPECT_FALSE(Panel->LiveTimer()->isActive());
    // In milliseconds: live mode ticks once a second.
    EXPECT_EQ(Panel->LiveTimer()->interval(), 1000);
    EXPECT_EQ(Panel->Zone(), 0);
    EXPECT_EQ(Panel->ElTolerance(), 10);
    EXPECT_EQ(Panel->AzTolerance(), 20);
    EXPECT_TRUE(Panel->FileName().isEmpty());
    EXPECT_FALSE(Panel->FileData());

    // Only "По умолчанию" carries the radio mark.
    EXPECT_TRUE(Panel->ScaleDefaultItem()->isChecked());
    EXPECT_FALSE(Panel->ScaleAutoItem()->isChecked());
    EXPECT_FALSE(Panel->ScaleSunItem()->isChecked());
    EXPECT_FALSE(Panel->ScaleTrackingItem()->isChecked());
}

TEST_F(ControlPanelTest, EveryTextFitsItsDesignedWidth)
{
    ExpectTextsFit(*Panel);
}

TEST_F(ControlPanelTest, MenuHasEveryCaptionShortcutAndState)
{
    // One menu entry as it must look at start-up; an empty shortcut means that the entry must have
    // none.
    struct TItem {
        QAction* Action;
        const char* Caption;
        QKeySequence Shortcut;
        bool Enabled;
    };
    const TItem items[] = {
        {Panel->DataMenu()->menuAction(), "Данные", {}, true},
        {Panel->StartStopItem(), "Прием...", QKeySequence(Qt::Key_F9), false},
        {Panel->RecordItem(), "Запись", QKeySequence(Qt::Key_F2), false},
        {Panel->LoadItem(), "Загрузить", QKeySequence(Qt::Key_F3), true},
        {Panel->CoordsInfoItem(), "Координаты", QKeySequence(Qt::Key_F4), true},
        {Panel->ExitItem(), "Выход", QKeySequence(Qt::ALT | Qt::Key_X), true},
        {Panel->EditItem(), "Правка", {}, false},
        {Panel->SettingsMenu()->menuAction(), "Установки", {}, true},
        {Panel->FileItem(), "Файл протокола..", {}, false},
        {Panel->PlotItem(), "График", QKeySequence(Qt::Key_F6), true},
        {Panel->ScalingMenu()->menuAction(), "Масштабирование", {}, true},
        {Panel->ScaleDefaultItem(), "По умолчанию", {}, true},
        {Panel->ScaleAutoItem(), "Автоматическое", {}, true},
        {Panel->ScaleSunItem(), "По Солнцу", {}, false},
        {Panel->ScaleTrackingItem(), "Следящее", {}, false},
        {Panel->ScalesItem(), "Допуски для подгонки...", {}, true},
        {Panel->InfoItem(), "Станция", {}, true},
    };
    for (const TItem& item : items) {
        SCOPED_TRACE(item.Caption);
        EXPECT_EQ(item.Action->text(), QString::fromUtf8(item.Caption));
        EXPECT_EQ(item.Action->shortcut(), item.Shortcut);
        EXPECT_EQ(item.Action->isEnabled(), item.Enabled);
    }
    EXPECT_FALSE(Panel->CoordsInfoItem()->isChecked());
    // This entry sits directly in the menu bar and has no drop-down of its own.
    EXPECT_EQ(Panel->EditItem()->menu(), nullptr);

    // The menu's order: the drop-downs hold exactly their items, separators included.
    EXPECT_EQ(
        Panel->DataMenu()->actions(),
        (QList<QAction*>{Panel->StartStopItem(), Panel->RecordItem(), Panel->LoadItem(),
                         Panel->CoordsInfoItem(), Panel->DataSeparator(), Panel->ExitItem()}));
    // A submenu appears in its parent's list through its menuAction, which is why the scaling menu
    // is compared that way.
    EXPECT_EQ(Panel->SettingsMenu()->actions(),
              (QList<QAction*>{Panel->FileItem(), Panel->PlotItem(),
                               Panel->ScalingMenu()->menuAction(), Panel->InfoItem()}));
    EXPECT_EQ(Panel->ScalingMenu()->actions(),
              (QList<QAction*>{Panel->ScaleDefaultItem(), Panel->ScaleAutoItem(),
                               Panel->ScaleSunItem(), Panel->ScaleTrackingItem(),
                               Panel->ScalingSeparator(), Panel->ScalesItem()}));
    EXPECT_EQ(Panel->menuBar()->actions(),
              (QList<QAction*>{Panel->DataMenu()->menuAction(), Panel->EditItem(),
                               Panel->SettingsMenu()->menuAction()}));
    EXPECT_TRUE(Panel->DataSeparator()->isSeparator());
    EXPECT_TRUE(Panel->ScalingSeparator()->isSeparator());
    EXPECT_FALSE(Panel->ScalesItem()->isCheckable());
}

TEST_F(ControlPanelTest, RadioMarkMovesOnlyWhenACommandChecksItsItem)
{
    Panel->ScaleAutoItem()->trigger();
    EXPECT_TRUE(Panel->ScaleAutoItem()->isChecked());
    EXPECT_FALSE(Panel->ScaleDefaultItem()->isChecked());
    // "По Солнцу" without Sun points does nothing, its click included.
    Panel->ScaleSunItem()->setEnabled(true);
    Panel->ScaleSunItem()->trigger();
    EXPECT_FALSE(Panel->ScaleSunItem()->isChecked());
    EXPECT_TRUE(Panel->ScaleAutoItem()->isChecked());
}

TEST_F(ControlPanelTest, DisabledItemsIgnoreTheirShortcuts)
{
    // The panel must be active; otherwise the keys would fail to trigger anything for that reason
    // alone and the test would prove nothing.
    Activate(Panel);
    int triggered = 0;
    // These counters see a trigger even when it leaves no message or error behind.
    for (QAction* idle : {Panel->StartStopItem(), Panel->RecordItem()})
        QObject::connect(idle, &QAction::triggered, [&] { ++triggered; });
    QTest::keyClick(Panel, Qt::Key_F9);
    QTest::keyClick(Panel, Qt::Key_F2);
    ProcessEvents();
    EXPECT_EQ(triggered, 0);
    EXPECT_TRUE(Boxes->Messages.empty());
    EXPECT_TRUE(Boxes->Errors.empty());
}

TEST_F(ControlPanelTest, F6SwitchesBetweenTheWindowsBothWays)
{
    Activate(Panel);
    QTest::keyClick(Panel, Qt::Key_F6);
    ProcessEvents();
    EXPECT_TRUE(Plot->isActiveWindow());

    // The same key works in the plot window, where it leads back to the panel.
    QTest::keyClick(Plot, Qt::Key_F6);
    ProcessEvents();
    EXPECT_TRUE(Panel->isActiveWindow());
}

TEST_F(ControlPanelTest, PlotCommandShowsAHiddenOrMinimizedPlotWindow)
{
    Plot->close();  // closing only hides it
    ProcessEvents();
    EXPECT_FALSE(Plot->isVisible());
    // The direction of the command depends on the active window: from the panel it leads to the
    // plot, so the panel is activated before each trigger.
    Activate(Panel);
    Panel->PlotItem()->trigger();
    ProcessEvents();
    EXPECT_TRUE(Plot->isVisible());

    // A minimized window is a case of its own: showing it is not enough, it has to be restored as
    // well.
    Plot->showMinimized();
    ProcessEvents();
    Activate(Panel);
    Panel->PlotItem()->trigger();
    ProcessEvents();
    EXPECT_FALSE(Plot->isMinimized());
    EXPECT_TRUE(Plot->isVisible());
}

TEST_F(ControlPanelTest, PlotCommandFromThePlotWindowRestoresTheMinimizedPanel)
{
    Panel->showMinimized();
    ProcessEvents();
    // With the plot active the command leads to the panel, which here has to be restored before it
    // can become active.
    Activate(Plot);
    QTest::keyClick(Plot, Qt::Key_F6);
    ProcessEvents();
    EXPECT_FALSE(Panel->isMinimized());
    EXPECT_TRUE(Panel->isActiveWindow());
}

TEST_F(ControlPanelTest, AltXClosesTheProgramFromEitherWindow)
{
    // Connected before the key press, since a spy counts just the signals sent after its creation.
    QSignalSpy closed(Panel, &TfrmVarnL::Closed);
    Activate(Plot);
    // The key goes to the plot window, yet it is the panel that closes and reports it, once.
    QTest::keyClick(Plot, Qt::Key_X, Qt::AltModifier);
    ProcessEvents();
    EXPECT_EQ(closed.count(), 1);
    EXPECT_FALSE(Panel->isVisible());
}

TEST_F(ControlPanelTest, ShortcutsDoNothingWhileAMessageBoxIsOpen)
{
    // A real box this time: the hooks stand aside.
    Boxes.reset();
    Activate(Panel);
    bool plotShown = false;
    // Hidden so that an F6 that got through would be seen, because the command would show the
    // window.
    Plot->hide();
    WhenModalOpens([&](QWidget* box) {
        // The key is tried on the panel behind the box and on the box itself; neither may reach
        // the command.
        QTest::keyClick(Panel, Qt::Key_F6);
        QTest::keyClick(box, Qt::Key_F6);
        ProcessEvents();
        plotShown = Plot->isVisible();
        // Return closes the box, so that ShowMessage below can return.
        QTest::keyClick(box, Qt::Key_Return);
    });
    Dialogs::ShowMessage(QStringLiteral("Проверка"));
    EXPECT_FALSE(plotShown);
    // The recorder is put back, so that dialogs are answered by the hooks again.
    Boxes = std::make_unique<TDialogRecorder>();
}

TEST_F(ControlPanelTest, ClearDataKeepsLiveSunPointsWithoutFileData)
{
    Plot->AntennaTrack().AddXY(100, 10);
    Plot->SunTrack().AddXY(120, 20);
    Plot->SunTrack().AddXY(130, 25);
    Panel->FileNameLabel()->setText(QStringLiteral("x.CRD"));
    Panel->SunLabel()->setText(QStringLiteral("1"));
    Panel->TimeLabel()->setText(QStringLiteral("2"));
    Panel->AntennaLabel()->setText(QStringLiteral("3"));

    // With the flag off, the Sun points count as live ones: ClearData removes the antenna track
    // and the texts but keeps both Sun points.
    Panel->SetFileData(false);
    Panel->ClearData();
    EXPECT_EQ(Plot->AntennaTrack().Count(), 0);
    EXPECT_EQ(Plot->SunTrack().Count(), 2);
    for (QLabel* label :
         {Panel->FileNameLabel(), Panel->SunLabel(), Panel->TimeLabel(), Panel->AntennaLabel()})
        EXPECT_TRUE(label->text().isEmpty());
    // Clearing leaves the cross marker with its one point, in either state of the flag.
    EXPECT_EQ(Plot->CrossMarker().Count(), 1);

    // With the flag on, the Sun points belong to a file and go with it. ClearData then resets the
    // flag, so a second call would spare new live points.
    Panel->SetFileData(true);
    Panel->ClearData();
    EXPECT_EQ(Plot->SunTrack().Count(), 0);
    EXPECT_FALSE(Panel->FileData());
    EXPECT_EQ(Plot->CrossMarker().Count(), 1);
}

TEST_F(ControlPanelTest, BothWindowsAreProgramWideUntilTheyGo)
{
    EXPECT_EQ(frmVarnL, Panel);
    EXPECT_EQ(HSunPlotFormL, Plot);
    // The fixture's own pointers are cleared before the windows are destroyed, as they would
    // dangle afterwards. The program-wide pointers must become null by themselves.
    Panel = nullptr;
    Plot = nullptr;
    Windows.reset();
    EXPECT_EQ(frmVarnL, nullptr);
    EXPECT_EQ(HSunPlotFormL, nullptr);
}

TEST_F(ControlPanelTest, StationSummaryUsesTheRegionalDecimalSeparator)
{
    // Asked for before any station is loaded, so the summary shows zeros.
    Panel->InfoItem()->trigger();
    // The default locale is program-wide. It is changed for one summary and set back to C for the
    // next, which shows the same station with a point for the comma.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    WriteStation(55.75, 37.62, 150, 3);
    ASSERT_TRUE(Panel->LoadStation());
    Panel->InfoItem()->trigger();
    QLocale::setDefault(QLocale::c());
    Panel->InfoItem()->trigger();

    ASSERT_EQ(Boxes->Messages.size(), 3u);
    // The numbers are padded to fixed widths of 5, 6, 3 and 2 characters, so height 0 takes up as
    // much room as 150.
    EXPECT_EQ(Boxes->Messages[0], QStringLiteral("Lt: 0.00 Lg:  0.00 H:  0 Z: 0"));
    EXPECT_EQ(Boxes->Messages[1], QStringLiteral("Lt:55,75 Lg: 37,62 H:150 Z: 3"));
    EXPECT_EQ(Boxes->Messages[2], QStringLiteral("Lt:55.75 Lg: 37.62 H:150 Z: 3"));
}

TEST_F(ControlPanelTest, AnErrorInAHandlerReachesTheDisplayAndTheProgramGoesOn)
{
    QAction failing(Panel);
    // ConnectHandler catches what the handler throws and passes it to the error display. With a
    // plain connection the exception would leave a Qt slot, which Qt does not support.
    Dialogs::ConnectHandler(&failing, &QAction::triggered, Panel,
                            [] { throw std::runtime_error("I/O error 32"); });
    failing.trigger();
    ASSERT_EQ(Boxes->Errors.size(), 1u);
    // The display ends the exception's text with a full stop.
    EXPECT_EQ(Boxes->Errors[0], QStringLiteral("I/O error 32."));

    // The next command runs as usual.
    Panel->InfoItem()->trigger();
    EXPECT_EQ(Boxes->Messages.size(), 1u);
}

TEST_F(ControlPanelTest, SettingsFileIsFoundBesideTheExecutableOnly)
{
    // Lifts the path set for tests, so that the real rule is asked: VARNL.INI in the directory of
    // the executable, whatever the current directory is.
    AppPaths::SetSettingsFilePathForTesting({});
    const std::string path = AppPaths::SettingsFilePath();
    EXPECT_EQ(std::filesystem::path(path).filename(), "VARNL.INI");
    EXPECT_EQ(std::filesystem::path(path).parent_path(),
              std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()));
}

}  // namespace
