// The default handling of a dialog's messages.
#include "platform/pm/app_init.h"
#include "platform/pm/frame_tracking.h"
#include "platform/pm/frame_window.h"
#include "platform/pm/msg_queue.h"
#include "platform/pm/window_table.h"

#include <QPainter>

namespace pm {
namespace {

MRESULT onSysCommand(HWND hwnd, USHORT command)
{
    FrameWindow* frame = frameFromHwnd(hwnd);
    switch (command) {
    case SC_CLOSE:
        // Posting lets the dialog procedure see WM_CLOSE first; left unhandled, it comes back here
        // and dismisses with DID_CANCEL.
        postMessage(hwnd, WM_CLOSE, MPVOID(), MPVOID(), Coalesce::No);
        break;
    case SC_MINIMIZE:
        WinSetWindowPos(hwnd, NULLHANDLE, 0, 0, 0, 0, SWP_MINIMIZE);
        break;
    case SC_MAXIMIZE:
        WinSetWindowPos(hwnd, NULLHANDLE, 0, 0, 0, 0, SWP_MAXIMIZE);
        break;
    case SC_RESTORE:
        WinSetWindowPos(hwnd, NULLHANDLE, 0, 0, 0, 0, SWP_RESTORE);
        break;
    case SC_MOVE:
        trackFrame(hwnd, TrackKind::Move);
        break;
    case SC_SIZE:
        // Moving is always offered; sizing only to a frame that reports itself sizeable.
        if (frame && frame->sizeable())
            trackFrame(hwnd, TrackKind::Size);
        break;
    default:
        break;
    }
    return nullptr;
}

MRESULT onPaint(HWND hwnd)
{
    FrameWindow* frame = frameFromHwnd(hwnd);
    // Paints only while the frame has an active painter, filling the area to paint with the window
    // colour of its palette.
    if (QPainter* p = frame ? frame->painter() : nullptr)
        p->fillRect(frame->paintRect(), frame->palette().window());
    return nullptr;
}

} // namespace
} // namespace pm

using namespace pm;

MRESULT WinDefDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM)
{
    switch (msg) {
    case WM_CLOSE:
        WinDismissDlg(hwnd, DID_CANCEL);
        return nullptr;
    case WM_COMMAND:
        // Only the OK and Cancel ids dismiss; any other command id is ignored here.
        if (SHORT1FROMMP(mp1) == DID_OK || SHORT1FROMMP(mp1) == DID_CANCEL)
            WinDismissDlg(hwnd, SHORT1FROMMP(mp1));
        return nullptr;
    case WM_SYSCOMMAND:
        return onSysCommand(hwnd, SHORT1FROMMP(mp1));
    case WM_PAINT:
        return onPaint(hwnd);
    case WM_INITDLG:
        return MRFROMLONG(FALSE);
    default:
        return nullptr;
    }
}

BOOL WinDismissDlg(HWND hwndDlg, ULONG)
{
    // From any other thread, or for an unknown handle, nothing happens and FALSE comes back. The
    // result argument is not used: dismissing only hides the widget.
    QWidget* w = onWindowThread() ? widgetFromHwnd(hwndDlg) : nullptr;
    if (!w)
        return FALSE;
    w->hide();
    return TRUE;
}
