// The send core: the queue pool, posting, and sends with their replies.
#include "platform/pm/msg_queue.h"

#include "platform/pm/app_init.h"
#include "platform/pm/handles.h"
#include "platform/test_hooks.h"

#include <sched.h>
#include <sys/eventfd.h>

#include <atomic>
#include <chrono>
#include <vector>

namespace pm {
namespace {

using Clock = std::chrono::steady_clock;

// How long the owner of a queue waits for the next request after serving
// one, and how long it serves in a row at most: a worker's stream of sends
// is carried out back to back, while the window still repaints and answers
// the user every frame.
constexpr auto kLinger = std::chrono::microseconds(150);
constexpr auto kMaxServeTime = std::chrono::milliseconds(12);
// How long a waiting owner spins before it sleeps, when it spins at all.
constexpr auto kSpin = std::chrono::microseconds(30);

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

// The live queue with this handle, or nullptr. A handle is never given out
// twice, so a queue that went back to the pool is not found by its old one.
ThreadQueue* findQueue(HMQ hmq)
{
    Pool& p = pool();
    std::lock_guard lock(p.mutex);
    for (ThreadQueue* q : p.all) {
        std::lock_guard qlock(q->mutex);
        if (q->alive && q->handle == hmq)
            return q;
    }
    return nullptr;
}

thread_local ThreadQueue* t_queue = nullptr;
std::atomic<ThreadQueue*> g_windowQueue{nullptr};
std::atomic<HMQ> g_windowHandle{NULLHANDLE};

// Gives the queue back when a thread ends without WinDestroyMsgQueue.
struct ThreadEndGuard {
    ~ThreadEndGuard()
    {
        if (t_queue)
            destroyQueue(t_queue->handle);
    }
};
thread_local ThreadEndGuard t_endGuard;

enum class Owner { Awake, Asleep, InEventLoop };

// Called with q->mutex held, after something was put into q: wakes the owner
// from its condition variable, or tells the caller to write the event
// counter once the mutex is released.
Owner noteArrival(ThreadQueue* q)
{
    if (q->ownerWaiting) {
        q->cv.notify_one();
        return Owner::Asleep;
    }
    if (q->wakeFd >= 0 && !q->wakePending) {
        q->wakePending = true;
        return Owner::InEventLoop;
    }
    return Owner::Awake;
}

// After q->mutex is released: tells an owner that spins that something came.
// Counting after the release keeps the spinning owner from running into the
// mutex while it is still held, which would put it to sleep in the kernel.
void countArrival(ThreadQueue* q)
{
    q->arrivals.fetch_add(1, std::memory_order_release);
}

void wakeEventLoop(int fd)
{
    (void)eventfd_write(fd, 1);
}

// Owner of q, lock holding q->mutex: sleeps on q->cv until pred() holds, or
// until the deadline; returns pred().
template <typename Pred>
bool ownerWait(ThreadQueue* q, std::unique_lock<std::mutex>& lock, Pred pred,
               Clock::time_point deadline = Clock::time_point::max())
{
    while (!pred()) {
        q->ownerWaiting = true;
        if (deadline == Clock::time_point::max()) {
            q->cv.wait(lock);
        } else if (q->cv.wait_until(lock, deadline) == std::cv_status::timeout) {
            q->ownerWaiting = false;
            return pred();
        }
        q->ownerWaiting = false;
    }
    return true;
}

inline void cpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// The core the calling thread runs on now, noted in its queue.
int noteCore(ThreadQueue* q)
{
    const int core = sched_getcpu();
    q->core.store(core, std::memory_order_relaxed);
    return core;
}

// Watches pred() for at most kSpin, without a mutex, while the other side
// runs on another core. On the same core spinning would only keep it from
// running, and the kernel likes to wake a thread on its waker's core.
template <typename Pred> bool spinBriefly(ThreadQueue* self, const ThreadQueue* other, Pred pred)
{
    if (noteCore(self) == other->core.load(std::memory_order_relaxed))
        return pred();
    const auto until = Clock::now() + kSpin;
    for (unsigned i = 1;; ++i) {
        if (pred())
            return true;
        cpuRelax();
        if (i % 32 == 0 && Clock::now() >= until)
            return false;
    }
}

// Stores the result, then publishes the reply; r is not touched afterwards,
// as the sender may return and end r's life at once. Waking a sleeping
// sender goes through its queue, which is never freed.
void reply(SendRequest* r, MRESULT result)
{
    ThreadQueue* sender = r->replyTo;
    r->result = result;
    r->replied.store(true, std::memory_order_release);
    bool notify;
    {
        // A sender on its way to sleep checks replied under this mutex
        // before it sleeps, so it either sees the reply or is woken here.
        std::lock_guard lock(sender->mutex);
        notify = sender->ownerWaiting;
    }
    if (notify)
        sender->cv.notify_one();
}

void serve(SendRequest* r)
{
    reply(r, r->exec(r->hwnd, r->msg, r->mp1, r->mp2));
}

// Lock holding q->mutex.
SendRequest* popIncoming(ThreadQueue* q)
{
    if (q->incoming.empty())
        return nullptr;
    SendRequest* r = q->incoming.front();
    q->incoming.pop_front();
    return r;
}

// Puts req into q's inbox, provided q is still the queue with this handle,
// and waits for its reply while serving the caller's own inbox.
MRESULT sendAndWait(ThreadQueue* q, HMQ handle, SendRequest& req)
{
    ThreadQueue* self = req.replyTo;
    Owner owner;
    int fd;
    {
        std::lock_guard lock(q->mutex);
        // The queue may have been destroyed, or reused by another thread,
        // since it was looked up.
        if (!q->alive || q->handle != handle)
            return nullptr;
        q->incoming.push_back(&req);
        owner = noteArrival(q);
        fd = q->wakeFd;
    }
    countArrival(q);
    if (owner == Owner::InEventLoop)
        wakeEventLoop(fd);

    const auto replied = [&req] { return req.replied.load(std::memory_order_acquire); };
    for (;;) {
        // Sends addressed to this thread are served while it waits, so two
        // threads that send to each other never deadlock.
        const unsigned seen = self->arrivals.load(std::memory_order_acquire);
        if (spinBriefly(
                self, q,
                [&] { return replied() || self->arrivals.load(std::memory_order_acquire) != seen; }) &&
            replied())
            return req.result;
        std::unique_lock lock(self->mutex);
        if (SendRequest* other = popIncoming(self)) {
            lock.unlock();
            serve(other);
            continue;
        }
        ownerWait(self, lock, [&] { return replied() || !self->incoming.empty(); });
        if (replied())
            return req.result;
    }
}

} // namespace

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
    {
        std::lock_guard lock(q->mutex);
        q->alive = true;
        q->handle = handle;
        q->wakeFd = -1;
        q->wakePending = false;
    }
    (void)&t_endGuard; // makes sure this thread's guard exists
    t_queue = q;
    return q;
}

