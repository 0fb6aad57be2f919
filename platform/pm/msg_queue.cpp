// The send core: the inbox, the request line, and sends with their replies
// (the queues' pool is in queue_pool.cpp, posted messages in msg_post.cpp).
// The path of one send reads top to bottom: runOnWindowThread, sendAndWait
// (putIntoLine or push, announce, wait), and on the other side serveInbox
// (takeNext, serve, reply).
#include "platform/pm/msg_queue.h"

#include "platform/pm/app_init.h"
#include "platform/pm/handles.h"
#include "platform/test_hooks.h"

#include <sched.h>
#include <sys/eventfd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

namespace pm {

SendRequest* closedInbox()
{
    static SendRequest closed{};
    return &closed;
}

namespace {

using Clock = std::chrono::steady_clock;
constexpr Clock::time_point kForever = Clock::time_point::max();

// How long the owner of a queue waits for the next request after serving
// one, and how long it serves in a row at most: a worker's stream of sends
// is carried out back to back, while the window still repaints and answers
// the user every frame.
constexpr auto kLinger = std::chrono::microseconds(150);
constexpr auto kMaxServeTime = std::chrono::milliseconds(12);
// How long a waiting thread spins before it sleeps, when it spins at all;
// and how long a sender spins that had to wake its target.
constexpr auto kSpin = std::chrono::microseconds(30);
constexpr auto kSpinWaking = std::chrono::microseconds(200);
// How often a sender may move itself off its target's core.
constexpr auto kMoveInterval = std::chrono::milliseconds(5);
// How long a sender waits for its reply before it writes the owner's event
// counter once more, whatever the owner's state: an owner that watched its
// inbox when the request came may since have gone into a nested event loop
// (a modal box opened by what it serves), which only the counter reaches.
constexpr auto kRingAfter = std::chrono::milliseconds(2);

// ---- Reaching an owner ------------------------------------------------------
//
// The state, the inbox, the posts and the reply flags are all read and
// written sequentially consistent: an owner that stores Sleeping and then
// looks once more, and an arrival that is put in and then reads the state,
// cannot both miss each other.

// Writes the event counter, once until the loop has read it.
void ring(ThreadQueue* q)
{
    const int fd = q->wakeFd.load(std::memory_order_acquire);
    if (fd < 0 || q->wakePending.load() || q->wakePending.exchange(true))
        return;
    (void)eventfd_write(fd, 1);
}

// Turns a sleeping owner into a watching one and wakes it. Taking the mutex
// makes sure the owner either sees the new state before it waits or waits.
void wakeSleeper(ThreadQueue* q)
{
    OwnerState expected = OwnerState::Sleeping;
    if (!q->state.compare_exchange_strong(expected, OwnerState::Watching))
        return;
    {
        std::lock_guard lock(q->mutex);
    }
    q->cv.notify_one();
}

enum class Arrival { Request, Post };

// After something was put into q: makes sure its owner will look. A posted
// message always writes the counter, as only the event loop hands it out.
// Returns whether the owner had to be woken.
bool announce(ThreadQueue* q, Arrival what)
{
    const OwnerState state = q->state.load();
    if (state == OwnerState::Sleeping)
        wakeSleeper(q);
    if (state == OwnerState::Away || what == Arrival::Post)
        ring(q);
    return state != OwnerState::Watching;
}

// ---- Waiting ----------------------------------------------------------------

inline void cpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// The core the calling thread runs on now, noted in its queue; written only
// when it changed, as the partner reads it at every wait.
int noteCore(ThreadQueue* q)
{
    const int core = sched_getcpu();
    if (q->core.load(std::memory_order_relaxed) != core)
        q->core.store(core, std::memory_order_relaxed);
    return core;
}

// Watches ready() for at most kSpin while the partner runs on another core.
// On the same core spinning would only keep the partner from running, and
// the kernel likes to wake a thread on its waker's core.
template <typename Ready>
bool spinBriefly(ThreadQueue* self, const ThreadQueue* partner, Ready ready, Clock::duration spin = kSpin)
{
    if (!partner || noteCore(self) == partner->core.load(std::memory_order_relaxed))
        return ready();
    const auto until = Clock::now() + spin;
    for (unsigned i = 1;; ++i) {
        if (ready())
            return true;
        cpuRelax();
        if (i % 32 == 0 && Clock::now() >= until)
            return false;
    }
}

// Moves a sender that runs on the core where its target last waited to
// another core, at most every kMoveInterval. Two threads that wake each
// other in turn stay on one core while the other idles (the kernel wakes a
// thread next to its waker), and there every hand-off is a sleep and a
// wake-up, about ten times a hand-off between two cores. The window thread
// never moves.
void leaveSharedCore(const ThreadQueue* target)
{
    thread_local Clock::time_point lastMove;
    const int core = sched_getcpu();
    if (core < 0 || core != target->core.load(std::memory_order_relaxed) || onWindowThread())
        return;
    const auto now = Clock::now();
    if (now - lastMove < kMoveInterval)
        return;
    lastMove = now;
    moveOffCore(core);
}

// Owner of self, in state Watching: waits until ready() holds or the
// deadline passes, and returns ready(). Whatever ready() watches must wake
// a Sleeping owner when it changes (announce, reply).
template <typename Ready>
bool waitFor(ThreadQueue* self, const ThreadQueue* partner, Ready ready, Clock::time_point deadline,
             Clock::duration spin = kSpin)
{
    if (spinBriefly(self, partner, ready, spin))
        return true;
    const OwnerState awake = self->state.load(std::memory_order_relaxed);
    self->state.store(OwnerState::Sleeping);
    if (!ready()) {
        std::unique_lock lock(self->mutex);
        while (self->state.load() == OwnerState::Sleeping) {
            if (deadline == kForever)
                self->cv.wait(lock);
            else if (self->cv.wait_until(lock, deadline) == std::cv_status::timeout)
                break;
        }
    }
    self->state.store(awake);
    return ready();
}

// ---- The inbox --------------------------------------------------------------

// Pushes r onto q's inbox; false when q is closed.
bool push(ThreadQueue* q, SendRequest* r)
{
    SendRequest* head = q->inbox.load(std::memory_order_relaxed);
    do {
        if (head == closedInbox())
            return false;
        r->next = head;
    } while (!q->inbox.compare_exchange_weak(head, r));
    return true;
}

// Whether senders pushed something onto the inbox; a closed one has nothing.
bool hasInboxRequests(const ThreadQueue* q)
{
    SendRequest* head = q->inbox.load();
    return head != nullptr && head != closedInbox();
}

// Owner: whether the request line holds a request it has not taken up.
bool lineAsked(const ThreadQueue* q)
{
    return !q->lineInService && q->line.stage.load() == Stage::Asked;
}

// Owner: whether senders put something in.
bool hasArrivals(const ThreadQueue* q)
{
    return hasInboxRequests(q) || lineAsked(q);
}

// Owner: moves what senders pushed behind what it took before, oldest first.
void collect(ThreadQueue* q)
{
    if (!hasInboxRequests(q))
        return;
    SendRequest* r = q->inbox.exchange(nullptr);
    SendRequest* newest = r;
    SendRequest* oldestFirst = nullptr;
    while (r) {
        SendRequest* next = r->next;
        // A lone request keeps its link untouched, so the server does not
        // write into the line its sender watches before the reply.
        if (r->next != oldestFirst)
            r->next = oldestFirst;
        oldestFirst = r;
        r = next;
    }
    if (q->takenLast)
        q->takenLast->next = oldestFirst;
    else
        q->takenFirst = oldestFirst;
    q->takenLast = newest;
}

// Owner: the oldest waiting request, taken out, or nullptr. The inbox is
// served in the order it was pushed; the line goes before the first of
// those whose ticket was drawn after its own. The inbox is collected after
// a look that found the line in: what the line's sender knew of when it
// sent was pushed before, and is among what is collected.
SendRequest* takeNext(ThreadQueue* q)
{
    bool lineReady = lineAsked(q);
    collect(q);
    if (!lineReady && lineAsked(q)) {
        lineReady = true;
        collect(q);
    }
    SendRequest* r = q->takenFirst;
    if (lineReady && (!r || q->line.ticket < r->ticket))
        return &q->line;
    if (r) {
        q->takenFirst = r->next;
        if (!q->takenFirst)
            q->takenLast = nullptr;
    }
    return r;
}

// Owner: whether a request waits.
bool hasWaiting(ThreadQueue* q)
{
    return q->takenFirst || hasArrivals(q);
}

// Owner: an owner that is away with requests still waiting has its loop
// come back for them.
void ringIfAwayWithRequests(ThreadQueue* q)
{
    if (q->state.load(std::memory_order_relaxed) == OwnerState::Away && hasWaiting(q))
        ring(q);
}

// Owner: sets the state it leaves a wait in.
void leave(ThreadQueue* q, OwnerState state)
{
    q->state.store(state);
    ringIfAwayWithRequests(q);
}

// ---- Sends and replies ------------------------------------------------------

// Stores the result, then publishes the reply; r is not touched afterwards,
// as the sender may return and end r's life at once. Waking a sleeping
// sender goes through its queue, which is never freed.
void reply(SendRequest* r, MRESULT result)
{
    ThreadQueue* sender = r->replyTo;
    r->result = result;
    r->stage.store(Stage::Replied);
    if (sender->state.load() == OwnerState::Sleeping)
        wakeSleeper(sender);
}

// A request meant for an earlier owner of this queue finds its target gone.
void serve(ThreadQueue* q, SendRequest* r)
{
    if (r->target != q->handle.load(std::memory_order_relaxed)) {
        reply(r, nullptr);
        return;
    }
    if (r != &q->line) {
        reply(r, r->exec(r->hwnd, r->msg, r->mp1, r->mp2));
        return;
    }
    // What it runs may serve this queue again (a modal box), or give the
    // queue up; neither may answer the line meanwhile.
    q->lineInService = true;
    const MRESULT result = r->exec(r->hwnd, r->msg, r->mp1, r->mp2);
    q->lineInService = false;
    reply(r, result);
}

// How many sends of the calling thread wait for their reply: only the
// outermost may take a request line (see takeNext).
thread_local int t_waitingSends = 0;

// Writes req into q's request line when it is free and the caller is not
// inside a send; nullptr when it is not to be had, closedInbox() when q is
// closed. Once Asked, the request is the owner's to answer: a sender that
// took it back could not tell whether the owner had taken it up already.
SendRequest* putIntoLine(ThreadQueue* q, const SendRequest& req)
{
    Stage expected = Stage::Free;
    if (t_waitingSends > 0 || !q->line.stage.compare_exchange_strong(expected, Stage::Claimed))
        return nullptr;
    SendRequest& line = q->line;
    // Pairs with closeQueue, which waits out a Claimed line: either this sees
    // the queue closed, or closeQueue sees the request and answers it.
    if (q->inbox.load() == closedInbox()) {
        line.stage.store(Stage::Free, std::memory_order_release);
        return closedInbox();
    }
    line.hwnd = req.hwnd;
    line.msg = req.msg;
    line.target = req.target;
    line.mp1 = req.mp1;
    line.mp2 = req.mp2;
    line.exec = req.exec;
    line.replyTo = req.replyTo;
    line.ticket = req.ticket;
    line.stage.store(Stage::Asked);
    return &line;
}

// Puts req into q (its request line, else its inbox) and waits for the reply
// while serving the caller's own inbox, so two threads that send to each
// other never deadlock.
MRESULT sendAndWait(ThreadQueue* q, SendRequest& req)
{
    // Drawn when the send begins, so a send made after another could be
    // known draws a later ticket. Only senders touch the counter: a stream
    // from one sender keeps it in that sender's cache.
    req.ticket = q->tickets.fetch_add(1);
    SendRequest* r = putIntoLine(q, req);
    if (r == closedInbox())
        return nullptr;
    if (!r) {
        if (!push(q, &req))
            return nullptr;
        r = &req;
    }
    // An owner that has to be woken first (from its event loop, say) takes
    // longer to answer than a spin lasts; as the sender would then sleep and
    // have to be woken in turn, it watches for as long as a wake-up takes.
    Clock::duration spin = announce(q, Arrival::Request) ? kSpinWaking : kSpin;

    ThreadQueue* self = req.replyTo;
    const QueueInUse inUse;
    ++t_waitingSends;
    // Sequentially consistent, as it pairs with the store of Sleeping in
    // waitFor against reply().
    const auto replied = [r] { return r->stage.load() == Stage::Replied; };
    const auto repliedOrAsked = [&] { return replied() || hasWaiting(self); };
    auto deadline = Clock::now() + kRingAfter;
    while (!replied()) {
        if (SendRequest* next = takeNext(self)) {
            serve(self, next);
            continue;
        }
        leaveSharedCore(q);
        const bool answered = waitFor(self, q, repliedOrAsked, deadline, spin);
        spin = kSpin;
        if (!answered && Clock::now() >= deadline) {
            ring(q);
            deadline = kForever;
        }
    }
    --t_waitingSends;
    const MRESULT result = r->result;
    if (r == &q->line)
        r->stage.store(Stage::Free, std::memory_order_release);
    // What came after the last look and was meant for the event loop.
    ringIfAwayWithRequests(self);
    return result;
}

} // namespace

void announcePost(ThreadQueue* q)
{
    announce(q, Arrival::Post);
}

// ---- Cores ------------------------------------------------------------------

int moveOffCore(int core)
{
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0 || CPU_COUNT(&allowed) < 2 ||
        !CPU_ISSET(core, &allowed))
        return -1;
    cpu_set_t others = allowed;
    CPU_CLR(core, &others);
    // The first call moves the thread before it returns; the second gives
    // the scheduler every core again.
    if (sched_setaffinity(0, sizeof others, &others) != 0)
        return -1;
    const int landed = sched_getcpu();
    (void)sched_setaffinity(0, sizeof allowed, &allowed);
    return landed;
}

