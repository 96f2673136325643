// SPDX-License-Identifier: GPL-3.0-or-later
// The axis scale dialog, driven through the real dialog.
#include "plot/ScaleAxisR.h"

#include <functional>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "chart/view/Chart.h"
#include "ephemeris/SunPos.h"
#include "panel/VarnMFL.h"
#include "plot/HSunPLOTL.h"
#include "tests/gui/GuiTestSupport.h"
#include "ui/RunHandler.h"

namespace {

// Rounding comes before the sign and the leading zero are settled: -0.004 rounds to zero and loses
// its minus, giving ".00", while -0.5 keeps it as "-.50". The tie 0.125 goes up to ".13", and
// 99.995 carries into "100.00". A small increment such as 0.000694444444444444 is shown as ".00",
// which matters when the dialog reads its own text back.
TEST(FormatScaleValueTest, TwoDecimalsWithoutLeadingZero)
{
    const struct {
        double Value;
        const char* Text;
    } cases[] = {{270, "270.00"},
                 {-90, "-90.00"},
                 {0.5, ".50"},
                 {0, ".00"},
                 {0.000694444444444444, ".00"},
                 {0.125, ".13"},
                 {-0.5, "-.50"},
                 {1234567.891, "1234567.89"},
                 {-0.004, ".00"},
                 {99.995, "100.00"}};
    for (const auto& c : cases)
        EXPECT_EQ(ScaleAxisR::FormatScaleValue(c.Value), c.Text) << c.Value;
}

// What the dialog showed when it opened.
struct TShown {
    // Edit fills this struct by position from a braced list, so the order of the fields here must
    // match the order there; swapping two of the same type would compile and mix up the results.
    QString Caption, Min, Max, Increment;
    bool MinEnabled = false, MaxEnabled = false, IncrementEnabled = false;
    bool Auto = false, Log = false, Inverse = false;
};

// Each test prepares an axis, opens the dialog on it through Edit, and checks the axis once Edit
// has returned, when the dialog is closed. Beeps and error boxes are counted in Boxes, so a test
// can tell a refused entry from an accepted one.
class AxisDialogTest : public TProgramTest {
protected:
    TChartAxis& Bottom() { return Plot->Chart().BottomAxis(); }
    TChartAxis& Left() { return Plot->Chart().LeftAxis(); }

    // Opens the dialog for `axis`, records what it shows, then lets `drive` act on it.
    // `drive` must end the dialog.
    TShown Edit(TChartAxis& axis, std::function<void(TScaleAxisFormR&)> drive)
    {
        TShown shown;
        // Has to be set up before the click is emitted, because the emit returns only after the
        // dialog has ended. The references it captures stay valid for the same reason.
        WhenModalOpens([&](QWidget* widget) {
            auto* dialog = qobject_cast<TScaleAxisFormR*>(widget);
            ASSERT_NE(dialog, nullptr);
            // Copied before `drive` runs, so the record holds the opening state and none of the
            // test's own changes.
            shown = {dialog->windowTitle(),
                     dialog->MinEdit()->text(),
                     dialog->MaxEdit()->text(),
                     dialog->IncrementEdit()->text(),
                     dialog->MinEdit()->isEnabled(),
                     dialog->MaxEdit()->isEnabled(),
                     dialog->IncrementEdit()->isEnabled(),
                     dialog->AutoBox()->isChecked(),
                     dialog->LogBox()->isChecked(),
                     dialog->InverseBox()->isChecked()};
            drive(*dialog);
        });
        // Emits the chart's signal directly, so the tests do not depend on where the axis is
        // drawn; AnyMouseButtonOnAnAxisOpensIt covers the way from a real mouse press.
        emit Plot->Chart().OnClickAxis(&axis, Qt::LeftButton, {}, {});
        return shown;
    }

