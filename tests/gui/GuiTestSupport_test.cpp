// SPDX-License-Identifier: GPL-3.0-or-later
// The window tests' own helpers: a dialog that a test leaves open fails the test instead of
// hanging it.
#include "tests/gui/GuiTestSupport.h"

#include <QDialog>
#include <QElapsedTimer>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace {

// Shows a dialog that the action leaves open; returns how long it stayed open, in ms.
qint64 ShowDialogLeftOpen()
{
    QDialog dialog;
    dialog.setWindowTitle("Left open");
    WhenModalOpens([](QWidget*) {});
    QElapsedTimer open;
    open.start();
    dialog.exec();
    return open.elapsed();
}

TEST(WhenModalOpensTest, ClosesADialogLeftOpenAndFailsWithItsName)
{
    static qint64 openFor = 0;
    EXPECT_NONFATAL_FAILURE(openFor = ShowDialogLeftOpen(), "QDialog \"Left open\"");
    EXPECT_GE(openFor, kModalDialogTimeoutMs * 9 / 10);  // a coarse timer may fire 5% early
    EXPECT_LT(openFor, kModalDialogTimeoutMs + 5000);
}

TEST(WhenModalOpensTest, ADialogThatTheActionClosesPasses)
{
    QDialog dialog;
    WhenModalOpens([](QWidget* open) { qobject_cast<QDialog*>(open)->accept(); });
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    // The watch outlives the dialog without touching it.
    QElapsedTimer wait;
    wait.start();
    while (wait.elapsed() < kModalDialogTimeoutMs + 200)
        ProcessEvents();
}

}  // namespace
