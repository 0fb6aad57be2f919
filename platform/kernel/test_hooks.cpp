/*
 * Passes runtime events (thread end, a send, event post, reset and waits, a profile write) on to
 * callbacks installed through set. Each callback lives in its own atomic pointer, and a null
 * pointer means the event is ignored.
 */
#include "platform/test_hooks.h"

#include <atomic>

namespace testhooks {
namespace {

std::atomic<void (*)()> g_threadEnd{nullptr};
std::atomic<void (*)(HWND, ULONG, MPARAM, MPARAM)> g_send{nullptr};
std::atomic<void (*)(HEV)> g_eventPosted{nullptr};
std::atomic<void (*)(HEV)> g_eventReset{nullptr};
std::atomic<void (*)(HEV)> g_eventWaitBegins{nullptr};
std::atomic<void (*)(HEV)> g_eventWaitEnds{nullptr};
std::atomic<void (*)(HINI, PCSZ, PCSZ)> g_profileWrite{nullptr};

} // namespace

// Replaces all seven pointers, one store at a time, and a null member clears that hook. A
// forwarding call made meanwhile may see some old hooks and some new ones.
void set(const Hooks& hooks)
{
    g_threadEnd = hooks.threadEnd;
    g_send = hooks.send;
    g_eventPosted = hooks.eventPosted;
    g_eventReset = hooks.eventReset;
    g_eventWaitBegins = hooks.eventWaitBegins;
    g_eventWaitEnds = hooks.eventWaitEnds;
    g_profileWrite = hooks.profileWrite;
}

void threadEnds()
{
    // The pointer is loaded once into f, so a set that clears the hook between the test and the
    // call cannot leave a null call.
    if (auto f = g_threadEnd.load(std::memory_order_acquire))
        f();
}

void beforeSend(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (auto f = g_send.load(std::memory_order_acquire))
        f(hwnd, msg, mp1, mp2);
}

void eventPosted(HEV hev)
{
    if (auto f = g_eventPosted.load(std::memory_order_acquire))
        f(hev);
}

void beforeEventReset(HEV hev)
{
    if (auto f = g_eventReset.load(std::memory_order_acquire))
        f(hev);
}

void eventWaitBegins(HEV hev)
{
    if (auto f = g_eventWaitBegins.load(std::memory_order_acquire))
        f(hev);
}

void eventWaitEnds(HEV hev)
{
    if (auto f = g_eventWaitEnds.load(std::memory_order_acquire))
        f(hev);
}

void beforeProfileWrite(HINI hini, PCSZ app, PCSZ key)
{
    if (auto f = g_profileWrite.load(std::memory_order_acquire))
        f(hini, app, key);
}

} // namespace testhooks
