// Per-thread message queues, posting, and sends across threads.
#include "platform/pm/msg_queue.h"

#include "platform/pm/app_init.h"
#include "platform/pm/handles.h"
#include "platform/test_hooks.h"

#include <atomic>
#include <chrono>

namespace pm {
namespace {

using Clock = std::chrono::steady_clock;

// How long the window thread looks for the next send after the last one
// before it goes back to its event loop, and how long it may serve sends in
// a row at most: a worker's stream of sends is carried out back to back,
// while the window still repaints and answers the user every frame.
constexpr auto kLinger = std::chrono::microseconds(60);
constexpr auto kMaxServeTime = std::chrono::milliseconds(12);
constexpr auto kSpin = std::chrono::microseconds(20);

struct Queues {
    std::mutex mutex;
    std::vector<ThreadQueue*> all; // keeps every queue reachable for the life of the process
    HMQ nextHandle = 0x00020000;
};

Queues& queues()
{
    static Queues* q = new Queues;
    return *q;
}

thread_local ThreadQueue* t_queue = nullptr; // the thread's live queue
thread_local ThreadQueue* t_spare = nullptr; // its destroyed queue, revived by the next create
std::atomic<ThreadQueue*> g_windowQueue{nullptr};

void completeRequest(SendRequest* r, MRESULT result)
{
    ThreadQueue* sender = r->replyTo;
    r->result = result;
    r->done.store(true, std::memory_order_seq_cst);
    // r may be gone from here on: the sender returns as soon as it sees done.
    // A sender that counted itself a sleeper before done was set may be on
    // its way into the wait; taking its mutex waits until it is there. One
    // that counts itself later sees done before it sleeps.
    if (sender->sleepers.load(std::memory_order_seq_cst) != 0) {
        { std::lock_guard lock(sender->mutex); }
        sender->cv.notify_all();
    }
}

// Tells the queue's thread that something arrived for it; called with its
// mutex held. Returns whether its event loop must be woken through the
// event counter.
bool noteArrival(ThreadQueue* q, bool* notify)
{
    *notify = q->sleepers.load(std::memory_order_relaxed) != 0;
    if (q->wakeFd >= 0 && !q->wakePending) {
        q->wakePending = true;
        return true;
    }
    return false;
}

void deliverArrival(ThreadQueue* q, bool signal, bool notify)
{
    if (notify)
        q->cv.notify_all();
    if (signal)
        signalWake(q);
}

inline void cpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}

// Looks for the condition a little while without sleeping and without the
// queue's mutex: a thread that is woken from a sleep costs more than the
// whole message it waits for, and the other thread needs the mutex to hand
// the answer over.
template <typename Pred> bool spinFor(Pred pred)
{
    const auto until = Clock::now() + kSpin;
    for (unsigned i = 1;; ++i) {
        if (pred())
            return true;
        cpuRelax();
        if (i % 64 == 0) {
            if (Clock::now() >= until)
                return false;
            // On a busy machine the other thread may need this core.
            std::this_thread::yield();
        }
    }
}

SendRequest* popIncoming(ThreadQueue* q)
{
    SendRequest* r = q->incoming.front();
    q->incoming.pop_front();
    q->incomingCount.store(q->incoming.size(), std::memory_order_relaxed);
    return r;
}

SendRequest* takeIncoming(ThreadQueue* q, Linger linger)
{
    if (linger == Linger::Yes)
        spinFor([q] { return q->incomingCount.load(std::memory_order_acquire) != 0; });
    std::unique_lock lock(q->mutex);
    // A posted message ends the wait at once: it is usually the sender's word
    // that its stream is over, and the loop should hand it out now.
    if (q->incoming.empty() && linger == Linger::Yes)
        sleepOn(q, lock, [q] { return !q->incoming.empty() || !q->posted.empty() || !q->alive; },
                kLinger);
    if (q->incoming.empty())
        return nullptr;
    return popIncoming(q);
}

MRESULT sendAcross(ThreadQueue* self, ThreadQueue* target, SendRequest& req)
{
    bool signal = false;
    bool notify = false;
    {
        std::lock_guard lock(target->mutex);
        if (!target->alive)
            return nullptr;
        target->incoming.push_back(&req);
        target->incomingCount.store(target->incoming.size(), std::memory_order_release);
        signal = noteArrival(target, &notify);
    }
    deliverArrival(target, signal, notify);
    spinFor([&] {
        return req.done.load(std::memory_order_acquire) ||
               self->incomingCount.load(std::memory_order_acquire) != 0;
    });
    std::unique_lock lock(self->mutex);
    while (!req.done.load(std::memory_order_acquire)) {
        // Sends addressed to this thread are served while it waits, so two
        // threads that send to each other never deadlock.
        if (!self->incoming.empty()) {
            SendRequest* other = popIncoming(self);
            lock.unlock();
            completeRequest(other, other->exec(other->hwnd, other->msg, other->mp1, other->mp2));
            lock.lock();
            continue;
        }
        sleepOn(self, lock, [&] { return req.done.load(std::memory_order_seq_cst) || !self->incoming.empty(); });
    }
    return req.result;
}

} // namespace

