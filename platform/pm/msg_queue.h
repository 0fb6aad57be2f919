// Message queues: one per thread, and the hand-offs between them. Every
// hand-off of the layer's own data goes through a std::mutex and
// std::condition_variable, so that ThreadSanitizer sees it (the system's Qt
// is not instrumented).
#pragma once

#include "platform/pmwin.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

class QObject;
class QEventLoop;

namespace pm {

struct ThreadQueue;

using ExecFn = MRESULT (*)(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

// A send from another thread, waiting to be carried out on the window's
// thread. Lives on the sender's stack. The result is written before done is
// set (release), under the sender's queue mutex so that a sleeping sender is
// not missed; a spinning sender reads done without the mutex.
struct SendRequest {
    HWND hwnd;
    ULONG msg;
    MPARAM mp1;
    MPARAM mp2;
    ExecFn exec;
    ThreadQueue* replyTo;
    MRESULT result = nullptr;
    std::atomic<bool> done{false};
};

// Never freed once made: a thread that waits for a reply, or a sender that
// still holds the pointer while the process ends, may touch it at any time.
struct ThreadQueue {
    std::mutex mutex;
    std::condition_variable cv; // waited on only by the owning thread, through sleepOn
    // How many times the owning thread sleeps on cv now. A thread that hands
    // something over notifies cv only then: most hand-offs meet a thread that
    // is still spinning, and a notify would cost more than the message.
    std::atomic<int> sleepers{0};
    std::deque<QMSG> posted;
    std::deque<SendRequest*> incoming;
    // incoming.size(), changed only under the mutex; read without it by a
    // thread that spins briefly for the next send.
    std::atomic<std::size_t> incomingCount{0};
    bool alive = true;
    // A wake-up is on its way to the window thread's event loop (or the loop
    // is serving sends right now): further sends need not wake it again.
    bool wakePending = false;
    // On the window thread: an event counter whose readiness wakes its Qt
    // event loop. Writing to it touches no Qt object, so worker threads never
    // call into the window system.
    int wakeFd = -1;
    QObject* waker = nullptr;
    HMQ handle = NULLHANDLE;

    // Window thread only: the event loops WinGetMsg is running, innermost last.
    struct GetMsgLoop {
        QEventLoop* loop;
        int level;
    };
    std::vector<GetMsgLoop> getMsgLoops;
};

// Sleeps on q->cv (q being the caller's queue, lock holding q->mutex) until
// pred() holds, or until the timeout when one is given; returns pred().
template <typename Pred>
bool sleepOn(ThreadQueue* q, std::unique_lock<std::mutex>& lock, Pred pred,
             std::chrono::microseconds timeout = std::chrono::microseconds::max())
{
    q->sleepers.fetch_add(1, std::memory_order_seq_cst);
    bool ok;
    if (timeout == std::chrono::microseconds::max()) {
        q->cv.wait(lock, pred);
        ok = true;
    } else {
        ok = q->cv.wait_for(lock, timeout, pred);
    }
    q->sleepers.fetch_sub(1, std::memory_order_relaxed);
    return ok;
}

// The calling thread's live queue, or nullptr.
ThreadQueue* currentQueue();
// The live queue of the window thread, or nullptr.
ThreadQueue* windowQueue();

// Wakes the queue's thread wherever it waits: on its condition variable or
// in Qt's event loop.
void wakeQueue(ThreadQueue* q);

enum class Linger { No, Yes };
// Carries out the sends waiting for this thread, in a row. With Linger::Yes it
// waits briefly for the next one after the last, but never holds the thread
// away from its event loop for more than one frame's time.
void serveIncomingSends(ThreadQueue* q, Linger linger);

// The window procedure of hwnd, called on the window thread (0 when gone).
MRESULT callWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
// Carries exec(hwnd, ...) out on the window thread: directly there, else as a
// send from the calling thread (which needs a queue). 0 when it cannot.
MRESULT runOnWindowThread(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2, ExecFn exec);

enum class Coalesce { No, Yes };
// Coalesce::Yes drops the message when an equal one (window, message, mp1)
// still waits, as timer ticks do.
bool postMessage(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2, Coalesce coalesce);

// Takes back the messages posted to hwnd that equal (msg, mp1) and still wait.
void removePosted(HWND hwnd, ULONG msg, MPARAM mp1);

// Window thread: dispatches the posted messages that wait now, except
// WM_QUIT, which stays for WinGetMsg. Modal loops (a message box) run it, as
// the original modal loops dispatched the thread's messages.
void dispatchPostedInModalLoop(ThreadQueue* q);

// The object that serves the queue when the window thread's Qt event loop is
// woken through q->wakeFd (which it creates).
QObject* createWaker(ThreadQueue* q);
// Makes the window thread's event loop come back to the queue.
void signalWake(ThreadQueue* q);

} // namespace pm
