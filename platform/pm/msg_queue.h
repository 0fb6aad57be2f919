// The send core: message queues, their inboxes and the replies to sends.
//
// A thread that calls WinCreateMsgQueue gets a queue from a process-wide
// pool; WinDestroyMsgQueue (or the end of the thread) hands it back, and any
// later thread reuses it. Queues are never freed, so a pointer to one stays
// safe to touch; its handle tells which thread's queue it is now.
//
// A send to a window of the calling thread is a plain call of the window
// procedure. A send to a window of another thread writes one SendRequest
// into the target queue's request line when that is free, else pushes it
// (on the sender's stack) onto the queue's inbox, and waits for that
// request's reply. While it waits, the sender serves the requests sent to
// its own queue, so two threads that send to each other never deadlock; a
// send made meanwhile goes through the inbox. Requests are served in an
// order that keeps every send after those it could know of: the inbox's in
// the order pushed, the line's by the ticket each send draws (takeNext). Whoever serves a request stores the
// result, then sets its stage to Replied; the sender reads the stage, then the result. Nothing but the sender
// touches the request after that. A request that reaches a queue after the thread it was meant for gave the
// queue up is answered with 0, unserved.
//
// The owner of a queue serves its inbox wherever it waits: inside the waits
// of this file, and from the message loop, which gives the window thread's
// queue an event counter (wakeFd) so that an arrival also wakes Qt's event
// loop. This file only writes to that counter; it never calls the loop.
//
// The inbox is a lock-free stack, and each queue says in `state` how its
// owner can be reached. A send in a steady stream goes through the request
// line: the sender claims it and writes the request, the owner reads it and
// writes the reply into it, so one cache line goes to the owner and back.
// On this machine a cache line that moves between the cores costs as much
// as a list insert, and far more when the two cores are far apart.
//
// A waiting thread spins a few microseconds before it sleeps, and only while
// its partner last ran on another core: a thread woken from sleep costs far
// more than a message, and on a shared core spinning only keeps the partner
// from running. A sender that had to wake its target spins about as long as a
// wake-up takes, and one whose reply has not come within 2 ms writes the
// target's event counter once more: that reaches an event loop nested in
// what the target serves (a modal box). A sender that finds itself on its
// target's core moves to another (moveOffCore), as the kernel keeps two
// threads that wake each other in turn on one core. Posted messages
// (msg_post.cpp) stay in a list under the queue's mutex: they are few.
// Everything is built from the standard library's atomics, mutexes and
// condition variables, which ThreadSanitizer sees (the system's Qt is not
// instrumented).
#pragma once

#include "platform/pmwin.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>

