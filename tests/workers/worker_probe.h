// Watches the workers' platform calls without touching the workers: the test
// executables are linked with --wrap for _endthread, WinSendMsg,
// DosPostEventSem, DosResetEventSem and DosWaitEventSem, so every call the workers make lands
// in worker_probe.cpp first, is recorded, and then goes on to the real call.
// Only calls made on threads other than the main thread are recorded.
#pragma once

#include "platform/os2def.h"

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
