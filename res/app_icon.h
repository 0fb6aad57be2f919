// The program icon as a pointer resource in the bitmap-array form; generated
// by make_icons.
#pragma once

#include "platform/os2def.h"

extern const BYTE AppIconPointerData[];
extern const ULONG AppIconPointerSize;
