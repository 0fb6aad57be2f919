/*
 * Formats one number into a message and shows it in a modal error box.
 */
#include "app/program.h"
#include "platform/pmwin.h"

#include <cstdio>

ULONG ShowErrorBox(PCSZ format, LONG value)
{
    char text[512];
    // The value is passed as int to match %d; longer texts are cut to 511 characters.
    std::snprintf(text, sizeof text, format, static_cast<int>(value));
    return WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, text, "Tirvosa/PM", 0, MB_OK | MB_ERROR);
}
