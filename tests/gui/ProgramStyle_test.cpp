// SPDX-License-Identifier: GPL-3.0-or-later
// The program's look over the platform's style: buttons without icons, no empty mark beside
// an unchecked menu item, and a group box's caption in the top line of its frame.
#include "ui/ProgramStyle.h"

#include <QActionGroup>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QImage>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QStyleOptionGroupBox>
#include <gtest/gtest.h>

namespace {

TEST(ProgramStyleTest, IsTheApplicationsStyle)
{
    EXPECT_NE(dynamic_cast<Dialogs::TProgramStyle*>(QApplication::style()), nullptr);
}

TEST(ProgramStyleTest, ButtonsOfBoxesAndDialogsHaveNoIcons)
{
    QMessageBox box(QMessageBox::Information, "Varn", "text", QMessageBox::Ok);
    EXPECT_TRUE(box.button(QMessageBox::Ok)->icon().isNull());
    QFileDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    auto* buttons = dialog.findChild<QDialogButtonBox*>();
    ASSERT_NE(buttons, nullptr);
    for (QAbstractButton* button : buttons->buttons())
        EXPECT_TRUE(button->icon().isNull()) << button->text().toStdString();
}

// The menu's picture in the room of the marks, left of the captions, for one item.
QImage MarkColumn(bool checkable, bool checked, bool exclusive)
{
    QMenu menu;
    QAction* item = menu.addAction(QStringLiteral("Координаты"));
    item->setCheckable(checkable);
    item->setChecked(checked);
    QActionGroup group(&menu);
    if (exclusive)
        group.addAction(item);
    menu.ensurePolished();
    menu.resize(menu.sizeHint());
    const QRect place = menu.actionGeometry(item);
    QImage picture(menu.size(), QImage::Format_ARGB32);
    menu.render(&picture);
    // From the item's left edge to a little before its caption.
    const int captionLeft = place.height();
    return picture.copy(
        QRect(place.left() + 2, place.top() + 2, captionLeft - 4, place.height() - 4));
}

bool Uniform(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != image.pixel(0, 0))
                return false;
    return true;
}

TEST(ProgramStyleTest, AnUncheckedMenuItemShowsNoEmptyMark)
{
    EXPECT_TRUE(Uniform(MarkColumn(false, false, false)));  // the reference: no mark at all
    EXPECT_TRUE(Uniform(MarkColumn(true, false, false)));   // "Координаты" off
    EXPECT_TRUE(Uniform(MarkColumn(true, false, true)));    // a scaling mode not chosen
    EXPECT_FALSE(Uniform(MarkColumn(true, true, false)));   // checked: the mark shows
    EXPECT_FALSE(Uniform(MarkColumn(true, true, true)));
}

TEST(ProgramStyleTest, AGroupBoxsCaptionSitsInTheTopLineOfItsFrame)
{
    QGroupBox box(QStringLiteral("Время"));
    box.resize(129, 61);
    QStyleOptionGroupBox option;
    option.initFrom(&box);
    option.text = box.title();
    option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    option.textAlignment = box.alignment();
    const QRect label =
        box.style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, &box);
    const QRect frame =
        box.style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxFrame, &box);
    EXPECT_GT(frame.top(), label.top());
    EXPECT_LT(frame.top(), label.bottom());

    // Drawn: the frame's top line is there beside the caption, not below it.
    box.show();
    QImage picture(box.size(), QImage::Format_ARGB32);
    box.render(&picture);
    const QRgb background = picture.pixel(box.width() / 2, box.height() / 2);
    bool lineBesideCaption = false;
    for (int x = label.right() + 4; x < frame.right() - 4; ++x)
        lineBesideCaption = lineBesideCaption || picture.pixel(x, frame.top()) != background;
    EXPECT_TRUE(lineBesideCaption);
}

}  // namespace
