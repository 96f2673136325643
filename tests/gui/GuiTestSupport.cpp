// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/gui/GuiTestSupport.h"

#include <fstream>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QTimer>

#include "chart/view/Chart.h"
#include "ephemeris/SunPos.h"
#include "panel/VarnMFL.h"
#include "platform/AppPaths.h"
#include "platform/DateTime.h"
#include "plot/HSunPLOTL.h"
#include "ui/MessageBox.h"

// Puts recorders in place of the program's boxes, gives each test its own settings file and pair
// of windows, and acts on modal dialogs from inside their event loops. The recorder's hooks
// capture its address, so the fixture creates it before the windows and destroys it after them;
// whatever they show while being built or torn down is recorded too. WhenModalOpens must be called
// before the statement that blocks in a dialog, since its timer fires in that dialog's loop and a
// second timer then limits how long the dialog may stay.
TDialogRecorder::TDialogRecorder()
{
    Dialogs::SetMessageHook([this](const QString& text) { Messages.push_back(text); });
    Dialogs::SetInformationHook([this](const QString& text) { Informations.push_back(text); });
    Dialogs::SetErrorHook([this](const QString& text) { Errors.push_back(text); });
    Dialogs::SetBeepHook([this] { ++Beeps; });
    Dialogs::SetOpenDialogHook([this](const Dialogs::TOpenDialog& dialog) {
        OpenDialogsShown.push_back(dialog);
        // An empty queue cancels the dialog, just as a queued empty answer does, but the request
        // is recorded either way.
        if (OpenDialogAnswers.empty())
            return std::optional<QString>();
        std::optional<QString> answer = OpenDialogAnswers.front();
        OpenDialogAnswers.pop_front();
        return answer;
    });
}

// Clears the hooks and does not restore earlier ones, so two recorders must not overlap: the first
// to go would silence the other.
TDialogRecorder::~TDialogRecorder()
{
    Dialogs::SetMessageHook({});
    Dialogs::SetInformationHook({});
    Dialogs::SetErrorHook({});
    Dialogs::SetBeepHook({});
    Dialogs::SetOpenDialogHook({});
}

void TProgramTest::SetUp()
{
    // A failure here ends SetUp and skips the test body, but gtest still runs TearDown, which
    // copes with windows and boxes that were never created.
    ASSERT_TRUE(Directory.isValid());
    Dialogs::SetApplicationTitle(QStringLiteral("Varn(АП-версия)"));
    // Must come before the windows are built, so that nothing in their construction reaches the
    // user's own settings.
    AppPaths::SetSettingsFilePathForTesting(Directory.filePath("VARNL.INI").toStdString());
    // A fresh program: the station starts at zero.
    SunPos::StationLat = SunPos::StationLong = SunPos::StationHeight = 0;
    Boxes = std::make_unique<TDialogRecorder>();
    Windows = std::make_unique<TProgramWindows>();
    // Panel and Plot only borrow from Windows, which stays the owner.
    Panel = &Windows->ControlPanel();
    Plot = &Windows->PlotWindow();
    ProcessEvents();
}

void TProgramTest::TearDown()
{
    Panel = nullptr;
    Plot = nullptr;
    // The windows go while the recorder still listens.
    Windows.reset();
    Boxes.reset();
    AppPaths::SetSettingsFilePathForTesting({});
    // SetUp sets no clock or offset; a test body may, and these process-wide values would
    // otherwise carry over into the next test.
    SetClockForTesting({});
    SetUtcOffsetForTesting({});
}

void TProgramTest::WriteSettings(const std::string& bytes)
{
    // Binary mode keeps CR LF and non-ASCII bytes unchanged. Opening truncates, so each call
    // replaces the whole file.
    std::ofstream(Directory.filePath("VARNL.INI").toStdString(), std::ios::binary) << bytes;
}

void TProgramTest::WriteStation(double latitude, double longitude, double height, int zone)
{
    // The section name is given as raw single bytes, not UTF-8. std::to_string writes six
    // decimals: 55.75 becomes 55.750000, and finer digits are rounded away.
    WriteSettings("[\xD1\xF2\xE0\xED\xF6\xE8\xFF]\r\nStLat=" + std::to_string(latitude) +
                  "\r\nStLong=" + std::to_string(longitude) + "\r\nStHeight=" +
                  std::to_string(height) + "\r\nZone=" + std::to_string(zone) + "\r\n");
}

