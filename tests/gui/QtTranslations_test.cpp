// SPDX-License-Identifier: GPL-3.0-or-later
// Qt's own dialogs speak Russian once its translations are installed.
#include "ui/QtTranslations.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QPushButton>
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

}  // namespace
