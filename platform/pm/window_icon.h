// The program's icon on its windows (title bar, task switcher, the system
// menu button). WinInitialize calls it once the application object exists.
#pragma once

namespace pm {

// Sets the application's window icon from the program's icon resource; a
// program without one keeps Qt's default.
void installWindowIcon();

} // namespace pm
