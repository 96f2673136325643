// SPDX-License-Identifier: GPL-3.0-or-later
// Live mode on a computer whose time zone is not the station's: said once a run, in an
// information box, and live mode goes on as always.
#include "panel/VarnMFL.h"

#include <QAction>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "platform/DateTime.h"
#include "tests/gui/GuiTestSupport.h"
#include "ui/MessageBox.h"

namespace {

// Checks the notice given when live mode is switched on and the computer's UTC offset differs from
// the station's zone. The offset comes from a replaceable function and the zone from the settings
// file, so both are set up before the menu item is triggered. The notice lands in
// Boxes->Informations, apart from the messages about missing settings.
class ComputerZoneTest : public TProgramTest {
protected:
    // The item toggles, so the second trigger ends live mode and leaves the panel ready for
    // another switch-on in the same test.
    void SwitchOnAndOff()
    {
        Panel->CoordsInfoItem()->trigger();
        ASSERT_TRUE(Panel->CoordsInfoItem()->isChecked());
        EXPECT_TRUE(Panel->LiveTimer()->isActive());
        Panel->CoordsInfoItem()->trigger();
        ASSERT_FALSE(Panel->CoordsInfoItem()->isChecked());
    }
    static void ComputerAt(int32_t seconds)
    {
        // The value is captured by copy, because the function is called after ComputerAt has
        // returned.
        SetUtcOffsetForTesting([seconds] { return seconds; });
    }
};

// The computer's offset is in seconds and the zone in whole hours, so 3 * 3600 agrees with zone 3.
struct TZoneCase {
    int32_t ComputerSeconds;
    int Zone;
    const char* Expected;  // empty: no message
};

class ComputerZoneCases : public ComputerZoneTest,
                          public ::testing::WithParamInterface<TZoneCase> {};

TEST_P(ComputerZoneCases, SaysWhenTheZonesDiffer)
{
    WriteStation(55.75, 37.62, 150, GetParam().Zone);
    ComputerAt(GetParam().ComputerSeconds);
    SwitchOnAndOff();
    const QString expected = QString::fromUtf8(GetParam().Expected);
    if (expected.isEmpty())
        EXPECT_TRUE(Boxes->Informations.empty());
    else
        EXPECT_EQ(Boxes->Informations, std::vector<QString>{expected});
    EXPECT_TRUE(Boxes->Messages.empty());
}

// 19800 s is 5 h 30 min: half an hour beyond zone 5 is already a difference, and the text then
// shows the minutes. -12600 s gives -3:30, with the sign in front of the whole offset. Equal hours
// with opposite signs, +3 and -3, differ as well.
INSTANTIATE_TEST_SUITE_P(
    Zones, ComputerZoneCases,
    ::testing::Values(
        TZoneCase{0, 3, "Часовой пояс компьютера (UTC+0) не совпадает с поясом станции (Zone=3)"},
        TZoneCase{3 * 3600, 3, ""}, TZoneCase{-5 * 3600, -5, ""},
        TZoneCase{-5 * 3600, 3,
                  "Часовой пояс компьютера (UTC-5) не совпадает с поясом станции (Zone=3)"},
        TZoneCase{4 * 3600, 3,
                  "Часовой пояс компьютера (UTC+4) не совпадает с поясом станции (Zone=3)"},
        TZoneCase{19800, 5,
                  "Часовой пояс компьютера (UTC+5:30) не совпадает с поясом станции (Zone=5)"},
        TZoneCase{-12600, -3,
                  "Часовой пояс компьютера (UTC-3:30) не совпадает с поясом станции (Zone=-3)"},
        TZoneCase{3 * 3600, -3,
                  "Часовой пояс компьютера (UTC+3) не совпадает с поясом станции (Zone=-3)"}));

TEST_F(ComputerZoneTest, SaysItOnceARun)
{
    WriteStation(55.75, 37.62, 150, 3);
    ComputerAt(3 * 3600);
    SwitchOnAndOff();  // the zones agree: nothing said yet
    EXPECT_TRUE(Boxes->Informations.empty());
    // The settings are read again at each switch-on, so zone 2 now differs from the computer's +3
    // and brings the first notice. The agreement before it did not use the notice up.
    WriteStation(55.75, 37.62, 150, 2);
    SwitchOnAndOff();
    EXPECT_EQ(Boxes->Informations.size(), 1u);
    // Another zone that differs, switched on twice, adds nothing to the one notice.
    WriteStation(55.75, 37.62, 150, 5);
    SwitchOnAndOff();
    SwitchOnAndOff();
    EXPECT_EQ(Boxes->Informations.size(), 1u);
}

TEST_F(ComputerZoneTest, MissingSettingsSayOnlyThat)
{
    RemoveSettings();
    ComputerAt(0);
    Panel->CoordsInfoItem()->trigger();
    EXPECT_EQ(Boxes->Messages.size(), 1u);
    EXPECT_TRUE(Boxes->Informations.empty());
}

TEST_F(ComputerZoneTest, TheBoxHasTheTitleAndAnInformationIcon)
{
    WriteStation(55.75, 37.62, 150, 3);
    ComputerAt(0);
    // Has to happen before the trigger; otherwise the recorder would answer and no box would open
    // for the callback.
    Dialogs::SetInformationHook({});  // the real box
    QString caption, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // Starts as true, so the later check passes just when the callback ran and found the timer
    // stopped.
    bool timerWhileOpen = true;
    WhenModalOpens([&](QWidget* dialog) {
        auto* box = qobject_cast<QMessageBox*>(dialog);
        ASSERT_NE(box, nullptr);
        caption = box->windowTitle();
        text = box->text();
        icon = box->icon();
        timerWhileOpen = Panel->LiveTimer()->isActive();
        // Closing the box lets the trigger below return and live mode start its timer.
        box->button(QMessageBox::Ok)->click();
    });
    Panel->CoordsInfoItem()->trigger();
    EXPECT_EQ(caption, QStringLiteral("Varn(АП-версия)"));
    EXPECT_EQ(text, QStringLiteral(
                        "Часовой пояс компьютера (UTC+0) не совпадает с поясом станции (Zone=3)"));
    EXPECT_EQ(icon, QMessageBox::Information);
    // Said before the first tick can come; live mode then goes on.
    EXPECT_FALSE(timerWhileOpen);
    EXPECT_TRUE(Panel->CoordsInfoItem()->isChecked());
    EXPECT_TRUE(Panel->LiveTimer()->isActive());
}

}  // namespace
