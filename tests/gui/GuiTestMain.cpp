// SPDX-License-Identifier: GPL-3.0-or-later
// Runs the window tests with one application object for the whole process.
#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
