// The kernel's handle tables. A handle is a 32-bit number that names a slot:
//
//   bits 31-30  kind (event semaphore, mutex semaphore, file), never 0, so no
//               handle is ever NULLHANDLE and a handle of one kind is refused
//               by the calls of another;
//   bits 29-12  the slot's generation when the handle was issued;
//   bits 11-0   the slot's index.
//
// A slot is reused after its object is closed, with a new generation, so a
// stale handle is told apart from the live one in the same slot. Slots are
// heap objects that are never deleted: the program closes its semaphores at
// shutdown while worker threads still wait on them, and a waiter must be able
// to wake up, see that its object is gone and leave without touching freed
// memory. For the same reason nothing here has a destructor that runs at exit.
#pragma once

#include "platform/os2def.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <mutex>
#include <vector>

namespace kernel {

enum class HandleKind : ULONG { Event = 1, Mutex = 2, File = 3 };

inline constexpr ULONG kIndexBits = 12;
inline constexpr ULONG kGenerationBits = 18;
inline constexpr std::size_t kSlotCapacity = std::size_t{1} << kIndexBits;
inline constexpr ULONG kIndexMask = (1u << kIndexBits) - 1;
inline constexpr ULONG kGenerationMask = (1u << kGenerationBits) - 1;

constexpr LHANDLE makeHandle(HandleKind kind, ULONG index, ULONG generation)
{
    return (static_cast<ULONG>(kind) << 30) | ((generation & kGenerationMask) << kIndexBits) |
           (index & kIndexMask);
}
constexpr HandleKind kindOf(LHANDLE h)
{
    return static_cast<HandleKind>(h >> 30);
}
constexpr ULONG indexOf(LHANDLE h)
{
    return h & kIndexMask;
}
constexpr ULONG generationOf(LHANDLE h)
{
    return (h >> kIndexBits) & kGenerationMask;
}

// What every slot carries. All fields are guarded by mutex.
struct SlotBase {
    std::mutex mutex;
    ULONG generation = 0;
    bool open = false;
    // Threads blocked in a wait on this slot, whatever generation they came
    // for; kept across reuse so that a late waiter's decrement stays balanced.
    ULONG waiters = 0;

    bool isLive(ULONG handleGeneration) const { return open && generation == handleGeneration; }
};

template <typename Slot, HandleKind Kind> class HandleTable {
public:
    // A fresh slot, open and reset by the caller's init, or nullptr when the
    // table is full. init runs with the slot's mutex held.
    template <typename Init> LHANDLE allocate(Init init)
    {
        Slot* slot = nullptr;
        ULONG index = 0;
        {
            std::lock_guard lock(m_mutex);
            if (!m_free.empty()) {
                index = m_free.back();
                m_free.pop_back();
                slot = m_slots[index].load(std::memory_order_relaxed);
            } else if (m_count < kSlotCapacity) {
                index = static_cast<ULONG>(m_count);
                slot = new Slot;
                m_slots[index].store(slot, std::memory_order_release);
                ++m_count;
            } else {
                return NULLHANDLE;
            }
        }
        std::lock_guard slotLock(slot->mutex);
        slot->generation = (slot->generation + 1) & kGenerationMask;
        slot->open = true;
        init(*slot);
        return makeHandle(Kind, index, slot->generation);
    }

    // The slot a handle names, or nullptr when the handle cannot be one of
    // ours. The caller locks the slot and checks isLive(generationOf(h)).
    Slot* lookup(LHANDLE h) const
    {
        if (h == NULLHANDLE || kindOf(h) != Kind)
            return nullptr;
        return m_slots[indexOf(h)].load(std::memory_order_acquire);
    }

    // Locks the slot a handle names and hands it out through slotOut; the
    // lock is empty (and slotOut untouched) when the handle does not name a
    // live slot.
    std::unique_lock<std::mutex> lockLive(LHANDLE h, Slot** slotOut) const
    {
        Slot* slot = lookup(h);
        if (slot == nullptr)
            return {};
        std::unique_lock lock(slot->mutex);
        if (!slot->isLive(generationOf(h)))
            return {};
        *slotOut = slot;
        return lock;
    }

    // Gives a closed slot back for reuse. The caller has already marked it
    // closed under its own mutex.
    void recycle(LHANDLE h)
    {
        std::lock_guard lock(m_mutex);
        m_free.push_back(indexOf(h));
    }

private:
    std::mutex m_mutex;
    std::array<std::atomic<Slot*>, kSlotCapacity> m_slots{};
    std::size_t m_count = 0;
    std::vector<ULONG> m_free;
};

// Threads now blocked on the semaphore h (0 for an unknown handle). Lets a test
// know that a waiter has really gone to sleep before it acts.
ULONG semaphoreWaiterCount(LHANDLE h);

} // namespace kernel
