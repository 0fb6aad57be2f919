// Bitmap resources: the bytes of their files, made at build time.
#include "platform/pmres.h"
#include "res/logo_bitmap.h"
#include "ui/ids.h"

ResourceBytes ResQueryBitmap(ULONG idBitmap)
{
    if (idBitmap == IDB_LOGO)
        return {LogoBitmapData, LogoBitmapSize};
    return {nullptr, 0};
}