void closeQueue(ThreadQueue* q)
{
    q->wakeFd.store(-1);
    SendRequest* pushed = q->inbox.exchange(closedInbox());
    {
        std::lock_guard lock(q->mutex);
        q->posted.clear();
    }
    // Senders that still wait are told at once that nobody will answer.
    for (SendRequest* lists[] = {q->takenFirst, pushed}; SendRequest * r : lists) {
        while (r) {
            SendRequest* next = r->next;
            reply(r, nullptr);
            r = next;
        }
    }
    q->takenFirst = q->takenLast = nullptr;
    // A sender that claimed the line before the close either sees the queue
    // closed and lets the line go, or puts its request in: both take a few
    // instructions. A request being carried out is answered when it returns.
    Stage stage;
    while ((stage = q->line.stage.load()) == Stage::Claimed)
        std::this_thread::yield();
    if (stage == Stage::Asked && !q->lineInService)
        reply(&q->line, nullptr);
}

// ---- Sending ----------------------------------------------------------------

MRESULT sendToQueue(HMQ target, HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2, ExecFn exec)
{
    ThreadQueue* self = currentQueue();
    if (!self || target == NULLHANDLE)
        return nullptr;
    if (self->handle.load(std::memory_order_relaxed) == target)
        return exec(hwnd, msg, mp1, mp2);
    ThreadQueue* q = findQueue(target);
    if (!q)
        return nullptr;
    SendRequest req{hwnd, msg, target, Stage::Asked, mp1, mp2, exec, self};
    return sendAndWait(q, req);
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
    // The window queue's pointer stays valid for good; the handle in the
    // request tells whether it is still the window thread's queue when the
    // request is served.
    ThreadQueue* target = windowQueue();
    const HMQ handle = windowQueueHandle();
    if (!target || handle == NULLHANDLE)
        return nullptr;
    SendRequest req{hwnd, msg, handle, Stage::Asked, mp1, mp2, exec, self};
    return sendAndWait(target, req);
}

