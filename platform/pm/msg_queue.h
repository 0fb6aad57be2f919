// Message queues: one per thread, and the hand-offs between them. Every
// hand-off of the layer's own data goes through a std::mutex and
// std::condition_variable, so that ThreadSanitizer sees it (the system's Qt
// is not instrumented).
#pragma once

#include "platform/pmwin.h"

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
// thread. Lives on the sender's stack; result and done are guarded by the
// sender's queue mutex.
struct SendRequest {
    HWND hwnd;
    ULONG msg;
    MPARAM mp1;
    MPARAM mp2;
    ExecFn exec;
    ThreadQueue* replyTo;
    MRESULT result = nullptr;
    bool done = false;
};

// Never freed once made: a thread that waits for a reply, or a sender that
// still holds the pointer while the process ends, may touch it at any time.
struct ThreadQueue {
    std::mutex mutex;
    std::condition_variable cv; // waited on only by the owning thread
    std::deque<QMSG> posted;
    std::deque<SendRequest*> incoming;
    bool alive = true;
    bool wakePending = false;
    QObject* waker = nullptr; // on the window thread: wakes its Qt event loop
    HMQ handle = NULLHANDLE;

    // Window thread only: the event loops WinGetMsg is running, innermost last.
    struct GetMsgLoop {
        QEventLoop* loop;
        int level;
    };
    std::vector<GetMsgLoop> getMsgLoops;
};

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

// The object whose events wake the window thread's Qt event loop for the
// queue, and the type of those events.
QObject* createWaker(ThreadQueue* q);
int wakeEventType();

} // namespace pm
