// Geometry shared by WinSetWindowPos and the frame's own event handlers.
#pragma once

#include "platform/pm/placement.h"
#include "platform/pm/window_table.h"

namespace pm {

class FrameWindow;

// The window's position record as the layer last placed or saw it, with the
// state flags of a frame.
SWP currentSwp(HWND hwnd, const WindowInfo& info);
// The one writer of a window's recorded PM rectangle: compares, stores, and
// puts the children back at their PM places when the height changed (they
// are measured from the bottom edge). Returns whether anything changed.
bool storeRect(HWND hwnd, WindowInfo& info, LONG x, LONG y, LONG cx, LONG cy);
// Moves and sizes a window to a PM rectangle and records it; a top-level
// window is placed on a screen by the rule (children ignore it).
void applyGeometry(HWND hwnd, WindowInfo& info, LONG x, LONG y, LONG cx, LONG cy,
                   PlaceRule rule = PlaceRule::KeepReachable);
// A frame's geometry as Qt now has it (after a state change or the window
// manager's doing), taken into the record.
void storeFrameGeometry(HWND hwnd, WindowInfo& info);
// A change of place or size that the window manager made to a frame: the
// procedure may correct it (WM_ADJUSTWINDOWPOS) and is told of it
// (WM_WINDOWPOSCHANGED), as for the layer's own changes.
void followOutsideChange(HWND hwnd, FrameWindow& frame);
// Once the window manager has told a frame's margins: the place last asked
// for, by the rule it was asked with, placed once more with the real frame;
// the window keeps its size unless that no longer fits the work area.
void placeAgainWithToldFrame(HWND hwnd, LONG x, LONG y, PlaceRule rule);
// WM_WINDOWPOSCHANGED with the new and the previous record, when they differ.
void notifyPosChanged(HWND hwnd, const SWP& now, const SWP& before, ULONG fl);

} // namespace pm
