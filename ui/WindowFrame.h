// SPDX-License-Identifier: GPL-3.0-or-later
// A top-level window's frame as the window system draws it: outer sizes and places that
// include it. The frame exists only some time after the window first shows, so the window is
// sized and placed once the frame has been measured.
#pragma once

#include <optional>

#include <QPoint>
#include <QSize>
#include <Qt>

class QWidget;

namespace WindowFrame {

// How the window is placed once its frame is known: its outer top-left corner at a place on
// the screen, or the framed window centred on the screen.
struct TPlacement {
    std::optional<QSize> OuterSize;  // frame included; none: the window keeps its size
    std::optional<QPoint> Place;     // the outer top-left corner; none: centred
};

// The frame around `window` now: outer size less client size (0 by 0 while it has none).
QSize FrameSize(const QWidget& window);

// Gives `window` the outer size and place of `placement`: at once with a usual frame, and
// again from the first time it shows, once its real frame has been measured (asked a few
// times, since the window system adds it late; a window system without frames gives none).
// A window of fixed size keeps a fixed size.
void PlaceFramed(QWidget* window, TPlacement placement);

// The narrowest title bar that shows the whole caption of `window`: the caption in a bold
// title font (as most window managers draw it) and room for the window menu's icon, the
// buttons that a window manager puts there whatever the window asks (openbox keeps three:
// minimise, all desktops and close) and its margins.
int CaptionWidth(const QWidget& window);
inline constexpr int kTitleBarRoom = 124;

// The main window's title bar: its menu, minimise and close, no maximise.
inline constexpr Qt::WindowFlags kMainWindowFlags =
    Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
    Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint;
// A dialog's or message box's title bar: its menu and close only. A modal window that could
// be minimised would leave the program waiting with nothing to see.
inline constexpr Qt::WindowFlags kDialogFlags = Qt::Dialog | Qt::CustomizeWindowHint |
                                                Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                                Qt::WindowCloseButtonHint;
// Gives `dialog` a dialog's title bar; where the window manager minimises it all the same (its
// window menu, a key), it is shown again at once.
void MakeDialogFrame(QWidget* dialog);

}  // namespace WindowFrame
