// The main window's size rules: never smaller than the template, and the four
// controls follow every change of size.
#include "state/app_state.h"
#include "ui/ids.h"
#include "ui/main_window.h"

void TakeMinimumSize(HWND hwnd)
{
    SWP swp{};
    WinQueryWindowPos(hwnd, &swp);
    AppState.MinWindowWidth = swp.cx;
    AppState.MinWindowHeight = swp.cy;
}

void HoldMinimumSize(SWP* pswp)
{
    if (pswp == nullptr)
        return;
    if (pswp->cx < AppState.MinWindowWidth)
        pswp->cx = AppState.MinWindowWidth;
    if (pswp->cy < AppState.MinWindowHeight)
        pswp->cy = AppState.MinWindowHeight;
}

namespace {

void moveBy(HWND hwnd, ULONG id, LONG dy)
{
    const HWND control = WinWindowFromID(hwnd, id);
    SWP swp{};
    WinQueryWindowPos(control, &swp);
    WinSetWindowPos(control, HWND_TOP, swp.x, swp.y + dy, 0, 0, SWP_MOVE | SWP_NOADJUST);
}

} // namespace

// The controls are moved from where they are by the change alone, never set
// from the template, so the pixel that halving an odd width drops stays lost.
void FollowSizeChange(HWND hwnd, const SWP* pswpNewAndOld)
{
    if (pswpNewAndOld == nullptr)
        return;
    const SWP& now = pswpNewAndOld[0];
    const SWP& before = pswpNewAndOld[1];
    const LONG dx = now.cx - before.cx;
    const LONG dy = now.cy - before.cy;
    if (dx == 0 && dy == 0)
        return;

    // During WM_INITDLG MainWindow is not set yet: this then holds nothing
    // back, as the window is not on the screen at that point anyway.
    WinEnableWindowUpdate(AppState.MainWindow, FALSE);
    moveBy(hwnd, IDC_LETTERSPIN, dy);
    moveBy(hwnd, IDC_LETTERLABEL, dy);
    const LONG h = dx / 2;

    const HWND list = WinWindowFromID(hwnd, IDC_ABBREVLIST);
    SWP swp{};
    WinQueryWindowPos(list, &swp);
    WinSetWindowPos(list, HWND_TOP, 0, 0, swp.cx + h, swp.cy + dy, SWP_SIZE | SWP_NOADJUST);

    const HWND view = WinWindowFromID(hwnd, IDC_EXPANSIONS);
    swp = SWP{};
    WinQueryWindowPos(view, &swp);
    WinSetWindowPos(view, HWND_TOP, swp.x + h, swp.y, swp.cx + h, swp.cy + dy,
                    SWP_SIZE | SWP_MOVE | SWP_NOADJUST);
    WinEnableWindowUpdate(AppState.MainWindow, TRUE);
}
