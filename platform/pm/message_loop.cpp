// The message loop: WinGetMsg runs Qt's event loop while no message waits, so
// that the window system's events and the program's messages are served by
// one loop on one thread.
#include "platform/pm/app_init.h"
#include "platform/pm/msg_queue.h"

#include <QEventLoop>
#include <QObject>
#include <QSocketNotifier>
#include <QThread>

#include <sys/eventfd.h>

namespace pm {
namespace {

bool matches(const QMSG& m, HWND hwndFilter, ULONG first, ULONG last)
{
    if (hwndFilter != NULLHANDLE && m.hwnd != hwndFilter)
        return false;
    if ((first != 0 || last != 0) && m.msg != WM_QUIT && (m.msg < first || m.msg > last))
        return false;
    return true;
}

bool takePosted(ThreadQueue* q, QMSG* out, HWND hwndFilter, ULONG first, ULONG last)
{
    std::lock_guard lock(q->mutex);
    for (auto it = q->posted.begin(); it != q->posted.end(); ++it) {
        if (matches(*it, hwndFilter, first, last)) {
            *out = *it;
            q->posted.erase(it);
            return true;
        }
    }
    return false;
}

bool hasPosted(ThreadQueue* q)
{
    std::lock_guard lock(q->mutex);
    return !q->posted.empty();
}

// Wakes the window thread's event loop through an event counter: a worker
// that sends or posts writes to it and never calls into Qt, whose own locks
// are invisible to ThreadSanitizer and which a worker has no business in.
class Waker : public QObject {
public:
    explicit Waker(ThreadQueue* q) : m_q(q)
    {
        m_q->wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        m_notifier = new QSocketNotifier(m_q->wakeFd, QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, &Waker::onWake);
    }

private:
    void onWake()
    {
        eventfd_t count;
        (void)eventfd_read(m_q->wakeFd, &count);
        serveIncomingSends(m_q, Linger::Yes);
        bool again = false;
        {
            // Only now may the next send wake the loop again: sends that came
            // while serving were taken in the same turn, or are seen here.
            std::lock_guard lock(m_q->mutex);
            m_q->wakePending = !m_q->incoming.empty();
            again = m_q->wakePending;
        }
        if (again)
            signalWake(m_q);
        if (!hasPosted(m_q))
            return;
        const int level = QThread::currentThread()->loopLevel();
        if (!m_q->getMsgLoops.empty()) {
            // WinGetMsg hands the message out once control is back in its loop.
            m_q->getMsgLoops.back().loop->quit();
            if (level > m_q->getMsgLoops.back().level)
                dispatchPostedInModalLoop(m_q);
        } else if (level > 0) {
            dispatchPostedInModalLoop(m_q);
        }
    }

    ThreadQueue* m_q;
    QSocketNotifier* m_notifier = nullptr;
};

BOOL getMsgOffWindowThread(ThreadQueue* q, QMSG* pqmsg, HWND hwndFilter, ULONG first, ULONG last)
{
    for (;;) {
        serveIncomingSends(q, Linger::No);
        if (takePosted(q, pqmsg, hwndFilter, first, last))
            return pqmsg->msg == WM_QUIT ? FALSE : TRUE;
        std::unique_lock lock(q->mutex);
        sleepOn(q, lock, [q] { return !q->incoming.empty() || !q->posted.empty() || !q->alive; });
        if (!q->alive)
            return FALSE;
    }
}

} // namespace

QObject* createWaker(ThreadQueue* q)
{
    return new Waker(q);
}

void signalWake(ThreadQueue* q)
{
    if (q->wakeFd >= 0)
        (void)eventfd_write(q->wakeFd, 1);
}

void dispatchPostedInModalLoop(ThreadQueue* q)
{
    std::size_t count;
    {
        std::lock_guard lock(q->mutex);
        count = q->posted.size();
    }
    for (std::size_t i = 0; i < count; ++i) {
        QMSG m;
        {
            std::lock_guard lock(q->mutex);
            auto it = q->posted.begin();
            while (it != q->posted.end() && it->msg == WM_QUIT)
                ++it;
            if (it == q->posted.end())
                return;
            m = *it;
            q->posted.erase(it);
        }
        callWindowProc(m.hwnd, m.msg, m.mp1, m.mp2);
    }
}

} // namespace pm

using namespace pm;

BOOL WinGetMsg(HAB, QMSG* pqmsg, HWND hwndFilter, ULONG msgFilterFirst, ULONG msgFilterLast)
{
    ThreadQueue* q = currentQueue();
    if (!q || !pqmsg)
        return FALSE;
    if (!onWindowThread())
        return getMsgOffWindowThread(q, pqmsg, hwndFilter, msgFilterFirst, msgFilterLast);
    for (;;) {
        serveIncomingSends(q, Linger::No);
        if (takePosted(q, pqmsg, hwndFilter, msgFilterFirst, msgFilterLast))
            return pqmsg->msg == WM_QUIT ? FALSE : TRUE;
        // A message posted from here on wakes the queue with an event that
        // this loop receives and that ends it.
        QEventLoop loop;
        q->getMsgLoops.push_back({&loop, QThread::currentThread()->loopLevel() + 1});
        loop.exec();
        q->getMsgLoops.pop_back();
    }
}

MRESULT WinDispatchMsg(HAB, QMSG* pqmsg)
{
    if (!pqmsg || !onWindowThread())
        return nullptr;
    return callWindowProc(pqmsg->hwnd, pqmsg->msg, pqmsg->mp1, pqmsg->mp2);
}
