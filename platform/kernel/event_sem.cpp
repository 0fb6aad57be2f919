// Event semaphores: a post count that threads wait on.
//
// Posting releases every thread that is waiting at that moment, even when the
// count is reset again before a released thread gets to run; a waiter
// therefore wakes on a change of the post epoch, not on the count alone.
#include "platform/doscalls.h"
#include "platform/kernel/handle_table.h"
#include "platform/kernel/sem_tables.h"
#include "platform/test_hooks.h"

#include <chrono>
#include <condition_variable>

namespace kernel {

// The original system counts posts in 16 bits.
constexpr ULONG kMaxPostCount = 0xFFFF;

EventTable& eventTable()
{
    static auto* table = new EventTable;
    return *table;
}

} // namespace kernel

using namespace kernel;

namespace {

std::unique_lock<std::mutex> lockLive(HEV hev, EventSlot** slotOut)
{
    return eventTable().lockLive(hev, slotOut);
}

} // namespace

APIRET DosCreateEventSem(PCSZ pszName, HEV* phev, ULONG flAttr, BOOL fState)
{
    if (phev == nullptr)
        return ERROR_INVALID_PARAMETER;
    // Only private, unnamed semaphores exist here: the program shares its
    // semaphores between its own threads and with no other process.
    if (pszName != nullptr || flAttr != 0)
        return ERROR_INVALID_PARAMETER;
    const HEV hev = eventTable().allocate([fState](EventSlot& slot) {
        slot.postCount = fState ? 1 : 0;
        ++slot.postEpoch;
    });
    if (hev == NULLHANDLE)
        return ERROR_TOO_MANY_SEMAPHORES;
    *phev = hev;
    return NO_ERROR;
}

namespace {

APIRET postEventSem(HEV hev)
{
    EventSlot* slot = nullptr;
    auto lock = lockLive(hev, &slot);
    if (!lock)
        return ERROR_INVALID_HANDLE;
    if (slot->postCount >= kMaxPostCount)
        return ERROR_TOO_MANY_POSTS;
    // A post to a posted semaphore still counts; the code only tells the
    // caller that nobody was released by it.
    const bool wasPosted = slot->postCount > 0;
    ++slot->postCount;
    ++slot->postEpoch;
    slot->changed.notify_all();
    return wasPosted ? ERROR_ALREADY_POSTED : NO_ERROR;
}

} // namespace

APIRET DosPostEventSem(HEV hev)
{
    const APIRET rc = postEventSem(hev);
    testhooks::eventPosted(hev);
    return rc;
}

APIRET DosResetEventSem(HEV hev, ULONG* pulPostCt)
{
    testhooks::beforeEventReset(hev);
    if (pulPostCt == nullptr)
        return ERROR_INVALID_PARAMETER;
    EventSlot* slot = nullptr;
    auto lock = lockLive(hev, &slot);
    if (!lock)
        return ERROR_INVALID_HANDLE;
    *pulPostCt = slot->postCount;
    if (slot->postCount == 0)
        return ERROR_ALREADY_RESET;
    slot->postCount = 0;
    return NO_ERROR;
}

APIRET DosQueryEventSem(HEV hev, ULONG* pulPostCt)
{
    if (pulPostCt == nullptr)
        return ERROR_INVALID_PARAMETER;
    EventSlot* slot = nullptr;
    auto lock = lockLive(hev, &slot);
    if (!lock)
        return ERROR_INVALID_HANDLE;
    *pulPostCt = slot->postCount;
    return NO_ERROR;
}

namespace {

APIRET waitEventSem(HEV hev, ULONG ulTimeout)
{
    EventSlot* slot = nullptr;
    auto lock = lockLive(hev, &slot);
    if (!lock)
        return ERROR_INVALID_HANDLE;
    if (slot->postCount > 0)
        return NO_ERROR;
    if (ulTimeout == SEM_IMMEDIATE_RETURN)
        return ERROR_TIMEOUT;

    const ULONG generation = generationOf(hev);
    const ULONG epoch = slot->postEpoch;
    const auto released = [&] { return !slot->isLive(generation) || slot->postEpoch != epoch; };
    ++slot->waiters;
    bool woken = true;
    if (ulTimeout == SEM_INDEFINITE_WAIT)
        slot->changed.wait(lock, released);
    else
        woken = slot->changed.wait_for(lock, std::chrono::milliseconds(ulTimeout), released);
    --slot->waiters;

    // Closed while we slept: the handle is gone, whatever was posted.
    if (!slot->isLive(generation))
        return ERROR_INVALID_HANDLE;
    return woken ? NO_ERROR : ERROR_TIMEOUT;
}

} // namespace

APIRET DosWaitEventSem(HEV hev, ULONG ulTimeout)
{
    testhooks::eventWaitBegins(hev);
    const APIRET rc = waitEventSem(hev, ulTimeout);
    testhooks::eventWaitEnds(hev);
    return rc;
}

APIRET DosCloseEventSem(HEV hev)
{
    {
        EventSlot* slot = nullptr;
        auto lock = lockLive(hev, &slot);
        if (!lock)
            return ERROR_INVALID_HANDLE;
        // Unlike the original system, which refuses to close a semaphore that
        // has waiters, the close goes through and wakes them: the program
        // closes its semaphores at shutdown while a worker still waits, and
        // the waiter leaves with ERROR_INVALID_HANDLE. The slot itself is
        // never freed, so the waiter never touches released memory.
        slot->open = false;
        slot->changed.notify_all();
    }
    eventTable().recycle(hev);
    return NO_ERROR;
}
