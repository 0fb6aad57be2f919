// The send core: message queues, their inboxes and the replies to sends.
//
// A thread that calls WinCreateMsgQueue gets a queue from a process-wide
// pool; WinDestroyMsgQueue (or the end of the thread) hands it back, and any
// later thread reuses it. Queues are never freed, so a pointer to one stays
// safe to lock; its handle tells whether it still belongs to the thread a
// caller looked up.
//
// A send to a window of the calling thread is a plain call of the window
// procedure. A send to a window of another thread puts one SendRequest (on
// the sender's stack) into the inbox of the window's queue and waits for that
// request's reply. While it waits, the sender serves the requests in its own
// inbox, so two threads that send to each other never deadlock. Whoever
// serves a request stores the result, then sets replied (release); the
// sender reads replied (acquire), then the result. Nothing touches the request
// after replied is set; a sender that went to sleep is woken through its
// queue's mutex and condition variable, and queues are never freed.
//
// The owner of a queue serves its inbox wherever it waits: inside the waits
// of this file, and from the message loop, which gives the window thread's
// queue an event counter (wakeFd) so that an arrival also wakes Qt's event
// loop. This file only writes to that counter; it never calls the loop.
//
// Every hand-off goes through the standard library's mutexes, condition
// variables and atomics, which ThreadSanitizer sees (the system's Qt is not
// instrumented). A waiting
// owner watches an atomic for a few microseconds before it sleeps: on this
// machine a thread woken from sleep costs more than a whole message. It spins
// only while the other side last ran on another core, and briefly, so a
// thread whose partner has no core soon sleeps.
#pragma once

#include "platform/pmwin.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>

namespace pm {

struct ThreadQueue;

using ExecFn = MRESULT (*)(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

struct SendRequest {
    HWND hwnd;
    ULONG msg;
    MPARAM mp1;
    MPARAM mp2;
    ExecFn exec;
    ThreadQueue* replyTo;
    MRESULT result = nullptr;         // written before replied is set
    std::atomic<bool> replied{false}; // release by the server, acquire by the sender
};

struct ThreadQueue {
    std::mutex mutex;
    // Only the owning thread waits on it, and only inside this file.
    std::condition_variable cv;
    bool ownerWaiting = false;
    // Counts every arrival (request or posted message), right after the
    // mutex is released; the owner watches it without the mutex while it
    // spins.
    std::atomic<unsigned> arrivals{0};
    // The core the owner ran on when it last sent or waited; a hint only.
    std::atomic<int> core{-1};
    std::deque<QMSG> posted;
    std::deque<SendRequest*> incoming;
    bool alive = false;
    HMQ handle = NULLHANDLE; // new for every WinCreateMsgQueue
    // Set by the message loop on the window thread's queue. An arrival while
    // the owner does not wait on cv writes to it once; the loop clears
    // wakePending as soon as it has read the counter.
    int wakeFd = -1;
    bool wakePending = false;
};

// Takes a queue from the pool for the calling thread; nullptr when it has one.
ThreadQueue* createQueue();
// Answers every waiting sender with 0, drops the posted messages and gives
// the calling thread's queue back to the pool. False when hmq is not it.
bool destroyQueue(HMQ hmq);

// The calling thread's live queue, or nullptr.
ThreadQueue* currentQueue();
// The live queue of the thread that owns the windows, or nullptr.
ThreadQueue* windowQueue();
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

enum class Linger { No, Yes };
// Owner of q: carries out the requests in its inbox, in a row, and returns
// after at most kMaxServeTime so that its event loop still runs every frame.
// With Linger::Yes it also waits (blocked) a short while for the next
// request after the last, as a worker's next send is usually under way; a
// posted message ends that wait. Returns how many it served.
int serveInbox(ThreadQueue* q, Linger linger);
// Owner of q: whether a request waits in its inbox.
bool hasIncoming(ThreadQueue* q);
// Window thread: the loop has read its event counter and is about to serve
// q. Arrivals from here on write the counter again, so that an event loop
// nested inside what it serves (a modal box opened by a send) is woken too.
void beginWake(ThreadQueue* q);
// Window thread: the loop has served q. Returns true when a request came
// meanwhile and the loop should look again.
bool finishWake(ThreadQueue* q);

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
