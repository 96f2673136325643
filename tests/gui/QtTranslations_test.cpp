// SPDX-License-Identifier: GPL-3.0-or-later
// Qt's own dialogs speak Russian once its translations are installed.
#include "ui/QtTranslations.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QPushButton>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace {

TEST(QtTranslationsTest, QtsDialogsAreInRussian)
{
    QFileDialog before;
    before.setOption(QFileDialog::DontUseNativeDialog);
    auto* englishButtons = before.findChild<QDialogButtonBox*>();
    ASSERT_NE(englishButtons, nullptr);
    EXPECT_EQ(englishButtons->button(QDialogButtonBox::Cancel)->text(), "Cancel");

    ASSERT_TRUE(InstallQtTranslations(*qApp));

    QFileDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    auto* buttons = dialog.findChild<QDialogButtonBox*>();
    ASSERT_NE(buttons, nullptr);
    EXPECT_EQ(buttons->button(QDialogButtonBox::Cancel)->text(), "Отмена");
    EXPECT_EQ(buttons->button(QDialogButtonBox::Open)->text(), "&Открыть");
}

// The open dialog saves its state in Qt's own settings file when it closes; in the tests
// that file lies in a directory of the test's own, not in the user's configuration.
TEST(QtTranslationsTest, QtsDialogSettingsStayInTheTestsDirectory)
{
    {
        QFileDialog dialog;
        dialog.setOption(QFileDialog::DontUseNativeDialog);
    }
    const QString configuration =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    EXPECT_TRUE(configuration.startsWith(QDir::tempPath() + '/')) << configuration.toStdString();
    EXPECT_NE(configuration, QDir::homePath() + "/.config");
}

}  // namespace
