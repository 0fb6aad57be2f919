// Positions and sizes: WinQueryWindowPos, WinSetWindowPos and their kin.
#include "platform/pm/geometry.h"

#include "platform/pm/app_init.h"
#include "platform/pm/coords.h"
#include "platform/pm/frame_window.h"
#include "platform/pm/handles.h"
#include "platform/pm/msg_queue.h"
#include "platform/pm/placement.h"

#include <QGuiApplication>
#include <QMetaObject>
#include <QPointer>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <vector>

namespace pm {

// Builds the record from the layer's stored PM rectangle, not from Qt's current geometry; only a
// top-level widget adds SWP_MINIMIZE or SWP_MAXIMIZE to fl, and a child's fl stays 0.
SWP currentSwp(HWND hwnd, const WindowInfo& info)
{
    // Value-initialised, so fl, hwndInsertBehind and every field not set below start at zero.
    SWP swp{};
    if (info.widget && info.widget->isWindow()) {
        if (info.widget->isMinimized())
            swp.fl |= SWP_MINIMIZE;
        if (info.widget->isMaximized())
            swp.fl |= SWP_MAXIMIZE;
    }
    swp.cx = info.cx;
    swp.cy = info.cy;
    swp.x = info.x;
    swp.y = info.y;
    swp.hwnd = hwnd;
    return swp;
}

namespace {

// Child rectangles are stored measured from the parent's bottom edge, so a change of the parent's
// height moves each child in Qt coordinates even though its PM record stays the same. Gone
// windows, menus and top-level children are skipped.
void placeChildrenOf(HWND hwnd, LONG parentHeight)
{
    for (HWND child : childrenOf(hwnd)) {
        WindowInfo* info = findWindow(child);
        // The system menu keeps its corner; it is placed by its frame.
        if (!info || info->windowClass == WC_MENU || info->widget->isWindow())
            continue;
        // Uses the stored PM rectangle with the new parent height. If a parent grows from 200 to
        // 300 high, a child stored at PM y 10 ends up 100 lower in Qt coordinates and stays 10
        // above the bottom edge.
        info->widget->setGeometry(childToQt(info->x, info->y, info->cx, info->cy, parentHeight));
    }
}

// Only position and size are filled in; fl and hwnd stay zero for the caller to set.
SWP swpFromQt(const QRect& r)
{
    SWP swp{};
    topLevelFromQt(r, &swp.x, &swp.y, &swp.cx, &swp.cy);
    return swp;
}

// The margins the window manager told, null until it has (before the window
// is mapped, and always without a window manager).
QMargins toldFrameOf(const QWidget* w)
{
    const QWindow* window = w->windowHandle();
    return window ? window->frameMargins() : QMargins();
}

// The primary screen first: it is the one a lost window is brought onto.
struct ScreenAreas {
    std::vector<QRect> screens;
    std::vector<QRect> workAreas;
};

// The two vectors run in step: index i of screens and index i of workAreas describe the same
// screen. Without a primary screen, the list holds only the others.
ScreenAreas screenAreas()
{
    ScreenAreas a;
    QScreen* primary = QGuiApplication::primaryScreen();
    if (primary) {
        a.screens.push_back(primary->geometry());
        a.workAreas.push_back(primary->availableGeometry());
    }
    for (QScreen* s : QGuiApplication::screens()) {
        if (s == primary)
            continue;
        a.screens.push_back(s->geometry());
        a.workAreas.push_back(s->availableGeometry());
    }
    return a;
}

// When the window manager has told no margins yet, knownOrAssumedFrame supplies a guessed frame,
// and FrameSource::Assumed tells placeTopLevel that it is a guess.
QRect placeOnScreen(const QWidget* w, LONG x, LONG y, LONG cx, LONG cy, PlaceRule rule)
{
    const ScreenAreas a = screenAreas();
    const QMargins told = toldFrameOf(w);
    return placeTopLevel(x, y, QSize(cx, cy), desktopRect(), a.screens, a.workAreas,
                         knownOrAssumedFrame(told), rule,
                         told.isNull() ? FrameSource::Assumed : FrameSource::Told);
}

// A size from a damaged or foreign record can be anything up to 2^31: larger
// than the work area it only makes a window that cannot be seen whole and
// that takes gigabytes to paint. Returns whether the size was cut.
bool boundTopLevelSize(const QWidget* w, SWP& swp)
{
    // With no primary screen there is no work area to measure against, so the size stays as asked
    // and false is returned.
    QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary)
        return false;
    const QSize largest =
        largestClientSize(primary->availableGeometry(), knownOrAssumedBorders(toldFrameOf(w)));
    const LONG cx = boundedExtent(swp.cx, largest.width());
    const LONG cy = boundedExtent(swp.cy, largest.height());
    const bool cut = cx != swp.cx || cy != swp.cy;
    swp.cx = cx;
    swp.cy = cy;
    return cut;
}

} // namespace

