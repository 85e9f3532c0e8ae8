#pragma once
// Windows whose inside has a fixed design size, kept reachable on any screen.
//
// Each window lays its controls out at fixed places in a client widget of the
// design size. The client sits in a frameless scroll area, so where the screen
// is too small for the design the window gets scroll bars instead of controls
// cut off at the screen's edge.

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

class QMenuBar;
class QWidget;

namespace platform {

// Where a window goes and how large its inside is.
struct WindowFit {
    QPoint framePosition;  // top-left corner of the window frame
    QSize size;            // the window's inside, without the frame
    bool scrolls = false;  // the design does not fit: scroll bars show
    bool operator==(const WindowFit&) const = default;
};

// The window for an inside of `design` (the client plus any menu bar) on a
// screen whose available area is `available`, with a window frame of `frame`
// around it and scroll bars `scrollBarExtent` thick. When the framed design
// fits, the window has the design size and is centred; otherwise it is placed
// at the top-left of the available area, so that its title bar can be reached,
// and is as large as that area leaves room for (never larger than the design
// with its scroll bars).
WindowFit FitWindow(QSize design, QMargins frame, QRect available, int scrollBarExtent);

// Makes `client` (of fixed size) the window's inside, in a frameless scroll area
// below `menuBar` when there is one.
void SetScrollableClient(QWidget* window, QWidget* client, QMenuBar* menuBar = nullptr);

// Sizes and places the window by FitWindow on its screen. The frame is the one
// the window manager gave this window or another window of the program, or an
// allowance for a title bar where none is known yet.
void FitToScreen(QWidget* window);

// FitToScreen when the window's frame does not lie within the available area of
// its screen (the screen changed, the frame is larger than was allowed for, or
// the window was left partly off the screen), else nothing: a window that the
// user moved on the screen stays where it is.
void KeepOnScreen(QWidget* window);

} // namespace platform
