// The program's two dialog procedures and the logo request.
#pragma once

#include "platform/os2def.h"

// The main window: template IDD_MAIN.
MRESULT MainDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

// The logo window: template IDD_LOGO.
MRESULT LogoDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

// Shows the logo window in the middle of the screen, or brings the one that
// is shown to the top. At start-up it also holds the main thread for the
// profile's LogoDisplayTime before the logo's timer starts.
void ShowLogo(BOOL atStartup);