    // Replaces the whole text of each box whatever is selected or focused, and so can also enter
    // text that is no number.
    static void Type(TScaleAxisFormR& dialog, const char* min, const char* max, const char* step)
    {
        dialog.MinEdit()->setText(QString::fromUtf8(min));
        dialog.MaxEdit()->setText(QString::fromUtf8(max));
        dialog.IncrementEdit()->setText(QString::fromUtf8(step));
    }

    // The latitude has to be set before the item is triggered, since it decides the default: 55.75
    // gives a bottom axis of 90..270, not inverted, where the southern -33.9 used further down
    // gives -90..90, inverted. Both leave an increment of 0.000694444444444444.
    void ApplyNorthernDefault()
    {
        SunPos::StationLat = 55.75;
        Panel->ScaleDefaultItem()->trigger();
    }
};

// OK stores what the boxes say, not what the axis held. The increment 0.000694444444444444 is
// shown as ".00", is read back as 0, and so ends as 0 although nobody edited it; 90 and 270
// survive two decimals unchanged.
TEST_F(AxisDialogTest, ShowsTheDefaultBottomAxisAndKeepsItOnOK)
{
    ApplyNorthernDefault();
    ASSERT_EQ(Bottom().Increment(), 0.000694444444444444);
    const TShown shown =
        Edit(Bottom(), [](TScaleAxisFormR& d) { QTest::mouseClick(d.OKButton(), Qt::LeftButton); });
    EXPECT_EQ(shown.Caption, QStringLiteral("Шкала:Азимут, °"));
    EXPECT_EQ(shown.Min, "90.00");
    EXPECT_EQ(shown.Max, "270.00");
    EXPECT_EQ(shown.Increment, ".00");
    EXPECT_TRUE(shown.MinEnabled && shown.MaxEnabled && shown.IncrementEnabled);
    EXPECT_FALSE(shown.Auto || shown.Log || shown.Inverse);

    EXPECT_EQ(Bottom().Minimum(), 90);
    EXPECT_EQ(Bottom().Maximum(), 270);
    EXPECT_EQ(Bottom().Increment(), 0);
    EXPECT_FALSE(Bottom().Automatic());
    EXPECT_EQ(Boxes->Beeps, 0);
}

TEST_F(AxisDialogTest, AnAutomaticAxisShowsItsComputedRangeAndStaysAutomatic)
{
    Plot->SunTrack().AddXY(120, 12.5);
    Plot->SunTrack().AddXY(200, 40);
    Panel->ScaleAutoItem()->trigger();
    // Computes the automatic range from the two points; without it the minimum and maximum read
    // next would not yet be those that the dialog shows.
    Plot->Chart().UpdateFromModel();
    const double min = Left().Minimum(), max = Left().Maximum();
    const TShown shown = Edit(Left(), [](TScaleAxisFormR& d) {
        d.MinEdit()->setText("abc");  // not read while "Автоподбор" is ticked
        QTest::mouseClick(d.OKButton(), Qt::LeftButton);
    });
    EXPECT_EQ(shown.Caption, QStringLiteral("Шкала:Угол места, °"));
    EXPECT_EQ(shown.Min, QString::fromStdString(ScaleAxisR::FormatScaleValue(min)));
    EXPECT_EQ(shown.Max, QString::fromStdString(ScaleAxisR::FormatScaleValue(max)));
    EXPECT_FALSE(shown.MinEnabled || shown.MaxEnabled || shown.IncrementEnabled);
    EXPECT_TRUE(shown.Auto);
    EXPECT_TRUE(Left().Automatic());
    EXPECT_EQ(Left().Increment(), 0);
    EXPECT_EQ(Boxes->Beeps, 0);
}

struct TRejectedCase {
    const char *Min, *Max, *Increment;
};

class RejectedEntryTest : public AxisDialogTest,
                          public ::testing::WithParamInterface<TRejectedCase> {};

// Each case has exactly one box at fault, or a range that is empty or reversed. The beep is the
// only sign of refusal: no message appears, and the entry stays in its box for correction.
TEST_P(RejectedEntryTest, BeepsKeepsTheDialogOpenAndChangesNothing)
{
    ApplyNorthernDefault();
    const TRejectedCase& c = GetParam();
    bool openAfterOK = false;
    QString minAfter;
    Edit(Bottom(), [&](TScaleAxisFormR& d) {
        Type(d, c.Min, c.Max, c.Increment);
        QTest::mouseClick(d.OKButton(), Qt::LeftButton);
        // Must be read before Cancel, which closes the dialog; Cancel is needed at all because the
        // refused OK leaves it open.
        openAfterOK = d.isVisible();
        minAfter = d.MinEdit()->text();
        QTest::mouseClick(d.CancelButton(), Qt::LeftButton);
    });
    EXPECT_TRUE(openAfterOK);
    EXPECT_EQ(minAfter, QString::fromUtf8(c.Min));
    EXPECT_EQ(Boxes->Beeps, 1);
    EXPECT_TRUE(Boxes->Messages.empty());
    EXPECT_EQ(Bottom().Minimum(), 90);
    EXPECT_EQ(Bottom().Maximum(), 270);
    // An accepted OK would have rounded this to 0 even with the increment untouched, so the full
    // value shows that nothing was written.
    EXPECT_EQ(Bottom().Increment(), 0.000694444444444444);
}

// In order: equal limits, reversed limits, no number, a negative increment, a decimal comma in
// each of the three boxes, and a trailing space. An increment of 0 is valid, so it cannot be the
// cause in the cases that use it.
INSTANTIATE_TEST_SUITE_P(
    Entries, RejectedEntryTest,
    ::testing::Values(TRejectedCase{"10", "10", "0"}, TRejectedCase{"80", "10", "0"},
                      TRejectedCase{"abc", "100", "0"}, TRejectedCase{"10", "100", "-1"},
                      TRejectedCase{"12,5", "100", "0"}, TRejectedCase{"10", "12,5", "0"},
                      TRejectedCase{"10", "100", "12,5"}, TRejectedCase{"10 ", "100", "0"}));

TEST(AxisDialogLook, EveryTextFitsItsDesignedWidth)
{
    TScaleAxisFormR dialog(nullptr);
    ExpectTextsFit(dialog);
}

// ".5" is read as 0.5 and "1e2" as 100: a missing leading zero and an exponent are both accepted,
// the first being the form that the dialog itself writes.
TEST_F(AxisDialogTest, AcceptsPlainNumbersOfEveryForm)
{
    ApplyNorthernDefault();
    Edit(Left(), [](TScaleAxisFormR& d) {
        Type(d, ".5", "1e2", "10");
        QTest::keyClick(d.IncrementEdit(), Qt::Key_Return);  // Enter works as "O&K"
    });
    EXPECT_EQ(Left().Minimum(), 0.5);
    EXPECT_EQ(Left().Maximum(), 100);
    EXPECT_EQ(Left().Increment(), 10);
    EXPECT_FALSE(Left().Automatic());
    EXPECT_EQ(Boxes->Beeps, 0);
}

// The first OK beeps at "abc" and leaves the dialog open. The second does not, though "abc" is
// still there, because the limits no longer count once the automatic box is ticked; hence one beep
// in all. The 7 typed before the refusal still reaches the axis.
TEST_F(AxisDialogTest, ARejectedIncrementIsKeptWhenAutomaticIsTickedAfterwards)
{
    ApplyNorthernDefault();
    Edit(Bottom(), [](TScaleAxisFormR& d) {
        Type(d, "abc", "100", "7");
        QTest::mouseClick(d.OKButton(), Qt::LeftButton);
        QTest::mouseClick(d.AutoBox(), Qt::LeftButton);
        QTest::mouseClick(d.OKButton(), Qt::LeftButton);
    });
    EXPECT_EQ(Boxes->Beeps, 1);
    EXPECT_TRUE(Bottom().Automatic());
    EXPECT_EQ(Bottom().Increment(), 7);
}

TEST_F(AxisDialogTest, OnlyAutomaticDecidesWhetherTheBoxesTakeInput)
{
    ApplyNorthernDefault();
    // Each flag starts opposite to its expected value, so the test fails if the dialog never
    // opens.
    bool afterAuto = true, afterLog = true, afterInverse = true, afterUntick = false;
    Edit(Bottom(), [&](TScaleAxisFormR& d) {
        QTest::mouseClick(d.AutoBox(), Qt::LeftButton);
        // Joined with "or", so it is false only when all three boxes are disabled; the check after
        // unticking uses "and", so there all three must be enabled.
        afterAuto =
            d.MinEdit()->isEnabled() || d.MaxEdit()->isEnabled() || d.IncrementEdit()->isEnabled();
        QTest::mouseClick(d.LogBox(), Qt::LeftButton);
        afterLog = d.IncrementEdit()->isEnabled();
        QTest::mouseClick(d.InverseBox(), Qt::LeftButton);
        afterInverse = d.IncrementEdit()->isEnabled();
        QTest::mouseClick(d.AutoBox(), Qt::LeftButton);
        afterUntick =
            d.MinEdit()->isEnabled() && d.MaxEdit()->isEnabled() && d.IncrementEdit()->isEnabled();
        QTest::keyClick(&d, Qt::Key_Escape);
    });
    EXPECT_FALSE(afterAuto);
    EXPECT_FALSE(afterLog);
    EXPECT_FALSE(afterInverse);
    EXPECT_TRUE(afterUntick);
}

TEST_F(AxisDialogTest, CancelAfterEditingLeavesTheAxisAlone)
{
    ApplyNorthernDefault();
    Edit(Bottom(), [](TScaleAxisFormR& d) {
        Type(d, "0", "360", "30");
        QTest::mouseClick(d.InverseBox(), Qt::LeftButton);
        QTest::mouseClick(d.CancelButton(), Qt::LeftButton);
    });
    EXPECT_EQ(Bottom().Minimum(), 90);
    EXPECT_EQ(Bottom().Maximum(), 270);
    EXPECT_FALSE(Bottom().Inverted());
    EXPECT_EQ(Bottom().Increment(), 0.000694444444444444);
}

// Shows the order in which OK applies its values. The range -80..80 is stored first, then the
// logarithmic scale is refused because -80 is below 0, and the inversion and the increment 15 are
// never reached. The axis therefore ends with the new range and its old direction and increment,
// and the dialog closes all the same.
TEST_F(AxisDialogTest, LogarithmicRefusalKeepsTheRangeAndDropsTheRest)
{
    SunPos::StationLat = -33.9;
    Panel->ScaleDefaultItem()->trigger();  // bottom axis -90..90, inverted
    ASSERT_TRUE(Bottom().Inverted());
    Edit(Bottom(), [](TScaleAxisFormR& d) {
        Type(d, "-80", "80", "15");
        QTest::mouseClick(d.LogBox(), Qt::LeftButton);
        QTest::mouseClick(d.InverseBox(), Qt::LeftButton);  // would make it not inverted
        QTest::mouseClick(d.OKButton(), Qt::LeftButton);
    });
    ASSERT_EQ(Boxes->Errors.size(), 1u);
    EXPECT_EQ(Boxes->Errors[0], "Logarithmic Axis Min and Max values should be >= 0.");
    EXPECT_EQ(Bottom().Minimum(), -80);
    EXPECT_EQ(Bottom().Maximum(), 80);
    EXPECT_FALSE(Bottom().Logarithmic());
    EXPECT_TRUE(Bottom().Inverted());
    EXPECT_EQ(Bottom().Increment(), 0.000694444444444444);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);  // the dialog is gone
}

