// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/WindowFrame.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>

namespace WindowFrame {

namespace {

// How often, and how far apart, the frame is asked for after the first show.
constexpr int kFrameQueries = 10;
constexpr int kFrameQueryInterval = 50;  // ms
// A usual sizeable frame, until the window system tells the real one.
constexpr QSize kUsualFrame(8, 34);

// Watches its window for the first show, then waits for the frame and applies the placement.
class TFramePlacer : public QObject {
public:
    TFramePlacer(QWidget* window, TPlacement placement)
        : QObject(window),
          FWindow(window),
          FPlacement(placement)
    {
        window->installEventFilter(this);
        if (FPlacement.OuterSize)
            Resize(*FPlacement.OuterSize - kUsualFrame);
        if (FPlacement.Place)
            FWindow->move(*FPlacement.Place);
    }

private:
    void Apply()
    {
        const QSize frame = FrameSize(*FWindow);
        if (FPlacement.OuterSize)
            Resize(*FPlacement.OuterSize - frame);
        if (FPlacement.Place) {
            FWindow->move(*FPlacement.Place);
        } else if (const QScreen* screen = FWindow->screen()) {
            const QSize outer = FWindow->size() + frame;
            const QRect area = screen->availableGeometry();
            // The room left over shared on both sides, for even sizes as for odd ones.
            FWindow->move(area.topLeft() + QPoint((area.width() - outer.width()) / 2,
                                                  (area.height() - outer.height()) / 2));
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == FWindow && event->type() == QEvent::Show && FQueriesLeft < 0) {
            FQueriesLeft = kFrameQueries;
            QTimer::singleShot(0, this, [this] { Query(); });
        }
        return false;
    }

private:
    void Query()
    {
        const QSize frame = FrameSize(*FWindow);
        if (frame.width() > 0 || frame.height() > 0 || --FQueriesLeft <= 0) {
            Apply();
            FQueriesLeft = 0;
        } else {
            QTimer::singleShot(kFrameQueryInterval, this, [this] { Query(); });
        }
    }

    void Resize(QSize client)
    {
        if (FWindow->minimumSize() == FWindow->maximumSize())
            FWindow->setFixedSize(client);
        else
            FWindow->resize(client);
    }

    QWidget* FWindow;
    TPlacement FPlacement;
    int FQueriesLeft = -1;  // -1: not shown yet
};

}  // namespace

QSize FrameSize(const QWidget& window)
{
    return window.frameGeometry().size() - window.geometry().size();
}

void PlaceFramed(QWidget* window, TPlacement placement)
{
    new TFramePlacer(window, placement);
}

namespace {

// Brings its window back from the minimised state as soon as it gets there.
class TUnminimiser : public QObject {
public:
    explicit TUnminimiser(QWidget* window) : QObject(window), FWindow(window)
    {
        window->installEventFilter(this);
    }

private:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == FWindow && event->type() == QEvent::WindowStateChange &&
            FWindow->isMinimized())
            QTimer::singleShot(0, FWindow, [window = FWindow] {
                window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
                window->show();
                window->raise();
                window->activateWindow();
            });
        return false;
    }
    QWidget* FWindow;
};

}  // namespace

int CaptionWidth(const QWidget& window)
{
    QFont title = QApplication::font("QMdiSubWindowTitleBar");
    title.setBold(true);
    return QFontMetrics(title).horizontalAdvance(window.windowTitle()) + kTitleBarRoom;
}

void MakeDialogFrame(QWidget* dialog)
{
    dialog->setWindowFlags(kDialogFlags);
    new TUnminimiser(dialog);
}

}  // namespace WindowFrame
