// The main window's size rules: never smaller than the template, and the four
// controls follow every change of size.
#include "state/app_state.h"
#include "ui/ids.h"
#include "ui/main_window.h"

namespace {

// The half pixel of an odd change of width that the list and the view could
// not take yet. A drag delivers hundreds of small steps; without it every odd
// one would lose a pixel and the controls would drift from the frame.
LONG halfWidthCarry = 0;

} // namespace

void TakeMinimumSize(HWND hwnd)
{
    halfWidthCarry = 0;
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
// from the template. The pixel that halving an odd change drops is carried to
// the next change, so that any way back to a size puts the controls back
// where they stood at that size.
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
    // Halved downward with the remainder (0 or 1) kept, the list and the view
    // have together moved by half the window's change since WM_INITDLG,
    // rounded down, whatever steps it came in.
    const LONG halves = dx + halfWidthCarry;
    const LONG h = halves >= 0 ? halves / 2 : -((1 - halves) / 2);
    halfWidthCarry = halves - 2 * h;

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
