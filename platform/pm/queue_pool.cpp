// The queues' pool: a thread's queue comes from it and goes back to it, so
// that any number of threads that come and go share a few queues. Queues
// are never freed: another thread may still hold a pointer to one.
#include "platform/pm/msg_queue.h"

#include <mutex>
#include <vector>

namespace pm {
namespace {

struct Pool {
    std::mutex mutex;
    std::vector<ThreadQueue*> all;
    std::vector<ThreadQueue*> spare;
    HMQ nextHandle = 0x00020000;
};

Pool& pool()
{
    static Pool* p = new Pool; // queues outlive every thread, so does the pool
    return *p;
}

thread_local ThreadQueue* t_queue = nullptr;

void returnToPool(ThreadQueue* q)
{
    Pool& p = pool();
    std::lock_guard lock(p.mutex);
    p.spare.push_back(q);
}

// A queue given up by something its own thread serves (WinDestroyMsgQueue
// inside a request or a modal box) stays out of the pool until the waits and
// serves that run on it have returned: they still look at it, and another
// thread must not own it meanwhile.
thread_local int t_inUse = 0;
thread_local std::vector<ThreadQueue*> t_released;

std::atomic<ThreadQueue*> g_windowQueue{nullptr};
std::atomic<HMQ> g_windowHandle{NULLHANDLE};

// Gives the queue back when a thread ends without WinDestroyMsgQueue.
struct ThreadEndGuard {
    ~ThreadEndGuard()
    {
        if (t_queue)
            destroyQueue(t_queue->handle.load(std::memory_order_relaxed));
    }
};
thread_local ThreadEndGuard t_endGuard;

} // namespace

// A handle is never given out twice, and a queue in the pool has none.
ThreadQueue* findQueue(HMQ hmq)
{
    Pool& p = pool();
    std::lock_guard lock(p.mutex);
    for (ThreadQueue* q : p.all) {
        if (q->handle.load(std::memory_order_acquire) == hmq)
            return q;
    }
    return nullptr;
}

QueueInUse::QueueInUse()
{
    ++t_inUse;
}

QueueInUse::~QueueInUse()
{
    if (--t_inUse > 0)
        return;
    for (ThreadQueue* q : t_released)
        returnToPool(q);
    t_released.clear();
}

ThreadQueue* createQueue()
{
    if (t_queue)
        return nullptr;
    ThreadQueue* q = nullptr;
    HMQ handle;
    {
        Pool& p = pool();
        std::lock_guard lock(p.mutex);
        if (!p.spare.empty()) {
            q = p.spare.back();
            p.spare.pop_back();
        } else {
            q = new ThreadQueue;
            p.all.push_back(q);
        }
        handle = p.nextHandle++;
    }
    q->state.store(OwnerState::Away);
    q->wakePending.store(false);
    q->wakeFd.store(-1);
    q->handle.store(handle, std::memory_order_release);
    q->inbox.store(nullptr); // open for sends from here on
    (void)&t_endGuard;       // makes sure this thread's guard exists
    t_queue = q;
    return q;
}

bool destroyQueue(HMQ hmq)
{
    ThreadQueue* q = t_queue;
    if (!q || hmq == NULLHANDLE || q->handle.load(std::memory_order_relaxed) != hmq)
        return false;
    q->handle.store(NULLHANDLE);
    ThreadQueue* expected = q;
    if (g_windowQueue.compare_exchange_strong(expected, nullptr))
        g_windowHandle.store(NULLHANDLE, std::memory_order_release);
    closeQueue(q);
    t_queue = nullptr;
    if (t_inUse > 0)
        t_released.push_back(q);
    else
        returnToPool(q);
    return true;
}

ThreadQueue* currentQueue()
{
    return t_queue;
}

ThreadQueue* windowQueue()
{
    return g_windowQueue.load(std::memory_order_acquire);
}

HMQ windowQueueHandle()
{
    return g_windowHandle.load(std::memory_order_acquire);
}

void setWindowQueue(ThreadQueue* q, int wakeFd)
{
    q->wakeFd.store(wakeFd, std::memory_order_release);
    g_windowQueue.store(q, std::memory_order_release);
    g_windowHandle.store(q->handle.load(std::memory_order_relaxed), std::memory_order_release);
}

QueuePoolCount queuePoolCount()
{
    Pool& p = pool();
    std::lock_guard lock(p.mutex);
    return {p.all.size(), p.spare.size()};
}

} // namespace pm