ThreadQueue* currentQueue()
{
    return t_queue;
}

ThreadQueue* windowQueue()
{
    ThreadQueue* q = g_windowQueue.load(std::memory_order_acquire);
    if (!q)
        return nullptr;
    std::lock_guard lock(q->mutex);
    return q->alive ? q : nullptr;
}

void wakeQueue(ThreadQueue* q)
{
    bool signal;
    bool notify;
    {
        std::lock_guard lock(q->mutex);
        signal = noteArrival(q, &notify);
    }
    deliverArrival(q, signal, notify);
}

void serveIncomingSends(ThreadQueue* q, Linger linger)
{
    if (!q)
        return;
    const auto deadline = Clock::now() + kMaxServeTime;
    while (SendRequest* r = takeIncoming(q, linger)) {
        completeRequest(r, r->exec(r->hwnd, r->msg, r->mp1, r->mp2));
        if (Clock::now() >= deadline)
            return;
    }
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
    ThreadQueue* target = windowQueue();
    if (!target)
        return nullptr;
    if (target == self) {
        serveIncomingSends(self, Linger::No);
        return exec(hwnd, msg, mp1, mp2);
    }
    SendRequest req{hwnd, msg, mp1, mp2, exec, self};
    return sendAcross(self, target, req);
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
    }
    wakeQueue(target);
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

} // namespace pm

using namespace pm;

HMQ WinCreateMsgQueue(HAB hab, LONG)
{
    if (hab == NULLHANDLE || hab != anchorBlock() || t_queue)
        return NULLHANDLE;
    ThreadQueue* q = t_spare;
    Queues& all = queues();
    {
        std::lock_guard lock(all.mutex);
        if (!q) {
            q = new ThreadQueue;
            all.all.push_back(q);
        }
        q->handle = all.nextHandle++;
    }
    {
        std::lock_guard lock(q->mutex);
        q->alive = true;
    }
    t_spare = nullptr;
    t_queue = q;
    if (onWindowThread()) {
        if (!q->waker)
            q->waker = createWaker(q);
        g_windowQueue.store(q, std::memory_order_release);
    }
    return q->handle;
}

BOOL WinDestroyMsgQueue(HMQ hmq)
{
    ThreadQueue* q = t_queue;
    if (!q || hmq == NULLHANDLE || q->handle != hmq)
        return FALSE;
    std::deque<SendRequest*> waiting;
    {
        std::lock_guard lock(q->mutex);
        q->alive = false;
        waiting.swap(q->incoming);
        q->incomingCount.store(0, std::memory_order_relaxed);
        q->posted.clear();
    }
    // Senders that still wait are told at once that nobody will answer.
    for (SendRequest* r : waiting)
        completeRequest(r, nullptr);
    t_queue = nullptr;
    t_spare = q;
    return TRUE;
}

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
