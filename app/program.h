// The program's start-up and shutdown, and the box that reports a failed
// start. The process's own main only calls ProgramMain and ends the process
// with its result.
#pragma once

#include "platform/os2def.h"

int ProgramMain(int argc, char** argv);

// format holds exactly one %d; returns the message box's result.
ULONG ShowErrorBox(PCSZ format, LONG value);
