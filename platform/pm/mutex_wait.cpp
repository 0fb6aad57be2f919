// WinRequestMutexSem: the window thread keeps serving sends while it waits.
#include "platform/doscalls.h"
#include "platform/pm/msg_queue.h"

#include <chrono>

namespace {

// Short enough that a worker waiting for an answer hardly notices.
constexpr ULONG kSliceMs = 1;

} // namespace

APIRET WinRequestMutexSem(HMTX hmtx, ULONG ulTimeout)
{
    pm::ThreadQueue* q = pm::currentQueue();
    // Only the window thread receives sends; for any other thread this is
    // the plain request.
    if (!q || q != pm::windowQueue())
        return DosRequestMutexSem(hmtx, ulTimeout);
    pm::serveInbox(q, pm::Linger::No);
    if (ulTimeout == SEM_IMMEDIATE_RETURN)
        return DosRequestMutexSem(hmtx, SEM_IMMEDIATE_RETURN);
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        ULONG slice = kSliceMs;
        if (ulTimeout != SEM_INDEFINITE_WAIT) {
            const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now() - start);
            if (waited.count() >= ulTimeout)
                return DosRequestMutexSem(hmtx, SEM_IMMEDIATE_RETURN);
            slice = std::min<ULONG>(slice, ulTimeout - static_cast<ULONG>(waited.count()));
        }
        const APIRET rc = DosRequestMutexSem(hmtx, slice);
        if (rc != ERROR_TIMEOUT)
            return rc;
        pm::serveInbox(q, pm::Linger::No);
    }
}
