// Window texts, notifications to owners, and the window's process.
#include "platform/pm/app_init.h"
#include "platform/pm/frame_window.h"
#include "platform/pm/handles.h"
#include "platform/pm/msg_queue.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace pm {
namespace {

// A frame's title belongs to the frame; every other window's text to its
// class procedure, which answers the layer's two text messages.
MRESULT setTextThere(HWND hwnd, ULONG, MPARAM mp1, MPARAM)
{
    if (FrameWindow* frame = frameFromHwnd(hwnd)) {
        const char* text = PVOIDFROMMP<const char>(mp1);
        frame->setTitleBytes(text ? text : "");
        return MRFROMLONG(TRUE);
    }
    return callWindowProc(hwnd, WM_PM_SETWINDOWTEXT, mp1, MPVOID());
}

MRESULT queryTextThere(HWND hwnd, ULONG, MPARAM mp1, MPARAM mp2)
{
    if (FrameWindow* frame = frameFromHwnd(hwnd)) {
        const auto size = static_cast<LONG>(LONGFROMMP(mp1));
        char* buffer = PVOIDFROMMP<char>(mp2);
        const std::string& title = frame->titleBytes();
        const auto n = std::min<std::size_t>(title.size(), static_cast<std::size_t>(size - 1));
        std::memcpy(buffer, title.data(), n);
        buffer[n] = '\0';
        return MRFROMLONG(static_cast<ULONG>(n));
    }
    return callWindowProc(hwnd, WM_PM_QUERYWINDOWTEXT, mp1, mp2);
}

} // namespace

MRESULT notifyOwner(HWND hwndControl, USHORT code, MPARAM mp2)
{
    WindowInfo* info = findWindow(hwndControl);
    if (!info)
        return nullptr;
    return WinSendMsg(info->owner, WM_CONTROL, MPFROM2SHORT(static_cast<USHORT>(info->id), code), mp2);
}

void postCommand(HWND hwnd, USHORT id, USHORT source)
{
    postMessage(hwnd, WM_COMMAND, MPFROMSHORT(id), MPFROM2SHORT(source, FALSE), Coalesce::No);
}

} // namespace pm

using namespace pm;

BOOL WinSetWindowText(HWND hwnd, PCSZ pszText)
{
    return LONGFROMMR(runOnWindowThread(hwnd, 0, MPFROMP(pszText), MPVOID(), setTextThere)) ? TRUE : FALSE;
}

LONG WinQueryWindowText(HWND hwnd, LONG cchBufferMax, PSZ pchBuffer)
{
    if (!pchBuffer || cchBufferMax <= 0)
        return 0;
    pchBuffer[0] = '\0';
    return static_cast<LONG>(LONGFROMMR(
        runOnWindowThread(hwnd, 0, MPFROMLONG(static_cast<ULONG>(cchBufferMax)), pchBuffer, queryTextThere)));
}

BOOL WinQueryWindowProcess(HWND hwnd, PID* ppid, TID* ptid)
{
    if (!windowAlive(hwnd))
        return FALSE;
    if (ppid)
        *ppid = static_cast<PID>(::getpid());
    // Every window belongs to the thread that runs the message loop, the
    // program's first thread.
    if (ptid)
        *ptid = 1;
    return TRUE;
}