bool destroyQueue(HMQ hmq)
{
    ThreadQueue* q = t_queue;
    if (!q || hmq == NULLHANDLE || q->handle != hmq)
        return false;
    std::deque<SendRequest*> waiting;
    {
        std::lock_guard lock(q->mutex);
        q->alive = false;
        q->wakeFd = -1;
        waiting.swap(q->incoming);
        q->posted.clear();
    }
    ThreadQueue* expected = q;
    if (g_windowQueue.compare_exchange_strong(expected, nullptr))
        g_windowHandle.store(NULLHANDLE, std::memory_order_release);
    // Senders that still wait are told at once that nobody will answer.
    for (SendRequest* r : waiting)
        reply(r, nullptr);
    t_queue = nullptr;
    Pool& p = pool();
    std::lock_guard lock(p.mutex);
    p.spare.push_back(q);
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

void setWindowQueue(ThreadQueue* q, int wakeFd)
{
    HMQ handle;
    {
        std::lock_guard lock(q->mutex);
        q->wakeFd = wakeFd;
        handle = q->handle;
    }
    g_windowQueue.store(q, std::memory_order_release);
    g_windowHandle.store(handle, std::memory_order_release);
}

QueuePoolCount queuePoolCount()
{
    Pool& p = pool();
    std::lock_guard lock(p.mutex);
    return {p.all.size(), p.spare.size()};
}

MRESULT sendToQueue(HMQ target, HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2, ExecFn exec)
{
    ThreadQueue* self = currentQueue();
    if (!self || target == NULLHANDLE)
        return nullptr;
    if (self->handle == target)
        return exec(hwnd, msg, mp1, mp2);
    ThreadQueue* q = findQueue(target);
    if (!q)
        return nullptr;
    SendRequest req{hwnd, msg, mp1, mp2, exec, self};
    return sendAndWait(q, target, req);
}

MRESULT callWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    WindowInfo* info = findWindow(hwnd);
    if (!info || !info->proc)
        return nullptr;
    return info->proc(hwnd, msg, mp1, mp2);
}

