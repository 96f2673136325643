// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/MessageBox.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// The last character decides: one whose code is above that of the point (0x2E) gets a point after
// it. So "/" (0x2F), digits and letters, Cyrillic ones included, gain one, while "-" (0x2D) and
// the point itself leave the text as it is. Empty text has no last character and stays empty.
TEST(ErrorDisplayTextTest, AddsAFinalPointAfterCharactersAboveThePoint)
{
    const struct {
        const char* Text;
        const char* Shown;
    } cases[] = {
        {"File not found", "File not found."},
        {"I/O error 32", "I/O error 32."},
        {"Invalid numeric input", "Invalid numeric input."},
        {"Ends with a point.", "Ends with a point."},
        {"Ends with a dash -", "Ends with a dash -"},
        {"Ends with a slash /", "Ends with a slash /."},
        {"Ошибка", "Ошибка."},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Dialogs::ErrorDisplayText(QString::fromUtf8(c.Text)), QString::fromUtf8(c.Shown))
            << c.Text;
}

TEST(ShowMessageTest, APlainBoxWithTheTitleTextAndOneButton)
{
    Dialogs::SetApplicationTitle(QStringLiteral("Varn(АП-версия)"));
    QString caption, text;
    // Starts at a value other than the expected NoIcon, so the check below passes only if the
    // lambda has read a real box.
    QMessageBox::Icon icon = QMessageBox::Warning;
    int buttons = 0;
    bool modal = false;
    // Queued before the call because ShowMessage does not return until the box is closed: the
    // timer fires in the box's own event loop. A failed ASSERT_NE leaves only the lambda, not the
    // test.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        caption = box->windowTitle();
        text = box->text();
        icon = box->icon();
        buttons = int(box->buttons().size());
        modal = box->windowModality() == Qt::ApplicationModal;
        // Return presses the button and so ends the box; everything to be checked has to be copied
        // out before this.
        QTest::keyClick(box, Qt::Key_Return);
    });
    Dialogs::ShowMessage(QStringLiteral("Ошибка!"));
    EXPECT_EQ(caption, QStringLiteral("Varn(АП-версия)"));
    EXPECT_EQ(text, QStringLiteral("Ошибка!"));
    EXPECT_EQ(icon, QMessageBox::NoIcon);
    EXPECT_EQ(buttons, 1);
    EXPECT_TRUE(modal);
}

// The window manager cuts a caption that is wider than the title bar leaves room for: the box
// is as wide as its whole caption in a bold title font and the title bar's buttons.
TEST(ShowMessageTest, IsWideEnoughForItsWholeCaption)
{
    Dialogs::SetApplicationTitle(QStringLiteral("Varn(АП-версия)"));
    // "Ошибка!" is shorter than the title, so a box sized by its text alone would come out too
    // narrow.
    for (const QString& text : {QStringLiteral("Ошибка!"), QStringLiteral("File not found")}) {
        int width = 0;
        QString caption;
        QTimer::singleShot(0, [&] {
            QWidget* box = QApplication::activeModalWidget();
            ASSERT_NE(box, nullptr);
            width = box->width();
            caption = box->windowTitle();
            box->close();
        });
        Dialogs::ShowMessage(text);
        // A bold copy of the application's font stands for the title bar's font, which Qt does not
        // report here.
        QFont titleFont = QApplication::font();
        titleFont.setBold(true);
        const int buttons = 3 * 24;  // close, and room for two more, as title bars have
        EXPECT_GE(width, QFontMetrics(titleFont).horizontalAdvance(caption) + buttons)
            << text.toStdString();
    }
}

TEST(ShowErrorTest, AnErrorBoxWithTheFinalPoint)
{
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        text = box->text();
        icon = box->icon();
        box->accept();
    });
    // Blocks until the lambda above accepts the box, so text and icon are filled in when the
    // checks run.
    Dialogs::ShowError(QStringLiteral("File not found"));
    EXPECT_EQ(text, QStringLiteral("File not found."));
    EXPECT_EQ(icon, QMessageBox::Critical);
}

}  // namespace
