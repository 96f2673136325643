// SPDX-License-Identifier: GPL-3.0-or-later
// The scaling commands and the fit tolerance dialog.
#include "panel/VarnMFL.h"

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include "chart/view/Chart.h"
#include "ephemeris/SunPos.h"
#include "panel/ScaleSunL.h"
#include "plot/HSunPLOTL.h"
#include "tests/gui/GuiTestSupport.h"
#include "ui/WindowFrame.h"

namespace {

// Triggers the scaling commands on the real chart and reads back the axis limits, the inversion,
// the automatic flags and the radio mark. The sign of SunPos::StationLat picks the scale, so tests
// set it directly before a command and need no settings file. The later tests cover the two fit
// tolerances, which the panel keeps and the dialog edits. The call that opens the dialog returns
// once it has closed, so a callback is registered with WhenModalOpens first, and what it saw is
// checked afterwards.
class ScalingTest : public TProgramTest {
protected:
    TChart& Chart() { return Plot->Chart(); }
    TChartAxis& Left() { return Chart().LeftAxis(); }
    TChartAxis& Bottom() { return Chart().BottomAxis(); }

    void AddSunTrack()
    {
        // Elevations 20..40, azimuths 150..210, out of order.
        Plot->SunTrack().AddXY(210, 30);
        // The track starts with its largest azimuth and has its lowest elevation in the middle, so
        // a fit that took the first and last points for the limits would fail.
        Plot->SunTrack().AddXY(150, 20);
        Plot->SunTrack().AddXY(180, 40);
    }
    // A left drag to the right over the plot area: a mouse zoom.
    void ZoomWithTheMouse()
    {
        // A set size and a replot bring the plot area up to date before its rectangle is read for
        // the mouse positions.
        Plot->resize(647, 499);
        Chart().replot();
        const QRect area = Chart().axisRect()->rect();
        // Starts well inside the plot area, so that the press falls on it and not on an axis or
        // the border.
        const QPoint from = area.topLeft() + QPoint(40, 40);
        const QPoint to = from + QPoint(100, 100);
        QTest::mousePress(&Chart(), Qt::LeftButton, {}, from);
        // A stop halfway, so that the chart sees a drag in progress and not just a press and a
        // release.
        QTest::mouseMove(&Chart(), from + QPoint(50, 50));
        QTest::mouseMove(&Chart(), to);
        QTest::mouseRelease(&Chart(), Qt::LeftButton, {}, to);
        // A failed ASSERT leaves this helper but not the test that called it; the test would run
        // on without a zoom.
        ASSERT_TRUE(Chart().Zoomed());
    }
};

TEST_F(ScalingTest, DefaultScaleDependsOnTheHemisphere)
{
    // Latitude 0 counts with the south: a latitude above 0 gives 90..270, anything else -90..90 on
    // an inverted axis.
    const struct {
        double Latitude, BottomMin, BottomMax;
        bool Inverted;
    } cases[] = {{55, 90, 270, false}, {-30, -90, 90, true}, {0, -90, 90, true}};
    for (const auto& c : cases) {
        SunPos::StationLat = c.Latitude;
        // Automatic scaling comes first so that the default command has both the axes and the
        // radio mark to change in each round.
        Panel->ScaleAutoItem()->trigger();
        Panel->ScaleDefaultItem()->trigger();
        EXPECT_EQ(Left().Minimum(), 10);
        EXPECT_EQ(Left().Maximum(), 80);
        EXPECT_EQ(Bottom().Minimum(), c.BottomMin);
        EXPECT_EQ(Bottom().Maximum(), c.BottomMax);
        EXPECT_EQ(Bottom().Inverted(), c.Inverted);
        EXPECT_FALSE(Left().Automatic());
        EXPECT_FALSE(Bottom().Automatic());
        EXPECT_TRUE(Panel->ScaleDefaultItem()->isChecked());
        EXPECT_FALSE(Panel->ScaleAutoItem()->isChecked());
    }
}

TEST_F(ScalingTest, AutomaticScaleHandsBothAxesToTheChart)
{
    // The southern default inverts the bottom axis, which gives the automatic command an inversion
    // to keep.
    SunPos::StationLat = -30;
    Panel->ScaleDefaultItem()->trigger();
    AddSunTrack();
    Panel->ScaleAutoItem()->trigger();
    EXPECT_TRUE(Left().Automatic());
    EXPECT_TRUE(Bottom().Automatic());
    EXPECT_TRUE(Bottom().Inverted());  // keeps its inversion
    EXPECT_TRUE(Panel->ScaleAutoItem()->isChecked());
    // Automatic limits are worked out from the points during this update, so it has to come before
    // they are read.
    Chart().UpdateFromModel();
    // The chart may choose limits wider than the data, so the check asks just that elevations 20
    // to 40 lie inside them.
    EXPECT_LE(Left().Minimum(), 20);
    EXPECT_GE(Left().Maximum(), 40);
}

TEST_F(ScalingTest, AutomaticScaleLeavesAMouseZoomAlone)
{
    SunPos::StationLat = 55;
    Panel->ScaleDefaultItem()->trigger();
    ZoomWithTheMouse();
    Panel->ScaleAutoItem()->trigger();
    // The default command and the Sun command take a mouse zoom off; this one leaves it on.
    EXPECT_TRUE(Chart().Zoomed());
}

TEST_F(ScalingTest, SunScaleFitsTheSunTrackWithHalfTolerances)
{
    SunPos::StationLat = 55;
    AddSunTrack();
    // Enabled by hand, because the points were added straight to the track and no load has run to
    // enable the item. Triggering a disabled action does nothing.
    Panel->ScaleSunItem()->setEnabled(true);
    Panel->ScaleSunItem()->trigger();
    // Half of each tolerance goes on either side. With 10 and 20, elevations 20..40 become 15..45
    // and azimuths 150..210 become 140..220.
    EXPECT_EQ(Left().Minimum(), 15);
    EXPECT_EQ(Left().Maximum(), 45);
    EXPECT_EQ(Bottom().Minimum(), 140);
    EXPECT_EQ(Bottom().Maximum(), 220);
    EXPECT_TRUE(Panel->ScaleSunItem()->isChecked());

    // Odd tolerances give exact halves.
    Panel->SetFitTolerances(25, 45);
    Panel->ScaleSunItem()->trigger();
    // 25 / 2 = 12.5 turns 20..40 into 7.5..52.5, and 45 / 2 = 22.5 turns 150..210 into
    // 127.5..232.5. Tolerances are whole numbers, so an integer division would lose the halves.
    EXPECT_EQ(Left().Minimum(), 7.5);
    EXPECT_EQ(Left().Maximum(), 52.5);
    EXPECT_EQ(Bottom().Minimum(), 127.5);
    EXPECT_EQ(Bottom().Maximum(), 232.5);
}

TEST_F(ScalingTest, SunScaleOnASouthernStationOnlyUndoesTheZoomAndMovesTheMark)
{
    SunPos::StationLat = -30;
    Panel->ScaleDefaultItem()->trigger();
    AddSunTrack();
    ZoomWithTheMouse();
    Panel->ScaleSunItem()->setEnabled(true);
    Panel->ScaleSunItem()->trigger();
    EXPECT_FALSE(Chart().Zoomed());
    // These are the default limits from before the zoom; a fit to the track would have given 15
    // here.
    EXPECT_EQ(Left().Minimum(), 10);
    EXPECT_EQ(Bottom().Minimum(), -90);
    EXPECT_EQ(Bottom().Maximum(), 90);
    EXPECT_TRUE(Panel->ScaleSunItem()->isChecked());
}

TEST_F(ScalingTest, SunScaleWithFewerThanTwoPointsDoesNothing)
{
    SunPos::StationLat = 55;
    Panel->ScaleDefaultItem()->trigger();
    // A single point spans no range that could be fitted.
    Plot->SunTrack().AddXY(200, 30);
    Panel->ScaleSunItem()->setEnabled(true);
    Panel->ScaleSunItem()->trigger();
    EXPECT_EQ(Left().Maximum(), 80);
    // The mark stays on the default item as well: a command that does nothing must not move it,
    // even though its item was clicked.
    EXPECT_TRUE(Panel->ScaleDefaultItem()->isChecked());
    EXPECT_FALSE(Panel->ScaleSunItem()->isChecked());
}

TEST_F(ScalingTest, ARescaleAfterAMouseZoomPutsThePreZoomScaleBack)
{
    SunPos::StationLat = 55;
    Panel->ScaleAutoItem()->trigger();
    // Limits that match none of the scaling commands, so that they can be recognised when they
    // come back.
    Left().SetMinMax(0, 90);
    Bottom().SetMinMax(0, 360);
    ZoomWithTheMouse();
    // While zoomed, this command is used up by undoing the zoom: the limits stored before the zoom
    // win over the default scale.
    Panel->ScaleDefaultItem()->trigger();
    EXPECT_EQ(Left().Minimum(), 0);
    EXPECT_EQ(Left().Maximum(), 90);
    EXPECT_EQ(Bottom().Minimum(), 0);
    EXPECT_EQ(Bottom().Maximum(), 360);
    // The same command again applies.
    Panel->ScaleDefaultItem()->trigger();
    // With the zoom gone the command takes effect, and the default northern limits replace 0..90
    // and 0..360.
    EXPECT_EQ(Left().Maximum(), 80);
    EXPECT_EQ(Bottom().Maximum(), 270);
}

TEST_F(ScalingTest, FollowingOnlyMovesTheMark)
{
    SunPos::StationLat = 55;
    Panel->ScaleDefaultItem()->trigger();
    // The item starts disabled and has to be enabled before a trigger reaches it.
    Panel->ScaleTrackingItem()->setEnabled(true);
    Panel->ScaleTrackingItem()->trigger();
    EXPECT_TRUE(Panel->ScaleTrackingItem()->isChecked());
    EXPECT_FALSE(Panel->ScaleDefaultItem()->isChecked());
    // The limits stay those of the default scale, although the mark has left it.
    EXPECT_EQ(Left().Maximum(), 80);
}

// The tolerance dialog, driven through the real dialog.
class ToleranceDialogTest : public TProgramTest {
protected:
    // What the callback saw while the dialog was open, together with the result of the call; the
    // dialog itself is closed by the time the test looks.
    struct TOutcome {
        bool Result = false;
        QStringList Messages;
        QString FocusAfterOK;  // "El", "Az" or ""
        bool OpenAfterOK = false;
    };
    // Runs the dialog once with the panel's tolerances: types both texts, presses Return and notes
    // what followed. The values are then stored in the panel whatever the result, so after a
    // rejection the panel must still hold the old ones.
    TOutcome Enter(const QString& elevation, const QString& azimuth)
    {
        TOutcome outcome;
        // Registered before the call that opens the dialog. Capturing by reference works because
        // the callback runs while Enter is still waiting in that call.
        WhenModalOpens([&](QWidget* widget) {
            auto* dialog = qobject_cast<TScaleSunFormL*>(widget);
            ASSERT_NE(dialog, nullptr);
            dialog->ElEdit()->setText(elevation);
            dialog->AzEdit()->setText(azimuth);
            QTest::keyClick(dialog->AzEdit(), Qt::Key_Return);  // the default button
            // Read right after the key press: the message box is answered by its hook, so the
            // check of the entry is already over.
            outcome.OpenAfterOK = dialog->isVisible();
            QWidget* focus = dialog->focusWidget();
            outcome.FocusAfterOK = focus == dialog->ElEdit()   ? "El"
                                   : focus == dialog->AzEdit() ? "Az"
                                                               : "";
            // A rejected entry leaves the dialog open; unless it is cancelled here, the call that
            // opened it would not return.
            if (outcome.OpenAfterOK)
                QTest::mouseClick(dialog->CancelButton(), Qt::LeftButton);
        });
        // Copies for the dialog to edit; it writes new values into them when the entry is
        // accepted.
        int32_t elTolerance = Panel->ElTolerance(), azTolerance = Panel->AzTolerance();
        outcome.Result = ScaleSunL::EditFitTolerances(Panel, elTolerance, azTolerance);
        Panel->SetFitTolerances(elTolerance, azTolerance);
        for (const QString& m : Boxes->Messages)
            outcome.Messages << m;
        // Emptied so that a further entry in the same test reports its own messages alone.
        Boxes->Messages.clear();
        return outcome;
    }
};

TEST_F(ToleranceDialogTest, OpensWithTheTolerancesAndFocusOnElevation)
{
    QString caption, el, az, focus;
    bool okDefault = false;
    WhenModalOpens([&](QWidget* widget) {
        auto* dialog = qobject_cast<TScaleSunFormL*>(widget);
        ASSERT_NE(dialog, nullptr);
        caption = dialog->windowTitle();
        el = dialog->ElEdit()->text();
        az = dialog->AzEdit()->text();
        focus = dialog->focusWidget() == dialog->ElEdit() ? "El" : "other";
        okDefault = dialog->OKButton()->isDefault();
        // Escape closes the dialog, which lets the trigger below return.
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    Panel->ScalesItem()->trigger();
    EXPECT_EQ(caption, QStringLiteral("Подгонка масштаба"));
    EXPECT_EQ(el, "10");
    EXPECT_EQ(az, "20");
    EXPECT_EQ(focus, "El");
    EXPECT_TRUE(okDefault);
    EXPECT_EQ(Panel->ElTolerance(), 10);
    EXPECT_EQ(Panel->AzTolerance(), 20);
}

// One pair of entries and what must follow from it. The panel starts with 10 and 20, so a rejected
// case expects these two afterwards.
struct TToleranceCase {
    const char *Elevation, *Azimuth;
    bool Accepted;
    const char* Focus;  // where a rejection leaves the focus
    int32_t El, Az;     // the tolerances afterwards
};

// Joins the Enter helper of the dialog fixture with one table row per test.
class ToleranceEntryTest : public ToleranceDialogTest,
                           public ::testing::WithParamInterface<TToleranceCase> {};

TEST_P(ToleranceEntryTest, ChecksElevationFirstThenAzimuth)
{
    const TToleranceCase& c = GetParam();
    const TOutcome outcome = Enter(QString::fromUtf8(c.Elevation), QString::fromUtf8(c.Azimuth));
    EXPECT_EQ(outcome.Result, c.Accepted);
    EXPECT_EQ(outcome.OpenAfterOK, !c.Accepted);
    if (c.Accepted) {
        EXPECT_TRUE(outcome.Messages.isEmpty());
    } else {
        // Exactly one message, even when both entries are wrong: the check stops at the elevation,
        // as the last case with 0 and 0 shows.
        EXPECT_EQ(outcome.Messages, QStringList{QStringLiteral("Недопустимое значение")});
        EXPECT_EQ(outcome.FocusAfterOK, c.Focus);
    }
    EXPECT_EQ(Panel->ElTolerance(), c.El);
    EXPECT_EQ(Panel->AzTolerance(), c.Az);
}

// Elevation takes 1 to 45 and azimuth 3 to 90; 0, 46, 2 and 91 are the nearest whole numbers
// outside. A leading blank passes but a trailing one does not, $A is read as hexadecimal 10, and
// fractions and an empty text are refused.
INSTANTIATE_TEST_SUITE_P(Entries, ToleranceEntryTest,
                         ::testing::Values(TToleranceCase{"1", "3", true, "", 1, 3},
                                           TToleranceCase{"45", "90", true, "", 45, 90},
                                           TToleranceCase{" 12", "$A", true, "", 12, 10},
                                           TToleranceCase{"0", "20", false, "El", 10, 20},
                                           TToleranceCase{"46", "20", false, "El", 10, 20},
                                           TToleranceCase{"12 ", "20", false, "El", 10, 20},
                                           TToleranceCase{"2.5", "20", false, "El", 10, 20},
                                           TToleranceCase{"", "20", false, "El", 10, 20},
                                           TToleranceCase{"10", "2", false, "Az", 10, 20},
                                           TToleranceCase{"10", "91", false, "Az", 10, 20},
                                           TToleranceCase{"10", "2.5", false, "Az", 10, 20},
                                           TToleranceCase{"0", "0", false, "El", 10, 20}));

TEST_F(ToleranceDialogTest, HasItsOuterSizeWithTheMeasuredFrameAndIsCentred)
{
    QRect outer, area;
    WhenModalOpens([&](QWidget* dialog) {
        QTest::qWait(1000);  // until the frame has been measured and the dialog placed
        // The geometry is copied while the dialog is still open, because its frame is gone once it
        // has closed.
        outer = dialog->frameGeometry();
        area = dialog->screen()->availableGeometry();
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    Panel->ScalesItem()->trigger();
    // As designed, or wider where the window manager's title font needs it for the caption.
    TScaleSunFormL probe(nullptr);
    // The probe is a second dialog that is not shown; it supplies the caption width now that the
    // first one is closed.
    EXPECT_EQ(outer.size(), QSize(std::max(241, WindowFrame::CaptionWidth(probe)), 114));
    // One pixel of difference is allowed, since an odd remainder cannot be split evenly between
    // two sides.
    EXPECT_LE((outer.center() - area.center()).manhattanLength(), 1);
}

TEST(ToleranceDialogLook, EveryTextFitsItsDesignedWidth)
{
    TScaleSunFormL dialog(nullptr);
    for (QLabel* label : {dialog.ElLabel(), dialog.AzLabel()})
        label->adjustSize();  // labels fit their text
    ExpectTextsFit(dialog);
}

TEST_F(ToleranceDialogTest, EnterPressesTheFocusedCancelButton)
{
    QString focused;
    WhenModalOpens([&](QWidget* widget) {
        auto* dialog = qobject_cast<TScaleSunFormL*>(widget);
        ASSERT_NE(dialog, nullptr);
        // Both values are valid and differ from 10 and 20, so an Enter that pressed OK by mistake
        // would change the results below.
        dialog->ElEdit()->setText("15");
        dialog->AzEdit()->setText("30");
        // The focus widget is looked up again for each key, because every Tab moves it.
        for (int i = 0; i < 3; ++i)  // from the elevation past the azimuth and "O&K"
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        focused = dialog->focusWidget() == dialog->CancelButton() ? "Cancel" : "other";
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        // Ends the dialog if Return did not close it, so that the test fails on its checks and
        // does not hang.
        if (dialog->isVisible())
            dialog->reject();
    });
    int32_t elTolerance = Panel->ElTolerance(), azTolerance = Panel->AzTolerance();
    const bool accepted = ScaleSunL::EditFitTolerances(Panel, elTolerance, azTolerance);
    EXPECT_EQ(focused, "Cancel");
    EXPECT_FALSE(accepted);
    EXPECT_EQ(elTolerance, 10);
    EXPECT_EQ(azTolerance, 20);
}

TEST_F(ToleranceDialogTest, ACorrectedEntryIsAcceptedAndCancelChangesNothing)
{
    WhenModalOpens([&](QWidget* widget) {
        auto* dialog = qobject_cast<TScaleSunFormL*>(widget);
        ASSERT_NE(dialog, nullptr);
        // 50 is above the limit of 45: the first OK is refused and the dialog stays open for the
        // correction.
        dialog->ElEdit()->setText("50");
        QTest::mouseClick(dialog->OKButton(), Qt::LeftButton);
        dialog->ElEdit()->setText("15");
        dialog->AzEdit()->setText("30");
        QTest::mouseClick(dialog->OKButton(), Qt::LeftButton);
    });
    Panel->ScalesItem()->trigger();
    // The single message belongs to the 50; the corrected entry adds none.
    EXPECT_EQ(Boxes->Messages.size(), 1u);
    EXPECT_EQ(Panel->ElTolerance(), 15);
    EXPECT_EQ(Panel->AzTolerance(), 30);

    WhenModalOpens([&](QWidget* widget) {
        auto* dialog = qobject_cast<TScaleSunFormL*>(widget);
        ASSERT_NE(dialog, nullptr);
        // 5 and 5 would be accepted, so it is Cancel alone that keeps 15 and 30.
        dialog->ElEdit()->setText("5");
        dialog->AzEdit()->setText("5");
        QTest::mouseClick(dialog->CancelButton(), Qt::LeftButton);
    });
    Panel->ScalesItem()->trigger();
    EXPECT_EQ(Panel->ElTolerance(), 15);
    EXPECT_EQ(Panel->AzTolerance(), 30);
}

TEST(ToleranceDialogFrame, CloseOnlyAndWideEnoughForItsCaption)
{
    TScaleSunFormL dialog(nullptr);
    const Qt::WindowFlags flags = dialog.windowFlags();
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    // A fixed size: a window manager offers no maximise for it.
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
    // With a large title font the caption needs more than the designed 241 pixels.
    QFont title = QApplication::font("QMdiSubWindowTitleBar");
    const QFont saved = title;
    title.setPixelSize(24);
    // Set before the next dialog is constructed, and kept until its caption has been measured.
    QApplication::setFont(title, "QMdiSubWindowTitleBar");
    TScaleSunFormL wide(nullptr);
    const int needed = WindowFrame::CaptionWidth(wide);
    // The font applies to the whole program. It is put back before the assertion, so that a
    // failure cannot leave it behind for later tests.
    QApplication::setFont(saved, "QMdiSubWindowTitleBar");
    // A caption that fitted into 241 pixels would make the size check below prove nothing.
    ASSERT_GT(needed, 241);
    wide.show();
    QTest::qWait(1000);  // until the frame has been measured and the dialog sized
    EXPECT_EQ(wide.frameGeometry().size(), QSize(needed, 114));
}

TEST_F(ToleranceDialogTest, OpensWithTheElevationSelected)
{
    QString selected, typed;
    WhenModalOpens([&](QWidget* widget) {
        auto* dialog = qobject_cast<TScaleSunFormL*>(widget);
        ASSERT_NE(dialog, nullptr);
        selected = dialog->ElEdit()->selectedText();
        // Typing replaces the selected 10, so the field reads 15; without the selection the old
        // digits would remain beside the new ones.
        QTest::keyClicks(dialog->ElEdit(), "15");
        typed = dialog->ElEdit()->text();
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    Panel->ScalesItem()->trigger();
    EXPECT_EQ(selected, "10");
    EXPECT_EQ(typed, "15");
}

}  // namespace