// Returns false when the rectangle is unchanged, so callers can skip follow-up work. Only a change
// of height repositions the children, because their Qt positions depend on it and not on the
// width.
bool storeRect(HWND hwnd, WindowInfo& info, LONG x, LONG y, LONG cx, LONG cy)
{
    if (info.x == x && info.y == y && info.cx == cx && info.cy == cy)
        return false;
    const LONG oldHeight = info.cy;
    info.x = x;
    info.y = y;
    info.cx = cx;
    info.cy = cy;
    if (cy != oldHeight)
        placeChildrenOf(hwnd, cy);
    return true;
}

void storeFrameGeometry(HWND hwnd, WindowInfo& info)
{
    // Reads back what Qt and the window manager actually gave, which may differ from what was
    // asked for.
    const SWP now = swpFromQt(info.widget->geometry());
    storeRect(hwnd, info, now.x, now.y, now.cx, now.cy);
}

void applyGeometry(HWND hwnd, WindowInfo& info, LONG x, LONG y, LONG cx, LONG cy, PlaceRule rule)
{
    QWidget* w = info.widget;
    if (!w->isWindow()) {
        const WindowInfo* parent = findWindow(info.parent);
        // The parent's recorded PM height comes first. If the parent has no record, the Qt parent
        // widget's height is used, and 0 without either.
        const LONG parentHeight = parent ? parent->cy : (w->parentWidget() ? w->parentWidget()->height() : 0);
        w->setGeometry(childToQt(x, y, cx, cy, parentHeight));
        storeRect(hwnd, info, x, y, cx, cy);
        return;
    }
    const QRect r = placeOnScreen(w, x, y, cx, cy, rule);
    auto* frame = dynamic_cast<FrameWindow*>(w);
    // When the margins are still unknown, the frame keeps the request so that it can place the
    // window again once the window manager reports them.
    if (frame)
        frame->rememberPlacement(x, y, rule, toldFrameOf(w).isNull());
    // The record is written now from the placed rectangle, and Qt's setGeometry runs later. The
    // QPointer drops the queued call if the frame is destroyed before it runs.
    if (frame && frame->isPainting()) {
        // A window that sizes itself while it paints (the logo does) gets
        // its new geometry once the paint is over; queries see it at once.
        const SWP placed = swpFromQt(r);
        storeRect(hwnd, info, placed.x, placed.y, placed.cx, placed.cy);
        QPointer<FrameWindow> target(frame);
        QMetaObject::invokeMethod(
            frame,
            [target, r] {
                if (!target)
                    return;
                target->setApplyingGeometry(true);
                target->setGeometry(r);
                target->setApplyingGeometry(false);
            },
            Qt::QueuedConnection);
        return;
    }
    // Marks the resize and move events from setGeometry as the layer's own, so FrameWindow does
    // not feed them back through followOutsideChange.
    if (frame)
        frame->setApplyingGeometry(true);
    w->setGeometry(r);
    if (frame)
        frame->setApplyingGeometry(false);
    storeFrameGeometry(hwnd, info);
}

// Only a change of position or size is reported; a change of state flags alone sends nothing.
// records[0] is the new record, carrying fl, and records[1] is the previous one.
void notifyPosChanged(HWND hwnd, const SWP& now, const SWP& before, ULONG fl)
{
    if (now.x == before.x && now.y == before.y && now.cx == before.cx && now.cy == before.cy)
        return;
    SWP records[2] = {now, before};
    records[0].fl = fl;
    WinSendMsg(hwnd, WM_WINDOWPOSCHANGED, MPFROMP(records), MPFROMLONG(fl));
}

