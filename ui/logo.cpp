// The logo window: the logo picture in the middle of the screen, closing
// itself 6 seconds after its timer starts. LogoLock marks that one is shown.
#include "platform/doscalls.h"
#include "platform/pmwin.h"
#include "state/app_state.h"
#include "ui/ids.h"
#include "ui/ui.h"

namespace {

constexpr ULONG LogoTimerId = 0;
constexpr ULONG LogoTimeout = 6000;

// Integer halves truncate toward zero, so a window larger than the screen
// gets a negative position.
void centre(HWND hwnd)
{
    const LONG screenWidth = WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN);
    const LONG screenHeight = WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN);
    SWP swp{};
    WinQueryWindowPos(hwnd, &swp);
    WinSetWindowPos(hwnd, HWND_TOP, (screenWidth - swp.cx) / 2, (screenHeight - swp.cy) / 2, 0, 0, SWP_MOVE);
}

// No bitmap is kept between paints: each paint loads, draws and deletes it.
void paint(HWND hwnd)
{
    const HPS hps = WinBeginPaint(hwnd, NULLHANDLE, nullptr);
    const HBITMAP bitmap = GpiLoadBitmap(hps, NULLHANDLE, IDB_LOGO, 0, 0);
    // Without a picture the window keeps its size rather than shrink to
    // nothing.
    if (bitmap != NULLHANDLE) {
        BITMAPINFOHEADER header{};
        header.cbFix = sizeof header;
        GpiQueryBitmapParameters(bitmap, &header);
        WinSetWindowPos(hwnd, HWND_TOP, 0, 0, header.cx, header.cy, SWP_SIZE);
        centre(hwnd);
        RECTL rect{};
        WinQueryWindowRect(hwnd, &rect);
        const POINTL lowerLeft{rect.xLeft, rect.yBottom};
        WinDrawBitmap(hps, bitmap, nullptr, &lowerLeft, CLR_BACKGROUND, CLR_NEUTRAL, DBM_NORMAL);
        GpiDeleteBitmap(bitmap);
    }
    WinEndPaint(hps);
}

} // namespace

MRESULT LogoDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_INITDLG:
        centre(hwnd);
        return MRFROMLONG(WinShowWindow(hwnd, TRUE));
    case WM_PAINT:
        paint(hwnd);
        return MRFROMLONG(0);
    case WM_TIMER:
        WinStopTimer(AppState.AnchorBlock, hwnd, LogoTimerId);
        WinSendMsg(hwnd, WM_CLOSE, MPVOID(), MPVOID());
        return MRFROMLONG(0);
    case WM_CLOSE:
        // Only the window that holds the guard gives it back: a logo closed
        // by other means must not, through its own late timer, free the guard
        // of a newer logo that is still on the screen.
        WinStopTimer(AppState.AnchorBlock, hwnd, LogoTimerId);
        if (hwnd == AppState.LogoWindow)
            DosReleaseMutexSem(AppState.LogoLock);
        return WinDefDlgProc(hwnd, msg, mp1, mp2);
    default:
        return WinDefDlgProc(hwnd, msg, mp1, mp2);
    }
}

void ShowLogo(BOOL atStartup)
{
    // The guard fails a second take even from the thread that holds it, so
    // a request while a logo is shown never opens another.
    const APIRET rc = atStartup ? DosRequestMutexSem(AppState.LogoLock, SEM_IMMEDIATE_RETURN)
                                : WinRequestMutexSem(AppState.LogoLock, SEM_IMMEDIATE_RETURN);
    if (rc != NO_ERROR) {
        if (!atStartup)
            WinSetWindowPos(AppState.LogoWindow, HWND_TOP, 0, 0, 0, 0, SWP_ZORDER);
        return;
    }

    const HWND logo = WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, LogoDlgProc, NULLHANDLE, IDD_LOGO, nullptr);
    // No window would ever give the guard back, and no later request could
    // show a logo again.
    if (logo == NULLHANDLE) {
        DosReleaseMutexSem(AppState.LogoLock);
        return;
    }
    AppState.LogoWindow = logo;

    if (atStartup) {
        const LONG pause = PrfQueryProfileInt(HINI_PROFILE, "PM_ControlPanel", "LogoDisplayTime", 0);
        if (pause > 0) {
            // The pause processes no messages, so the logo is painted now or
            // it would stay blank for the whole pause.
            WinUpdateWindow(logo);
            DosSleep(static_cast<ULONG>(pause));
        }
    }
    WinStartTimer(AppState.AnchorBlock, logo, LogoTimerId, LogoTimeout);
}
