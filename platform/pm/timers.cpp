// Window timers: each (window, id) has one QTimer that posts WM_TIMER.
#include "platform/pm/app_init.h"
#include "platform/pm/msg_queue.h"
#include "platform/pm/window_table.h"

#include <QPointer>
#include <QTimer>

#include <map>
#include <utility>

namespace pm {
namespace {

using TimerKey = std::pair<HWND, ULONG>;

std::map<TimerKey, QPointer<QTimer>>& timers()
{
    static auto* t = new std::map<TimerKey, QPointer<QTimer>>;
    return *t;
}

} // namespace
} // namespace pm

using namespace pm;

ULONG WinStartTimer(HAB, HWND hwnd, ULONG idTimer, ULONG dtTimeout)
{
    QWidget* w = onWindowThread() ? widgetFromHwnd(hwnd) : nullptr;
    if (!w)
        return 0;
    QPointer<QTimer>& slot = timers()[{hwnd, idTimer}];
    if (!slot) {
        // Owned by the window, so that it goes with it.
        slot = new QTimer(w);
        QObject::connect(slot.data(), &QTimer::timeout, [hwnd, idTimer] {
            // Ticks do not pile up: one WM_TIMER per timer waits at most.
            postMessage(hwnd, WM_TIMER, MPFROMLONG(idTimer), MPVOID(), Coalesce::Yes);
        });
    }
    slot->start(static_cast<int>(std::min<ULONG>(dtTimeout, 0x7FFFFFFF)));
    return TRUE;
}

BOOL WinStopTimer(HAB, HWND hwnd, ULONG idTimer)
{
    if (!onWindowThread())
        return FALSE;
    auto it = timers().find({hwnd, idTimer});
    if (it == timers().end() || !it->second || !it->second->isActive())
        return FALSE;
    it->second->stop();
    // A tick that was due before the stop is not delivered after it.
    removePosted(hwnd, WM_TIMER, MPFROMLONG(idTimer));
    return TRUE;
}