void followOutsideChange(HWND hwnd, FrameWindow& frame)
{
    WindowInfo* info = findWindow(hwnd);
    if (!info)
        return;
    SWP now = swpFromQt(frame.geometry());
    const SWP before = currentSwp(hwnd, *info);
    if (now.x == before.x && now.y == before.y && now.cx == before.cx && now.cy == before.cy)
        return;
    // Each flag is set only for what differs. A drag that only moves the window yields SWP_MOVE
    // alone.
    ULONG fl = 0;
    if (now.cx != before.cx || now.cy != before.cy)
        fl |= SWP_SIZE;
    if (now.x != before.x || now.y != before.y)
        fl |= SWP_MOVE;
    // A maximised or minimised frame keeps the window manager's size without asking the procedure.
    if (!frame.isMaximized() && !frame.isMinimized()) {
        SWP wanted = now;
        wanted.fl = fl;
        wanted.hwnd = hwnd;
        WinSendMsg(hwnd, WM_ADJUSTWINDOWPOS, MPFROMP(&wanted), MPVOID());
        // Only a corrected size is applied; a changed x or y in wanted is not used. The geometry
        // is read back afterwards because the window manager may not grant the size exactly.
        if (wanted.cx != now.cx || wanted.cy != now.cy) {
            frame.setApplyingGeometry(true);
            frame.resize(std::max<LONG>(wanted.cx, 0), std::max<LONG>(wanted.cy, 0));
            frame.setApplyingGeometry(false);
            now = swpFromQt(frame.geometry());
        }
    }
    // The procedure may have done anything meanwhile, closing included.
    info = findWindow(hwnd);
    if (!info)
        return;
    storeRect(hwnd, *info, now.x, now.y, now.cx, now.cy);
    // Re-reads the record after storing it, so the report carries the state flags and the
    // rectangle actually kept.
    notifyPosChanged(hwnd, currentSwp(hwnd, *info), before, fl);
}

namespace {

// Packs the arguments of one call so they can travel as a single MPARAM to the window thread.
// WinSetWindowPos leaves rule at its default.
struct PosArgs {
    HWND behind;
    LONG x, y, cx, cy;
    ULONG fl;
    PlaceRule rule = PlaceRule::KeepReachable;
};

BOOL setWindowPos(HWND hwnd, const PosArgs& a)
{
    WindowInfo* info = findWindow(hwnd);
    if (!info)
        return FALSE;
    const SWP before = currentSwp(hwnd, *info);
    SWP swp = before;
    swp.fl = a.fl;
    swp.hwndInsertBehind = a.behind;
    // Fields that fl does not name keep their current values, so the procedures always see a
    // complete record.
    if (a.fl & SWP_SIZE) {
        swp.cx = a.cx;
        swp.cy = a.cy;
    }
    if (a.fl & SWP_MOVE) {
        swp.x = a.x;
        swp.y = a.y;
    }
    PlaceRule rule = a.rule;
    // A size cut to fit is as large as the work area: the whole frame is
    // brought inside it.
    if ((a.fl & SWP_SIZE) && info->widget->isWindow() && boundTopLevelSize(info->widget, swp))
        rule = PlaceRule::WholeFrame;
    // The procedures may rewrite swp here, fl included; the steps below follow swp.fl, not the
    // flags the caller gave.
    if ((a.fl & (SWP_SIZE | SWP_MOVE)) && !(a.fl & SWP_NOADJUST))
        WinSendMsg(hwnd, WM_ADJUSTWINDOWPOS, MPFROMP(&swp), MPVOID());
    if (a.fl & (SWP_MINIMIZE | SWP_MAXIMIZE | SWP_RESTORE))
        WinSendMsg(hwnd, WM_MINMAXFRAME, MPFROMP(&swp), MPVOID());
    // The procedures may have done anything meanwhile, closing included.
    info = findWindow(hwnd);
    if (!info)
        return FALSE;
    QWidget* w = info->widget;
    auto* frame = dynamic_cast<FrameWindow*>(w);
    const ULONG fl = swp.fl;
    if (frame)
        frame->setApplyingGeometry(true);
    if (fl & SWP_MINIMIZE)
        w->showMinimized();
    else if (fl & SWP_MAXIMIZE)
        w->showMaximized();
    else if (fl & SWP_RESTORE)
        w->showNormal();
    if (fl & (SWP_SIZE | SWP_MOVE)) {
        // Coordinates come from swp only for the parts that fl names; the rest come from before,
        // so a procedure changing x during a size-only call has no effect.
        applyGeometry(hwnd, *info, (fl & SWP_MOVE) ? swp.x : before.x, (fl & SWP_MOVE) ? swp.y : before.y,
                      (fl & SWP_SIZE) ? swp.cx : before.cx, (fl & SWP_SIZE) ? swp.cy : before.cy, rule);
    }
    // Z-order is handled only for HWND_TOP and HWND_BOTTOM.
    if (fl & SWP_ZORDER) {
        if (a.behind == HWND_TOP)
            w->raise();
        else if (a.behind == HWND_BOTTOM)
            w->lower();
    }
    if (fl & SWP_SHOW)
        w->show();
    if (fl & SWP_HIDE)
        w->hide();
    if (fl & SWP_ACTIVATE)
        w->activateWindow();
    if (frame) {
        frame->setApplyingGeometry(false);
        // A state change lets Qt choose the geometry, so it is read back into the record. During a
        // paint the geometry is applied later and left alone here.
        if ((fl & (SWP_MINIMIZE | SWP_MAXIMIZE | SWP_RESTORE)) && !frame->isPainting())
            storeFrameGeometry(hwnd, *info);
    }
    notifyPosChanged(hwnd, currentSwp(hwnd, *info), before, fl);
    return TRUE;
}

} // namespace