MRESULT runOnWindowThread(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2, ExecFn exec)
{
    ThreadQueue* self = currentQueue();
    if (!self || !windowAlive(hwnd))
        return nullptr;
    // A window of the calling thread: a plain call, and nothing else first.
    if (onWindowThread())
        return exec(hwnd, msg, mp1, mp2);
    // The window queue's pointer stays valid for good; its handle tells
    // whether it is still the window thread's queue when the request goes in.
    ThreadQueue* target = g_windowQueue.load(std::memory_order_acquire);
    const HMQ handle = g_windowHandle.load(std::memory_order_acquire);
    if (!target || handle == NULLHANDLE)
        return nullptr;
    SendRequest req{hwnd, msg, mp1, mp2, exec, self};
    return sendAndWait(target, handle, req);
}

int serveInbox(ThreadQueue* q, Linger linger)
{
    if (!q)
        return 0;
    const auto deadline = Clock::now() + kMaxServeTime;
    int served = 0;
    const ThreadQueue* lastSender = nullptr;
    for (;;) {
        SendRequest* r;
        {
            std::unique_lock lock(q->mutex);
            r = popIncoming(q);
            if (!r && linger == Linger::Yes && served > 0) {
                // The sender of the last request is usually about to send
                // the next: look for it briefly, then sleep a little longer.
                const unsigned seen = q->arrivals.load(std::memory_order_relaxed);
                lock.unlock();
                spinBriefly(q, lastSender,
                            [&] { return q->arrivals.load(std::memory_order_acquire) != seen; });
                lock.lock();
                // A posted message ends the wait at once: it is usually the
                // sender's word that its stream is over.
                const auto until = std::min(deadline, Clock::now() + kLinger);
                ownerWait(
                    q, lock, [q] { return !q->incoming.empty() || !q->posted.empty(); }, until);
                r = popIncoming(q);
            }
        }
        if (!r)
            return served;
        lastSender = r->replyTo;
        serve(r);
        ++served;
        if (Clock::now() >= deadline)
            return served;
    }
}

bool hasIncoming(ThreadQueue* q)
{
    std::lock_guard lock(q->mutex);
    return !q->incoming.empty();
}

void beginWake(ThreadQueue* q)
{
    std::lock_guard lock(q->mutex);
    q->wakePending = false;
}

bool finishWake(ThreadQueue* q)
{
    bool again;
    int fd;
    {
        std::lock_guard lock(q->mutex);
        again = !q->incoming.empty();
        q->wakePending = again;
        fd = q->wakeFd;
    }
    if (again && fd >= 0)
        wakeEventLoop(fd);
    return again;
}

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
    bool signal;
    int fd;
    {
        std::lock_guard lock(target->mutex);
        if (!target->alive)
            return false;
        if (coalesce == Coalesce::Yes) {
            for (const QMSG& m : target->posted) {
                if (m.hwnd == hwnd && m.msg == msg && m.mp1 == mp1)
                    return true;
            }
        }
        const auto now =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch());
        target->posted.push_back({hwnd, msg, mp1, mp2, static_cast<ULONG>(now.count()), {0, 0}, 0});
        const Owner owner = noteArrival(target);
        signal = owner == Owner::InEventLoop;
        // An owner asleep in a send's wait wakes only for its reply and for
        // requests; the message must still reach its event loop after that.
        if (owner == Owner::Asleep && target->wakeFd >= 0 && !target->wakePending) {
            target->wakePending = true;
            signal = true;
        }
        fd = target->wakeFd;
    }
    countArrival(target);
    if (signal)
        wakeEventLoop(fd);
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

MRESULT WinSendMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    testhooks::beforeSend(hwnd, msg, mp1, mp2);
    return runOnWindowThread(hwnd, msg, mp1, mp2, callWindowProc);
}

MRESULT WinSendDlgItemMsg(HWND hwndDlg, ULONG idItem, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    return WinSendMsg(WinWindowFromID(hwndDlg, idItem), msg, mp1, mp2);
}
