// The program's icon on its windows (title bar, task switcher, the system
// menu button). WinInitialize calls it once the application object exists.
#pragma once

namespace pm {

// Sets the application's window icon: "tirvosa" from the desktop's icon theme
// when an installed copy provides it, else the picture built into the program.
void installWindowIcon();

} // namespace pm