// Re-sends the recorded size with SWP_SIZE, so it is bounded again against the now-known frame; if
// it is cut, the rule becomes WholeFrame.
void placeAgainWithToldFrame(HWND hwnd, LONG x, LONG y, PlaceRule rule)
{
    const WindowInfo* info = findWindow(hwnd);
    if (!info)
        return;
    setWindowPos(hwnd, PosArgs{HWND_TOP, x, y, info->cx, info->cy, SWP_MOVE | SWP_SIZE, rule});
}

namespace {

// Runs on the window thread; mp1 carries the PosArgs built by WinSetWindowPos.
MRESULT setWindowPosThere(HWND hwnd, ULONG, MPARAM mp1, MPARAM)
{
    return MRFROMLONG(setWindowPos(hwnd, *static_cast<const PosArgs*>(mp1)));
}

} // namespace
} // namespace pm

using namespace pm;

// Callable only on the window thread; other threads get FALSE. The result is the layer's record,
// not a fresh Qt query.
BOOL WinQueryWindowPos(HWND hwnd, SWP* pswp)
{
    if (!pswp || !onWindowThread())
        return FALSE;
    WindowInfo* info = findWindow(hwnd);
    if (!info)
        return FALSE;
    *pswp = currentSwp(hwnd, *info);
    return TRUE;
}

// A call from another thread is carried out on the window thread, and its BOOL result comes back
// through the MRESULT.
BOOL WinSetWindowPos(HWND hwnd, HWND hwndInsertBehind, LONG x, LONG y, LONG cx, LONG cy, ULONG fl)
{
    PosArgs args{hwndInsertBehind, x, y, cx, cy, fl};
    if (onWindowThread())
        return setWindowPos(hwnd, args);
    return LONGFROMMR(runOnWindowThread(hwnd, 0, MPFROMP(&args), MPVOID(), setWindowPosThere));
}

// The origin is always 0,0 and the extent is the recorded size, for children and frames alike.
BOOL WinQueryWindowRect(HWND hwnd, RECTL* prcl)
{
    if (!prcl || !onWindowThread())
        return FALSE;
    WindowInfo* info = findWindow(hwnd);
    if (!info)
        return FALSE;
    *prcl = {0, 0, info->cx, info->cy};
    return TRUE;
}

// Only screen width and height are answered, both from desktopRect; any other value, or a call off
// the window thread, gives 0.
LONG WinQuerySysValue(HWND, LONG iSysValue)
{
    if (!onWindowThread())
        return 0;
    switch (iSysValue) {
    case SV_CXSCREEN:
        return desktopRect().width();
    case SV_CYSCREEN:
        return desktopRect().height();
    default:
        return 0;
    }
}

BOOL WinEnableWindowUpdate(HWND hwnd, BOOL fEnable)
{
    // Off the window thread no widget is looked up, so the call fails with FALSE.
    QWidget* w = onWindowThread() ? widgetFromHwnd(hwnd) : nullptr;
    if (!w)
        return FALSE;
    w->setUpdatesEnabled(fEnable != FALSE);
    return TRUE;
}

BOOL WinShowWindow(HWND hwnd, BOOL fShow)
{
    QWidget* w = onWindowThread() ? widgetFromHwnd(hwnd) : nullptr;
    if (!w)
        return FALSE;
    // Any nonzero fShow counts as show.
    w->setVisible(fShow != FALSE);
    return TRUE;
}
