// WinLoadDlg: builds a dialog from its template. The template is plain data
// (res/ declares it); this file only turns it into windows.
#include "platform/pm/app_init.h"
#include "platform/pm/coords.h"
#include "platform/pm/frame_window.h"
#include "platform/pm/geometry.h"
#include "platform/pm/msg_queue.h"
#include "platform/pm/system_menu.h"
#include "platform/pm/window_table.h"

#include <vector>

namespace pm {
namespace {

// A function-local static, so it exists before any call to addControlClass; it holds classes added
// at run time.
std::vector<const ControlClass*>& addedClasses()
{
    static std::vector<const ControlClass*> classes;
    return classes;
}

// Added classes come before the built-in table, newest first, since addControlClass inserts at the
// front: a later addition overrides an earlier one or a built-in class with the same number.
const ControlClass* lookupControlClass(ULONG windowClass)
{
    for (const ControlClass* cls : addedClasses()) {
        if (cls->windowClass == windowClass)
            return cls;
    }
    return findControlClass(windowClass);
}

HWND buildFrame(const DlgItemTemplate& item, HWND parent, HWND owner, PFNWP proc)
{
    auto* frame = new FrameWindow(item.style, item.frameFlags);
    WindowInfo info;
    info.proc = proc;
    // A dialog with no parent hangs under the desktop, which is also what the whole-screen
    // placement below measures against.
    info.parent = parent == NULLHANDLE ? HWND_DESKTOP : parent;
    info.owner = owner;
    info.id = item.id;
    info.windowClass = WC_FRAME;
    info.style = item.style;
    const HWND hwnd = registerWindow(frame, info);
    frame->attach(hwnd);
    frame->setTitleBytes(item.text ? item.text : "");
    // The template's place is measured against the whole screen and may lie
    // partly off it, or under a panel: the frame is moved in, whole.
    applyGeometry(hwnd, *findWindow(hwnd), dialogUnitsToPixelsX(item.x), dialogUnitsToPixelsY(item.y),
                  dialogUnitsToPixelsX(item.cx), dialogUnitsToPixelsY(item.cy), PlaceRule::WholeFrame);
    if (item.frameFlags & FCF_SYSMENU)
        frame->setSystemMenu(new SystemMenu(frame));
    return hwnd;
}

QWidget* buildControl(HWND hwndDlg, FrameWindow* frame, const DlgItemTemplate& item)
{
    const ControlClass* cls = lookupControlClass(item.windowClass);
    // An unknown class or a builder that returns null leaves the item out entirely: no window is
    // registered for it.
    QWidget* widget = cls ? cls->create(frame, item) : nullptr;
    if (!widget)
        return nullptr;
    WindowInfo info;
    // Each control answers with its class procedure; the dialog is both its parent and its owner.
    info.proc = cls->proc;
    info.parent = hwndDlg;
    info.owner = hwndDlg;
    info.id = item.id;
    info.windowClass = item.windowClass;
    info.style = item.style;
    const HWND hwnd = registerWindow(widget, info);
    applyGeometry(hwnd, *findWindow(hwnd), dialogUnitsToPixelsX(item.x), dialogUnitsToPixelsY(item.y),
                  dialogUnitsToPixelsX(item.cx), dialogUnitsToPixelsY(item.cy));
    widget->setEnabled(!(item.style & WS_DISABLED));
    widget->setVisible((item.style & WS_VISIBLE) != 0);
    return widget;
}

// Tab visits the WS_TABSTOP controls in template order and nothing else.
void setTabOrder(const std::vector<QWidget*>& stops, const std::vector<QWidget*>& others)
{
    // Controls without WS_TABSTOP lose only tab focus; they can still take focus by click.
    for (QWidget* w : others) {
        if (w->focusPolicy() & Qt::TabFocus)
            w->setFocusPolicy(static_cast<Qt::FocusPolicy>(w->focusPolicy() & ~Qt::TabFocus));
    }
    // Links consecutive pairs; with fewer than two stops nothing is linked.
    for (std::size_t i = 1; i < stops.size(); ++i)
        QWidget::setTabOrder(stops[i - 1], stops[i]);
}

} // namespace

void addControlClass(const ControlClass* cls)
{
    // A null class is ignored.
    if (cls)
        addedClasses().insert(addedClasses().begin(), cls);
}

} // namespace pm

using namespace pm;

HWND WinLoadDlg(HWND hwndParent, HWND hwndOwner, PFNWP pfnDlgProc, HMODULE, ULONG idDlg, PVOID pCreateParams)
{
    if (!onWindowThread())
        return NULLHANDLE;
    const DlgTemplate* tmpl = ResQueryDialogTemplate(idDlg);
    // The template must exist, have items, and start with the frame; every other item is a control
    // of that frame.
    if (!tmpl || tmpl->itemCount == 0 || !tmpl->items || tmpl->items[0].windowClass != WC_FRAME)
        return NULLHANDLE;

    const DlgItemTemplate& frameItem = tmpl->items[0];
    const HWND hwnd = buildFrame(frameItem, hwndParent, hwndOwner, pfnDlgProc);
    FrameWindow* frame = frameFromHwnd(hwnd);
    std::vector<QWidget*> stops;
    std::vector<QWidget*> others;
    for (ULONG i = 1; i < tmpl->itemCount; ++i) {
        const DlgItemTemplate& item = tmpl->items[i];
        if (QWidget* w = buildControl(hwnd, frame, item))
            ((item.style & WS_TABSTOP) ? stops : others).push_back(w);
    }
    // Runs only after all controls exist: the buddy search compares each label's geometry with its
    // siblings'.
    setTabOrder(stops, others);
    resolveLabelBuddies(frame);
    if (frame->systemMenu())
        frame->systemMenu()->placeInCorner();

    // Sent once the controls exist but before the frame is shown; the procedure may destroy the
    // dialog here, which the check below turns into NULLHANDLE.
    WinSendMsg(hwnd, WM_INITDLG, MPVOID(), MPFROMP(pCreateParams));
    if (!WinIsWindow(anchorBlock(), hwnd))
        return NULLHANDLE;
    // Runs after WM_INITDLG, so any resizing done during initialisation is already in place.
    if (frame->sizeable())
        frame->learnMinimumSize();
    if (frameItem.style & WS_VISIBLE)
        frame->show();
    // Building may take a while; workers that sent meanwhile need not wait
    // for the message loop.
    serveInbox(currentQueue(), Linger::No);
    return hwnd;
}
