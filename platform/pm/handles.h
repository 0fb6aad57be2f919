// The layer's own view of the handle table beyond window_table.h: checks that
// any thread may make, and the walks over a window's children.
#pragma once

#include "platform/pm/window_table.h"

#include <vector>

namespace pm {

// Any thread: is this a live window? The records themselves stay on the
// main thread; this answers from a small table kept under a lock.
bool windowAlive(HWND hwnd);
// Any thread: the direct child of hwndParent with this id, or NULLHANDLE.
HWND childFromId(HWND hwndParent, ULONG id);
// Main thread: the live direct children of a window, in creation order.
std::vector<HWND> childrenOf(HWND hwndParent);
// Main thread: forgets a window; its handle stays dead for the rest of the run.
void unregisterWindow(HWND hwnd);

// The thread that created the application object; every window lives there.
bool onWindowThread();

} // namespace pm
