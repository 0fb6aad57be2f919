// The application object and the anchor block.
#pragma once

#include "platform/os2def.h"

#include <string>

namespace pm {

// The anchor block WinInitialize gave out, NULLHANDLE before.
HAB anchorBlock();
bool onWindowThread();

// Whether Qt can reach a display, decided from the environment before Qt is
// asked (Qt ends the process when it cannot connect). On false, *diagnostic
// holds the one line to print.
bool displayReachable(std::string* diagnostic);

} // namespace pm