namespace pm {

struct ThreadQueue;

using ExecFn = MRESULT (*)(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

// Where a request is on its way: a request in an inbox is born Asked; a
// queue's own request line (ThreadQueue::line) goes round all four.
enum class Stage : unsigned char {
    Free,    // a line nobody uses
    Claimed, // a sender is writing the request into the line
    Asked,   // waits to be served
    Replied, // result stored; the sender reads it
};

// In its first cache line what the server reads and writes its reply into,
// and the sender watches; in the second the ticket, read only to order the
// line against the inbox, and 64 bits wide so that it never wraps.
struct alignas(64) SendRequest {
    HWND hwnd;
    ULONG msg;
    HMQ target;                             // the queue's handle when it was sent
    std::atomic<Stage> stage{Stage::Asked}; // Replied is set after result
    MPARAM mp1;
    MPARAM mp2;
    ExecFn exec;
    ThreadQueue* replyTo;
    SendRequest* next = nullptr; // the inbox's link, set before the push
    MRESULT result = nullptr;
    alignas(64) std::uint64_t ticket = 0; // drawn from the target's tickets
};
static_assert(sizeof(SendRequest) == 128 && offsetof(SendRequest, ticket) == 64);

// What a closed queue's inbox holds: no push gets through.
SendRequest* closedInbox();

// How an arrival reaches the owner of a queue. Only the owner changes it,
// except that whoever wakes a sleeping owner turns Sleeping into Watching.
enum class OwnerState : int {
    Away,     // elsewhere: an arrival writes wakeFd, when the queue has one
    Watching, // serving or about to look at its inbox again
    Sleeping, // blocked on cv: an arrival wakes it
};

struct ThreadQueue {
    // Senders push requests here, newest first; the owner takes them all at
    // once. closedInbox() while no thread owns the queue.
    alignas(64) std::atomic<SendRequest*> inbox{closedInbox()};
    std::atomic<OwnerState> state{OwnerState::Away};
    // Set by whoever writes wakeFd, cleared by the loop once it has read it:
    // the counter is written once however many arrive meanwhile.
    std::atomic<bool> wakePending{false};
    std::atomic<unsigned> posts{0};      // counts posts, for an owner that watches
    std::atomic<int> wakeFd{-1};         // set on the window thread's queue only
    std::atomic<HMQ> handle{NULLHANDLE}; // new for every WinCreateMsgQueue
    // The core the owner last waited on; a hint, on a line of its own since
    // the partner reads it at every wait.
    alignas(64) std::atomic<int> core{-1};

    alignas(64) std::mutex mutex;
    std::condition_variable cv; // only the owner waits on it
    std::deque<QMSG> posted;    // guarded by mutex

    // Owner only: requests taken from the inbox, oldest first.
    SendRequest* takenFirst = nullptr;
    SendRequest* takenLast = nullptr;
    bool lineInService = false; // the owner is carrying out `line`

    // A request line the owner watches beside its inbox. A sender that is
    // not itself inside a send claims it, writes its request into it and
    // waits there for the reply, which the owner writes into the same line.
    // The owner takes nothing out with an atomic exchange, and reads no
    // second line: in a steady stream of sends that is half the traffic
    // between the cores of the inbox's way. Everyone else uses the inbox.
    SendRequest line{NULLHANDLE, 0, NULLHANDLE, Stage::Free, nullptr, nullptr, nullptr, nullptr};

    // Every send to this queue draws the next ticket: they order the line's
    // request against the inbox's. On a line of its own, as only senders use it.
    alignas(64) std::atomic<std::uint64_t> tickets{0};
};

// Takes a queue from the pool for the calling thread; nullptr when it has one.
ThreadQueue* createQueue();
// Answers every waiting sender with 0, drops the posted messages and gives
// the calling thread's queue back to the pool. False when hmq is not it.
bool destroyQueue(HMQ hmq);

// The calling thread's live queue, or nullptr.
ThreadQueue* currentQueue();
// The live queue of the thread that owns the windows, or nullptr; and its
// handle, read on its own.
ThreadQueue* windowQueue();
HMQ windowQueueHandle();
// The live queue with this handle, or nullptr.
ThreadQueue* findQueue(HMQ hmq);
// Owner of q, giving it up: closes its inbox, answers every waiting sender
// with 0 and drops the posted messages.
void closeQueue(ThreadQueue* q);

// Marks, for as long as it lives, that the calling thread waits or serves
// on its queue. A queue given up meanwhile (WinDestroyMsgQueue inside a
// request or a modal box) stays out of the pool until the last mark ends:
// those waits still look at it, and no other thread may own it yet.
class QueueInUse {
public:
    QueueInUse();
    ~QueueInUse();
    QueueInUse(const QueueInUse&) = delete;
    QueueInUse& operator=(const QueueInUse&) = delete;
};
// Called by the message loop on the window thread; see wakeFd.
void setWindowQueue(ThreadQueue* q, int wakeFd);

struct QueuePoolCount {
    std::size_t made;  // queues ever allocated
    std::size_t spare; // of those, in the pool now
};
QueuePoolCount queuePoolCount();

// Carries exec(hwnd, ...) out on the window thread: a plain call there, else
// a send from the calling thread (which needs a queue). 0 when the window or
// the window thread's queue is gone.
MRESULT runOnWindowThread(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2, ExecFn exec);
// Carries exec(hwnd, ...) out on the thread whose queue has the handle
// target: a plain call when that is the calling thread, else a send that
// waits for its reply. 0 when the caller has no queue or target is gone.
MRESULT sendToQueue(HMQ target, HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2, ExecFn exec);
// The window procedure of hwnd (0 when gone); the exec of WinSendMsg.
MRESULT callWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

// Moves the calling thread off core to another core it may run on, and
// returns the core it moved to; -1 when it has none or may not change
// cores. A sender that finds itself on its target's core calls it (at most
// every few milliseconds).
int moveOffCore(int core);

enum class Linger { No, Yes };
// Owner of q: carries out the requests in its inbox, in a row, and returns
// after at most kMaxServeTime so that its event loop still runs every frame.
// With Linger::Yes it also waits a short while for the next request after
// the last, as a worker's next send is usually under way; a posted message
// ends that wait. Returns how many it served.
int serveInbox(ThreadQueue* q, Linger linger);
// Owner of q: how many requests wait in its inbox.
std::size_t waitingRequests(ThreadQueue* q);
// Window thread: the loop has read its event counter and is about to serve
// q. Arrivals from here on write the counter again, so that an event loop
// nested inside what it serves (a modal box opened by a send) is woken too.
void beginWake(ThreadQueue* q);

// After a message was put into q's posted list: makes sure the owner will
// look (msg_post.cpp posts, this file knows how to reach the owner).
void announcePost(ThreadQueue* q);

enum class Coalesce { No, Yes };
// Coalesce::Yes drops the message when an equal one (window, message, mp1)
// still waits, as timer ticks do.
bool postMessage(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2, Coalesce coalesce);
// Takes back the messages posted to hwnd that equal (msg, mp1) and still wait.
void removePosted(HWND hwnd, ULONG msg, MPARAM mp1);

enum class SkipQuit { No, Yes };
// Takes the first posted message that passes the filter (hwnd NULLHANDLE and
// both message bounds 0 take any; WM_QUIT passes every message range).
bool takePosted(ThreadQueue* q, QMSG* out, HWND hwndFilter, ULONG first, ULONG last,
                SkipQuit skipQuit = SkipQuit::No);
std::size_t postedCount(ThreadQueue* q);

} // namespace pm
