// Posted messages: a list per queue under its mutex. They are few (timer
// ticks, a worker's word that it is done, close requests), so the lock-free
// path of sends is not worth it here.
#include "platform/pm/handles.h"
#include "platform/pm/msg_queue.h"

#include <algorithm>
#include <chrono>

namespace pm {

bool postMessage(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2, Coalesce coalesce)
{
    ThreadQueue* target;
    if (hwnd == NULLHANDLE) {
        target = currentQueue();
    } else {
        if (!windowAlive(hwnd))
            return false;
        target = windowQueue();
    }
    if (!target)
        return false;
    {
        std::lock_guard lock(target->mutex);
        // destroyQueue closes the inbox before it clears this list.
        if (target->inbox.load() == closedInbox())
            return false;
        if (coalesce == Coalesce::Yes) {
            for (const QMSG& m : target->posted) {
                if (m.hwnd == hwnd && m.msg == msg && m.mp1 == mp1)
                    return true;
            }
        }
        const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now().time_since_epoch());
        target->posted.push_back({hwnd, msg, mp1, mp2, static_cast<ULONG>(now.count()), {0, 0}, 0});
    }
    target->posts.fetch_add(1);
    announcePost(target);
    return true;
}

void removePosted(HWND hwnd, ULONG msg, MPARAM mp1)
{
    ThreadQueue* q = windowQueue();
    if (!q)
        return;
    std::lock_guard lock(q->mutex);
    std::erase_if(q->posted, [&](const QMSG& m) { return m.hwnd == hwnd && m.msg == msg && m.mp1 == mp1; });
}

bool takePosted(ThreadQueue* q, QMSG* out, HWND hwndFilter, ULONG first, ULONG last, SkipQuit skipQuit)
{
    std::lock_guard lock(q->mutex);
    for (auto it = q->posted.begin(); it != q->posted.end(); ++it) {
        if (it->msg == WM_QUIT && skipQuit == SkipQuit::Yes)
            continue;
        if (hwndFilter != NULLHANDLE && it->hwnd != hwndFilter)
            continue;
        if ((first != 0 || last != 0) && it->msg != WM_QUIT && (it->msg < first || it->msg > last))
            continue;
        *out = *it;
        q->posted.erase(it);
        return true;
    }
    return false;
}

std::size_t postedCount(ThreadQueue* q)
{
    std::lock_guard lock(q->mutex);
    return q->posted.size();
}

} // namespace pm

using namespace pm;

BOOL WinPostMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    return postMessage(hwnd, msg, mp1, mp2, Coalesce::No) ? TRUE : FALSE;
}
