// Pointer (icon) resources: the bytes of their files, made at build time.
#include "platform/pmres.h"
#include "res/app_icon.h"
#include "ui/ids.h"

ResourceBytes ResQueryPointer(ULONG idPointer)
{
    if (idPointer == ID_APPICON)
        return {AppIconPointerData, AppIconPointerSize};
    return {nullptr, 0};
}
