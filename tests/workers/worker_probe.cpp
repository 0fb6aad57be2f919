/*
 * Records the workers' platform calls for the tests. The hooks installed before main append to one
 * mutex-guarded Record, and the query functions read it on the main thread. Calls made on the main
 * thread are dropped. Thread ends, event posts, the start of a wait and a Gate arrival each post
 * WakeMessage to the window given to reset, so that a pumpUntil loop checks its condition again.
 */
#include "tests/workers/worker_probe.h"

#include "platform/doscalls.h"
#include "platform/pmwin.h"
#include "platform/test_hooks.h"

#include <atomic>
#include <map>
#include <thread>

namespace probe {
namespace {

// Captured during static initialization, on the thread that later runs main; every other thread
// counts as a worker.
const std::thread::id mainThread = std::this_thread::get_id();
// reset() never restarts this count, so numbers keep rising across tests in one process: a
// thread's first send in the second test may carry 3, not 1.
std::atomic<int> nextWorker{1};
thread_local int workerNumber = 0;

bool onWorker()
{
    return std::this_thread::get_id() != mainThread;
}

int currentWorker()
{
    if (workerNumber == 0)
        workerNumber = nextWorker++;
    return workerNumber;
}

// waiting holds, per semaphore, how many workers are inside a wait on it, so a value above 0 means
// one is waiting now.
struct Record {
    std::mutex mutex;
    std::vector<WorkerSend> sends;
    std::function<void(const WorkerSend&)> hook;
    std::function<void(HEV)> resetHook;
    int ended = 0;
    std::map<HEV, int> posts;
    std::map<HEV, int> waiting;
};

Record& record()
{
    static auto* r = new Record; // outlives workers still running at exit
    return *r;
}

std::atomic<HWND> wakeTarget{NULLHANDLE};

bool carriesText(ULONG msg)
{
    return msg == LM_SEARCHSTRING || msg == LM_INSERTITEM;
}

} // namespace

void wakeMainThread()
{
    const HWND target = wakeTarget.load();
    if (target != NULLHANDLE)
        WinPostMsg(target, WakeMessage, MPVOID(), MPVOID());
}

void reset(HWND wakeWindow)
{
    Record& r = record();
    std::lock_guard lock(r.mutex);
    r.sends.clear();
    r.hook = nullptr;
    r.resetHook = nullptr;
    r.ended = 0;
    r.posts.clear();
    r.waiting.clear();
    wakeTarget = wakeWindow;
}

void setSendHook(std::function<void(const WorkerSend&)> hook)
{
    Record& r = record();
    std::lock_guard lock(r.mutex);
    r.hook = std::move(hook);
}

void setResetHook(std::function<void(HEV)> hook)
{
    Record& r = record();
    std::lock_guard lock(r.mutex);
    r.resetHook = std::move(hook);
}

std::vector<WorkerSend> sends()
{
    Record& r = record();
    std::lock_guard lock(r.mutex);
    return r.sends;
}

int sendCount()
{
    Record& r = record();
    std::lock_guard lock(r.mutex);
    return static_cast<int>(r.sends.size());
}

int endedThreads()
{
    Record& r = record();
    std::lock_guard lock(r.mutex);
    return r.ended;
}

int workerPosts(HEV hev)
{
    Record& r = record();
    std::lock_guard lock(r.mutex);
    auto it = r.posts.find(hev);
    return it == r.posts.end() ? 0 : it->second;
}

bool workerWaiting(HEV hev)
{
    Record& r = record();
    std::lock_guard lock(r.mutex);
    auto it = r.waiting.find(hev);
    return it != r.waiting.end() && it->second > 0;
}

// The flag is set and the main thread woken before the wait, so a pumpUntil on reached() returns
// while the worker is still held. Once release() has run, m_open stays true and later arrivals
// pass straight through.
void Gate::arriveAndWait()
{
    std::unique_lock lock(m_mutex);
    m_reached = true;
    wakeMainThread();
    m_changed.wait(lock, [this] { return m_open; });
}

bool Gate::reached()
{
    std::lock_guard lock(m_mutex);
    return m_reached;
}

void Gate::release()
{
    std::lock_guard lock(m_mutex);
    m_open = true;
    m_changed.notify_all();
}

} // namespace probe

namespace probe {
namespace {

void onThreadEnd()
{
    {
        Record& r = record();
        std::lock_guard lock(r.mutex);
        ++r.ended;
    }
    wakeMainThread();
}

// The hook is copied under the lock and run outside it, so it may block on a Gate or call
// sendCount without deadlocking the mutex. The send is already recorded when the hook runs.
// Messages without text, such as LM_DELETEALL, record an empty string.
void onSend(HWND, ULONG msg, MPARAM, MPARAM mp2)
{
    if (!onWorker())
        return;
    WorkerSend send{currentWorker(), msg, {}};
    if (carriesText(msg) && mp2 != nullptr)
        send.text = static_cast<const char*>(mp2);
    std::function<void(const WorkerSend&)> hook;
    {
        Record& r = record();
        std::lock_guard lock(r.mutex);
        r.sends.push_back(send);
        hook = r.hook;
    }
    if (hook)
        hook(send);
}

// Only worker posts count; the DosPostEventSem in changeLetter runs on the main thread and is not
// seen here.
void onEventPosted(HEV hev)
{
    if (!onWorker())
        return;
    {
        Record& r = record();
        std::lock_guard lock(r.mutex);
        ++r.posts[hev];
    }
    wakeMainThread();
}

void onEventReset(HEV hev)
{
    if (!onWorker())
        return;
    std::function<void(HEV)> hook;
    {
        Record& r = record();
        std::lock_guard lock(r.mutex);
        hook = r.resetHook;
    }
    if (hook)
        hook(hev);
}

void onEventWaitBegins(HEV hev)
{
    if (!onWorker())
        return;
    {
        Record& r = record();
        std::lock_guard lock(r.mutex);
        ++r.waiting[hev];
    }
    wakeMainThread();
}

void onEventWaitEnds(HEV hev)
{
    if (!onWorker())
        return;
    Record& r = record();
    std::lock_guard lock(r.mutex);
    --r.waiting[hev];
}

// Set before main, while no other thread runs.
const bool installed = [] {
    testhooks::set(hooks());
    return true;
}();

} // namespace

testhooks::Hooks hooks()
{
    testhooks::Hooks h;
    h.threadEnd = onThreadEnd;
    h.send = onSend;
    h.eventPosted = onEventPosted;
    h.eventReset = onEventReset;
    h.eventWaitBegins = onEventWaitBegins;
    h.eventWaitEnds = onEventWaitEnds;
    return h;
}

} // namespace probe
