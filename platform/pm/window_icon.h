// The program's icon on its windows (title bar, task switcher, the system
// menu button). WinInitialize calls it once the application object exists.
#pragma once

namespace pm {

// Sets the application's window icon from the picture built into the
// program (the same drawing as the installed icons).
void installWindowIcon();

} // namespace pm