void TProgramTest::RemoveSettings()
{
    QFile::remove(Directory.filePath("VARNL.INI"));
}

QString TProgramTest::WriteFile(const QString& name, const std::string& bytes)
{
    const QString path = Directory.filePath(name);
    std::ofstream(QFile::encodeName(path).toStdString(), std::ios::binary) << bytes;
    return path;
}

namespace {

// Closes `dialog` if it is still open after the time a test may keep it, and fails the test
// with its name: a fault that leaves a dialog open fails instead of hanging the run.
void CloseIfStillOpen(QWidget* dialog)
{
    // Becomes null when the dialog is destroyed, which usually happens before the timer fires. The
    // name is copied now for the same reason.
    const QPointer<QWidget> watched(dialog);
    const QString name =
        QString::fromUtf8(dialog->metaObject()->className()) + " \"" + dialog->windowTitle() + "\"";
    QTimer::singleShot(kModalDialogTimeoutMs, qApp, [watched, name] {
        if (!watched || !watched->isVisible())
            return;
        // A non-fatal failure, so the dialog is still closed below and the blocked test can
        // continue.
        ADD_FAILURE() << "The dialog " << name.toStdString() << " was still open after "
                      << kModalDialogTimeoutMs / 1000 << " s; the test closed it.";
        // reject() ends exec() with a Rejected result; a modal widget that is not a QDialog can
        // only be closed.
        if (auto* box = qobject_cast<QDialog*>(watched.data()))
            box->reject();
        else
            watched->close();
    });
}

}  // namespace

void WhenModalOpens(std::function<void(QWidget*)> action)
{
    // Polls from the dialog's own event loop until it is there.
    auto* poll = new QTimer(qApp);
    poll->setInterval(10);
    // The poll goes on until some modal widget is active, so call this only when one will open;
    // otherwise it would catch the next dialog, even in a later test.
    QObject::connect(poll, &QTimer::timeout, poll, [poll, action] {
        if (QWidget* dialog = QApplication::activeModalWidget()) {
            // Stopped before the action runs, because an action that enters another event loop
            // would otherwise be started again by the next tick. Deletion is deferred since this
            // is the timer's own callback.
            poll->stop();
            poll->deleteLater();
            // The watch starts first, so it also covers an action that itself blocks.
            CloseIfStillOpen(dialog);
            action(dialog);
        }
    });
    poll->start();
}

void ProcessEvents()
{
    // Handling events can bring new ones, so one pass may not be enough. This does not wait for
    // events that arrive later.
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

namespace {

// The text as shown: without the "&" that marks an accelerator.
QString ShownText(QString text)
{
    // Removes each "&" not followed by another: "&Open" becomes "Open", and "A && B" becomes "A &
    // B".
    return text.remove(QRegularExpression("&(?!&)"));
}

}  // namespace

void ExpectTextsFit(const QWidget& window)
{
    // Allowances in pixels for both sides together: a button text 70 wide needs 76, a group title
    // 70 wide needs 86.
    constexpr int kButtonMargins = 2 * 3;
    constexpr int kGroupTitleMargins = 2 * 8;
    for (const QWidget* widget : window.findChildren<QWidget*>()) {
        const QFontMetrics metrics(widget->font());
        const QStyle* style = widget->style();
        int needed = 0;
        QString text;
        if (const auto* box = qobject_cast<const QCheckBox*>(widget)) {
            text = ShownText(box->text());
            // The indicator and its gap take their widths from the style, so the result follows
            // the style in use.
            needed = metrics.horizontalAdvance(text) +
                     style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, box) +
                     style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, box);
        } else if (const auto* button = qobject_cast<const QPushButton*>(widget)) {
            text = ShownText(button->text());
            needed = metrics.horizontalAdvance(text) + kButtonMargins;
        } else if (const auto* label = qobject_cast<const QLabel*>(widget)) {
            text = ShownText(label->text());
            // Measured without wrapping, so a word-wrapped label would have to fit its whole text
            // on one line.
            needed = metrics.horizontalAdvance(text);
        } else if (const auto* group = qobject_cast<const QGroupBox*>(widget)) {
            text = ShownText(group->title());
            needed = metrics.horizontalAdvance(text) + kGroupTitleMargins;
        } else {
            continue;
        }
        EXPECT_LE(needed, widget->width()) << "\"" << text.toStdString() << "\" in "
                                           << QFontInfo(widget->font()).family().toStdString()
                                           << " " << widget->font().pixelSize() << " px";
    }
}
