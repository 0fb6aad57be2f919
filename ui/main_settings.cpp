// The view's font and the window's place and size, kept in the user profile
// from one run to the next, and the closing of the window.
#include "state/app_state.h"
#include "ui/main_window.h"

#include <cstdlib>

namespace {
bool lettersFreed = false;
}

bool LetterStringsFreed()
{
    return lettersFreed;
}

void MarkLetterStringsAllocated()
{
    lettersFreed = false;
}

// Records of another length than the structure are someone else's data or a
// damaged profile: they are left alone.
void RestoreFont()
{
    FATTRS font{};
    ULONG length = sizeof font;
    PrfQueryProfileData(HINI_USERPROFILE, ProfileApp, FontKey, &font, &length);
    if (length == sizeof font)
        WinSendMsg(AppState.ExpansionsWindow, MLM_SETFONT, MPFROMP(&font), MPVOID());
}

// Only the place and size are applied: a window closed while minimised or
// maximised comes back as a normal window.
void RestoreWindowPos(HWND hwnd)
{
    SWP swp{};
    ULONG length = sizeof swp;
    PrfQueryProfileData(HINI_USERPROFILE, ProfileApp, WindowPosKey, &swp, &length);
    if (length == sizeof swp)
        WinSetWindowPos(hwnd, HWND_TOP, swp.x, swp.y, swp.cx, swp.cy, SWP_SIZE | SWP_MOVE);
}

void CloseMainWindow(HWND hwnd)
{
    // The count and the pointers stay as they are; a second WM_CLOSE before
    // the loop ends must not free the strings again.
    if (!lettersFreed) {
        for (LONG i = 0; i < AppState.LetterListCount; ++i)
            std::free(AppState.LetterList[i]);
        lettersFreed = true;
    }

    FATTRS font{};
    WinSendMsg(AppState.ExpansionsWindow, MLM_QUERYFONT, MPFROMP(&font), MPVOID());
    PrfWriteProfileData(HINI_USERPROFILE, ProfileApp, FontKey, &font, sizeof font);

    SWP swp{};
    WinQueryWindowPos(hwnd, &swp);
    PrfWriteProfileData(HINI_USERPROFILE, ProfileApp, WindowPosKey, &swp, sizeof swp);

    WinPostMsg(hwnd, WM_QUIT, MPVOID(), MPVOID());
}
