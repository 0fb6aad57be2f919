// The slots of the two kinds of semaphore and their tables.
#pragma once

#include "platform/kernel/handle_table.h"

#include <condition_variable>
#include <thread>

namespace kernel {

struct EventSlot : SlotBase {
    std::condition_variable changed;
    ULONG postCount = 0;
    // Advanced by every post and by every reuse of the slot.
    ULONG postEpoch = 0;
};

struct MutexSlot : SlotBase {
    std::condition_variable changed;
    bool owned = false;
    std::thread::id owner;
};

using EventTable = HandleTable<EventSlot, HandleKind::Event>;
using MutexTable = HandleTable<MutexSlot, HandleKind::Mutex>;

EventTable& eventTable();
MutexTable& mutexTable();

} // namespace kernel
