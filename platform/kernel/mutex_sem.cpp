// Mutex semaphores: ownership by one thread at a time, with timed requests.
//
// A request by the thread that already owns the semaphore fails at once with
// ERROR_TOO_MANY_SEM_REQUESTS, whatever its timeout. The original system
// counted nested requests instead; here nesting is refused because the logo
// guard relies on a second take by its holder failing, and nothing in the
// program takes a semaphore twice on purpose.
#include "platform/doscalls.h"
#include "platform/kernel/sem_tables.h"

#include <chrono>

namespace kernel {

MutexTable& mutexTable()
{
    static auto* table = new MutexTable;
    return *table;
}

ULONG semaphoreWaiterCount(LHANDLE h)
{
    const auto count = [h](auto* slot) -> ULONG {
        if (slot == nullptr)
            return 0;
        std::lock_guard lock(slot->mutex);
        return slot->isLive(generationOf(h)) ? slot->waiters : 0;
    };
    if (kindOf(h) == HandleKind::Event)
        return count(eventTable().lookup(h));
    return count(mutexTable().lookup(h));
}

} // namespace kernel

using namespace kernel;

namespace {

std::unique_lock<std::mutex> lockLive(HMTX hmtx, MutexSlot** slotOut)
{
    return mutexTable().lockLive(hmtx, slotOut);
}

void takeOwnership(MutexSlot& slot)
{
    slot.owned = true;
    slot.owner = std::this_thread::get_id();
}

} // namespace

APIRET DosCreateMutexSem(PCSZ pszName, HMTX* phmtx, ULONG flAttr, BOOL fState)
{
    if (phmtx == nullptr)
        return ERROR_INVALID_PARAMETER;
    if (pszName != nullptr || flAttr != 0)
        return ERROR_INVALID_PARAMETER;
    const HMTX hmtx = mutexTable().allocate([fState](MutexSlot& slot) {
        slot.owned = false;
        slot.owner = {};
        if (fState)
            takeOwnership(slot);
    });
    if (hmtx == NULLHANDLE)
        return ERROR_TOO_MANY_SEMAPHORES;
    *phmtx = hmtx;
    return NO_ERROR;
}

APIRET DosRequestMutexSem(HMTX hmtx, ULONG ulTimeout)
{
    MutexSlot* slot = nullptr;
    auto lock = lockLive(hmtx, &slot);
    if (!lock)
        return ERROR_INVALID_HANDLE;
    if (slot->owned && slot->owner == std::this_thread::get_id())
        return ERROR_TOO_MANY_SEM_REQUESTS;
    if (!slot->owned) {
        takeOwnership(*slot);
        return NO_ERROR;
    }
    if (ulTimeout == SEM_IMMEDIATE_RETURN)
        return ERROR_TIMEOUT;

    const ULONG generation = generationOf(hmtx);
    const auto available = [&] { return !slot->isLive(generation) || !slot->owned; };
    ++slot->waiters;
    if (ulTimeout == SEM_INDEFINITE_WAIT)
        slot->changed.wait(lock, available);
    else
        slot->changed.wait_for(lock, std::chrono::milliseconds(ulTimeout), available);
    --slot->waiters;

    if (!slot->isLive(generation))
        return ERROR_INVALID_HANDLE;
    if (slot->owned)
        return ERROR_TIMEOUT;
    takeOwnership(*slot);
    return NO_ERROR;
}

APIRET DosReleaseMutexSem(HMTX hmtx)
{
    MutexSlot* slot = nullptr;
    auto lock = lockLive(hmtx, &slot);
    if (!lock)
        return ERROR_INVALID_HANDLE;
    if (!slot->owned || slot->owner != std::this_thread::get_id())
        return ERROR_NOT_OWNER;
    slot->owned = false;
    slot->owner = {};
    slot->changed.notify_all();
    return NO_ERROR;
}

APIRET DosCloseMutexSem(HMTX hmtx)
{
    {
        MutexSlot* slot = nullptr;
        auto lock = lockLive(hmtx, &slot);
        if (!lock)
            return ERROR_INVALID_HANDLE;
        // Closed even while owned or waited for (the original system would
        // refuse): shutdown closes the locks without stopping the workers, and
        // a worker waiting for the lock leaves with ERROR_INVALID_HANDLE.
        slot->open = false;
        slot->changed.notify_all();
    }
    mutexTable().recycle(hmtx);
    return NO_ERROR;
}