// ---- Serving ----------------------------------------------------------------

int serveInbox(ThreadQueue* q, Linger linger)
{
    if (!q)
        return 0;
    const QueueInUse inUse;
    const auto deadline = Clock::now() + kMaxServeTime;
    q->state.store(OwnerState::Watching);
    int served = 0;
    const ThreadQueue* lastSender = nullptr;
    for (;;) {
        SendRequest* r = takeNext(q);
        if (!r && linger == Linger::Yes && served > 0) {
            // The sender of the last request is usually about to send the
            // next. A posted message ends the wait at once: it is usually
            // the sender's word that its stream is over.
            const unsigned posts = q->posts.load();
            const auto nextOrPost = [q, posts] { return hasArrivals(q) || q->posts.load() != posts; };
            waitFor(q, lastSender, nextOrPost, std::min(deadline, Clock::now() + kLinger));
            r = takeNext(q);
        }
        if (!r)
            break;
        lastSender = r->replyTo;
        serve(q, r);
        ++served;
        if (Clock::now() >= deadline)
            break;
    }
    // Away also when called inside what an outer serve runs: a modal box's
    // event loop is then reached through the counter at once.
    leave(q, OwnerState::Away);
    return served;
}

std::size_t waitingRequests(ThreadQueue* q)
{
    // Counted where they are: takeNext collects the inbox only after it
    // looked at the line.
    std::size_t n = lineAsked(q) ? 1 : 0;
    for (const SendRequest* r = q->takenFirst; r; r = r->next)
        ++n;
    if (hasInboxRequests(q)) {
        for (const SendRequest* r = q->inbox.load(); r; r = r->next)
            ++n;
    }
    return n;
}

void beginWake(ThreadQueue* q)
{
    q->wakePending.store(false);
}

} // namespace pm

using namespace pm;

MRESULT WinSendMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    testhooks::beforeSend(hwnd, msg, mp1, mp2);
    return runOnWindowThread(hwnd, msg, mp1, mp2, callWindowProc);
}

MRESULT WinSendDlgItemMsg(HWND hwndDlg, ULONG idItem, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    return WinSendMsg(WinWindowFromID(hwndDlg, idItem), msg, mp1, mp2);
}
