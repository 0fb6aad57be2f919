// Geometry shared by WinSetWindowPos and the frame's own event handlers.
#pragma once

#include "platform/pm/window_table.h"

namespace pm {

// The window's position record as the layer last placed or saw it, with the
// state flags of a frame.
SWP currentSwp(HWND hwnd, const WindowInfo& info);
// Moves and sizes a window to a PM rectangle and records it; a top-level
// window is kept on a screen.
void applyGeometry(HWND hwnd, WindowInfo& info, LONG x, LONG y, LONG cx, LONG cy);
// Puts a window's children back at their PM places after its height changed.
void placeChildrenOf(HWND hwnd, LONG parentHeight);
// WM_WINDOWPOSCHANGED with the new and the previous record, when they differ.
void notifyPosChanged(HWND hwnd, const SWP& now, const SWP& before, ULONG fl);

} // namespace pm
