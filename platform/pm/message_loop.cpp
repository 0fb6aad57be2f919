// The message loop: WinGetMsg runs Qt's event loop while no message waits, so
// that the window system's events and the program's messages are served by
// one loop on one thread. Sends from other threads reach that loop through
// the queue's event counter and are served by the send core (msg_queue.h).
#include "platform/pm/app_init.h"
#include "platform/pm/msg_queue.h"

#include <QEventLoop>
#include <QObject>
#include <QSocketNotifier>
#include <QThread>

#include <sys/eventfd.h>

#include <vector>

namespace pm {
namespace {

// The event loops WinGetMsg is running on the window thread, innermost last.
struct GetMsgLoop {
    QEventLoop* loop;
    int level;
};
std::vector<GetMsgLoop> g_getMsgLoops;

// Dispatches the posted messages that wait now, except WM_QUIT, which stays
// for WinGetMsg. Modal loops (a message box) get them this way, as the
// original modal loops dispatched the thread's messages.
void dispatchPostedInModalLoop(ThreadQueue* q)
{
    // Only those that wait now: a procedure that posts to itself must not
    // keep the modal loop from its own events.
    QMSG m;
    for (std::size_t n = postedCount(q); n > 0 && takePosted(q, &m, NULLHANDLE, 0, 0, SkipQuit::Yes); --n)
        callWindowProc(m.hwnd, m.msg, m.mp1, m.mp2);
}

// Wakes the window thread's event loop through an event counter: a worker
// that sends or posts writes to it and never calls into Qt, whose own locks
// are invisible to ThreadSanitizer and which a worker has no business in.
// One per process: the window thread's queue may come from the pool anew.
class Waker : public QObject {
public:
    Waker() : m_fd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
    {
        m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, &Waker::onWake);
    }

    int fd() const { return m_fd; }

private:
    void onWake()
    {
        eventfd_t count;
        (void)eventfd_read(m_fd, &count);
        ThreadQueue* q = currentQueue();
        if (!q)
            return;
        beginWake(q);
        // Requests still waiting when it returns wake the loop again, so the
        // event loop runs once in between.
        serveInbox(q, Linger::Yes);
        if (postedCount(q) == 0)
            return;
        const int level = QThread::currentThread()->loopLevel();
        if (!g_getMsgLoops.empty()) {
            // WinGetMsg hands the message out once control is back in its loop.
            g_getMsgLoops.back().loop->quit();
            if (level > g_getMsgLoops.back().level)
                dispatchPostedInModalLoop(q);
        } else if (level > 0) {
            dispatchPostedInModalLoop(q);
        }
    }

    int m_fd;
    QSocketNotifier* m_notifier = nullptr;
};

Waker* waker()
{
    static Waker* w = new Waker; // lives as long as the application object
    return w;
}

} // namespace
} // namespace pm

using namespace pm;

HMQ WinCreateMsgQueue(HAB hab, LONG)
{
    if (hab == NULLHANDLE || hab != anchorBlock())
        return NULLHANDLE;
    ThreadQueue* q = createQueue();
    if (!q)
        return NULLHANDLE;
    if (onWindowThread())
        setWindowQueue(q, waker()->fd());
    return q->handle;
}

BOOL WinDestroyMsgQueue(HMQ hmq)
{
    return destroyQueue(hmq) ? TRUE : FALSE;
}

BOOL WinGetMsg(HAB, QMSG* pqmsg, HWND hwndFilter, ULONG msgFilterFirst, ULONG msgFilterLast)
{
    ThreadQueue* q = currentQueue();
    // Only the window thread runs a message loop in this program.
    if (!q || !pqmsg || !onWindowThread())
        return FALSE;
    for (;;) {
        serveInbox(q, Linger::No);
        if (takePosted(q, pqmsg, hwndFilter, msgFilterFirst, msgFilterLast))
            return pqmsg->msg == WM_QUIT ? FALSE : TRUE;
        // A message posted from here on wakes the queue with an event that
        // this loop receives and that ends it.
        QEventLoop loop;
        g_getMsgLoops.push_back({&loop, QThread::currentThread()->loopLevel() + 1});
        loop.exec();
        g_getMsgLoops.pop_back();
    }
}

MRESULT WinDispatchMsg(HAB, QMSG* pqmsg)
{
    if (!pqmsg || !onWindowThread())
        return nullptr;
    return callWindowProc(pqmsg->hwnd, pqmsg->msg, pqmsg->mp1, pqmsg->mp2);
}
