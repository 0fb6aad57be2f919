// Where a top-level window may stand: sizes and places from anywhere (a
// template, a damaged profile, a record saved on a larger screen) become a
// window that fits the screen and can be reached with the mouse.
#pragma once

#include "platform/os2def.h"

#include <QMargins>
#include <QRect>
#include <QSize>

#include <cstdint>
#include <span>

namespace pm {

enum class PlaceRule {
    // The layer's own place (a template's): the whole frame inside the work
    // area, moved by the least needed.
    WholeFrame,
    // A place the program asked for: kept exactly while the title bar can be
    // grabbed; otherwise moved in by the least needed.
    KeepReachable,
};

// Whether the frame's margins passed to placeTopLevel are the window
// manager's, or only assumed because it has not told them yet.
enum class FrameSource { Told, Assumed };

// How much of a title bar must lie inside the work area across so that it can
// be grabbed, and the height taken for it while the window manager has not
// told the frame's size yet.
inline constexpr int ReachableWidth = 100;
inline constexpr int AssumedTitleHeight = 24;

// The frame's margins as the window manager told them; until it has (before
// the window is first shown, and always without a window manager) a title bar
// of AssumedTitleHeight is taken to stand above the client, so that a place
// is never judged reachable by a title bar that would lie above the screen.
QMargins knownOrAssumedFrame(const QMargins& known);

// The frame a size is limited with: while the window manager has not told
// the margins, borders of AssumedBorder are taken on the other three sides
// as well, so that a size cut to fit is rarely cut again, visibly, once the
// real frame is known.
inline constexpr int AssumedBorder = 4;
QMargins knownOrAssumedBorders(const QMargins& known);

// The largest client size whose frame fits the work area, at least 1 x 1.
QSize largestClientSize(const QRect& workArea, const QMargins& frame);

// A requested PM size limited to what fits the work area; sizes of 0 or less
// are left for the window's procedure to raise to its minimum.
LONG boundedExtent(LONG asked, int largest);

// The Qt client rectangle for a PM place (the client's lower-left corner,
// relative to the desktop rectangle, y up) and a client size. workAreas[0] is
// the primary screen's, the one a window is moved onto; a frame that no
// screen shows any part of is moved wholly onto it. Any 32-bit input gives a
// rectangle whose coordinates fit an int. With an assumed frame, a place the
// program asked for is kept as long as a title bar of some height could be
// grabbed (the client's top row and ReachableWidth across inside the work
// area); it is judged again once the frame is told.
QRect placeTopLevel(std::int64_t x, std::int64_t y, QSize client, const QRect& desktop,
                    std::span<const QRect> screens, std::span<const QRect> workAreas, const QMargins& frame,
                    PlaceRule rule, FrameSource source = FrameSource::Told);

} // namespace pm
