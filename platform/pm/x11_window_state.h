#pragma once

class QWidget;

namespace pm {

// Asks window managers on X to keep a top-level window out of task bars and
// pagers. Qt has no window flag for it; it must be set before the window is
// mapped, which Qt's own state setting then keeps. Does nothing elsewhere.
void keepOutOfTaskLists(QWidget* window);

} // namespace pm
