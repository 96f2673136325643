// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/ConnectHandler.h"

#include <stdexcept>

#include <QAction>
#include <QStringList>

#include <gtest/gtest.h>

#include "ui/MessageBox.h"

namespace {

// Fires an action twice whose connected handler throws, and checks through the error hook that the
// exception skips the rest of the handler, never leaves trigger(), and leaves the connection
// working for the second round.
TEST(RunHandlerTest, AnExceptionEndsTheHandlerAndReachesTheDisplay)
{
    QStringList shown;
    Dialogs::SetErrorHook([&](const QString& text) { shown << text; });
    bool after = false;
    QAction action;
    Dialogs::ConnectHandler(&action, &QAction::triggered, &action, [&] {
        throw std::runtime_error("Logarithmic Axis Min and Max values should be >= 0");
        after = true;
    });
    action.trigger();
    action.trigger();
    // The hook holds the local list by reference, so it must go before the list does.
    Dialogs::SetErrorHook({});
    EXPECT_FALSE(after);
    // The thrown text has no final full stop; the displayed one does.
    EXPECT_EQ(shown, (QStringList{"Logarithmic Axis Min and Max values should be >= 0.",
                                  "Logarithmic Axis Min and Max values should be >= 0."}));
}

}  // namespace
