// Watches the workers' platform calls without touching the workers: it sets
// the platform's test hooks (platform/test_hooks.h) for _endthread,
// WinSendMsg, DosPostEventSem, DosResetEventSem and DosWaitEventSem before
// main, so every such call records itself before it goes on. Only calls made
// on threads other than the main thread are recorded.
#pragma once

#include "platform/os2def.h"
#include "platform/test_hooks.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace probe {

// A message a worker sent. text is the string a list message carried.
struct WorkerSend {
    int worker = 0; // a small number per worker thread, in order of first use
    ULONG msg = 0;
    std::string text;

    bool operator==(const WorkerSend&) const = default;
};

// Main thread, with no worker running: forgets what was recorded and drops
// the send hook. Notable events are announced by posting WakeMessage to
// wakeWindow, so that a message loop waiting on the main thread looks again.
void reset(HWND wakeWindow);
inline constexpr ULONG WakeMessage = 0x1000 + 77; // WM_USER + 77

// Runs on the worker's thread before each of its sends goes out.
void setSendHook(std::function<void(const WorkerSend&)> hook);
// Runs on the worker's thread before each of its DosResetEventSem calls.
void setResetHook(std::function<void(HEV)> hook);

std::vector<WorkerSend> sends();
int sendCount();
int endedThreads();
int workerPosts(HEV hev);
// Whether a worker is inside DosWaitEventSem on hev right now.
bool workerWaiting(HEV hev);

void wakeMainThread();

// The hooks the probe sets; a test that needs one more adds it to these and
// sets them again.
testhooks::Hooks hooks();

// Holds a worker at a chosen point until the main thread lets it go.
class Gate {
public:
    // Worker side: announce the arrival and wait for release().
    void arriveAndWait();
    bool reached();
    void release();

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_reached = false;
    bool m_open = false;
};

} // namespace probe
