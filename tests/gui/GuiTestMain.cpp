// SPDX-License-Identifier: GPL-3.0-or-later
// Runs the window tests with one application object for the whole process.
#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "ui/ProgramStyle.h"

int main(int argc, char** argv)
{
    // Qt's dialogs keep their state in the user's configuration (QtProject.conf): the tests
    // keep theirs in a directory of their own, removed at the end.
    QTemporaryDir configuration;
    if (!configuration.isValid())
        return 1;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(configuration.path()));
    QApplication app(argc, argv);
    Dialogs::InstallProgramStyle(app);  // the program's look
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
