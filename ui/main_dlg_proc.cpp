// The main window's dialog procedure: a few messages of its own, the rest to
// the default dialog handling.
#include "ui/main_window.h"
#include "ui/ui.h"

MRESULT MainDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_ADJUSTWINDOWPOS:
    case WM_MINMAXFRAME:
        HoldMinimumSize(PVOIDFROMMP<SWP>(mp1));
        return WinDefDlgProc(hwnd, msg, mp1, mp2);
    case WM_COMMAND:
        return MRFROMLONG(HandleMainCommand(hwnd, mp1));
    case WM_CLOSE:
        CloseMainWindow(hwnd);
        return MRFROMLONG(0);
    case WM_CONTROL:
        HandleMainControl(hwnd, mp1);
        return MRFROMLONG(0);
    case WM_INITDLG:
        return InitMainWindow(hwnd, mp1, mp2);
    case WM_WINDOWPOSCHANGED:
        FollowSizeChange(hwnd, PVOIDFROMMP<SWP>(mp1));
        return WinDefDlgProc(hwnd, msg, mp1, mp2);
    default:
        return WinDefDlgProc(hwnd, msg, mp1, mp2);
    }
}