TEST_F(AxisDialogTest, AnyMouseButtonOnAnAxisOpensIt)
{
    ApplyNorthernDefault();
    TChart& chart = Plot->Chart();
    // Lays the chart out, so that the plot area read next has its real position.
    chart.replot();
    const QRect plotArea = chart.axisRect()->rect();
    // Six pixels below the plot area, halfway along it, lies on the bottom axis and not on the
    // plot itself.
    const QPoint onBottomAxis(plotArea.center().x(), plotArea.bottom() + 6);
    int opened = 0;
    for (Qt::MouseButton button : {Qt::RightButton, Qt::LeftButton, Qt::MiddleButton}) {
        WhenModalOpens([&](QWidget* dialog) {
            ++opened;
            QTest::keyClick(dialog, Qt::Key_Escape);
        });
        QTest::mousePress(&chart, button, {}, onBottomAxis);
        QTest::mouseRelease(&chart, button, {}, onBottomAxis);
        ProcessEvents();
    }
    EXPECT_EQ(opened, 3);
    EXPECT_EQ(Boxes->Beeps, 0);
}

// Typing into a box that has just taken the focus replaces its text: «100» typed on opening
// is 100, not «90.00100» (a valid 90.001 that would silently give the axis a wrong range).
TEST_F(AxisDialogTest, ABoxTakingTheFocusSelectsItsText)
{
    ApplyNorthernDefault();
    struct TStep {
        const char* Name;
        // An empty function is skipped by the test in the loop below, leaving the focus where the
        // dialog put it.
        std::function<void(TScaleAxisFormR&)> Focus;  // empty: as the dialog opens
        // Names the box that should have the focus after the step, as a member pointer, because
        // the dialog does not exist yet when the table is built.
        QLineEdit* (TScaleAxisFormR::*Edit)() const;
        const char* Selected;
    };
    const TStep steps[] = {
        {"opening", {}, &TScaleAxisFormR::MinEdit, "90.00"},
        {"Tab", [](TScaleAxisFormR& d) { QTest::keyClick(d.focusWidget(), Qt::Key_Tab); },
         &TScaleAxisFormR::MaxEdit, "270.00"},
        {"Shift+Tab",
         [](TScaleAxisFormR& d) {
             // Moves to the maximum first, so that Shift+Tab has the minimum to go back to.
             d.MaxEdit()->setFocus(Qt::MouseFocusReason);
             QTest::keyClick(d.focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
         },
         &TScaleAxisFormR::MinEdit, "90.00"},
        {"Alt+X",
         [](TScaleAxisFormR& d) { QTest::keyClick(d.focusWidget(), Qt::Key_X, Qt::AltModifier); },
         &TScaleAxisFormR::MaxEdit, "270.00"},
    };
    for (const TStep& step : steps) {
        QString selected, typed;
        bool focused = false;
        Edit(Bottom(), [&](TScaleAxisFormR& d) {
            // A widget has the focus in Qt's sense only while its window is active, so the window
            // is activated and the pending events handled before anything is asked about the
            // focus.
            d.activateWindow();
            ProcessEvents();
            if (step.Focus)
                step.Focus(d);
            QLineEdit* edit = (d.*step.Edit)();
            focused = edit->hasFocus();
            // Read before typing, since the first key replaces the selection and clears it.
            selected = edit->selectedText();
            // Sent key by key, unlike setText: "1" replaces the selected text and the zeros follow
            // it. Without the selection the old text would remain around the new digits.
            QTest::keyClicks(edit, "100");
            typed = edit->text();
            QTest::keyClick(&d, Qt::Key_Escape);
        });
        EXPECT_TRUE(focused) << step.Name;
        EXPECT_EQ(selected, QString::fromUtf8(step.Selected)) << step.Name;
        EXPECT_EQ(typed, "100") << step.Name;
    }
}

TEST(AxisDialogFrame, HasNeitherMinimiseNorMaximise)
{
    TScaleAxisFormR dialog(nullptr);
    const Qt::WindowFlags flags = dialog.windowFlags();
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    // Equal minimum and maximum sizes mean that the dialog cannot be resized by its border either.
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
}

}  // namespace
