// Seams for tests, in one place. A test sets the hooks it needs; the program
// never does, and a hook that is not set costs a call and one atomic load. Each hook runs
// on the thread that makes the call, before (or, where named, after) the
// call's own work. Hooks are set while no other thread of the test runs.
#pragma once

#include "platform/os2def.h"

namespace testhooks {

struct Hooks {
    void (*threadEnd)() = nullptr;                                        // _endthread, before the end
    void (*send)(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) = nullptr; // WinSendMsg, before it goes out
    void (*eventPosted)(HEV hev) = nullptr;                               // DosPostEventSem, after the post
    void (*eventReset)(HEV hev) = nullptr;                                // DosResetEventSem, before
    void (*eventWaitBegins)(HEV hev) = nullptr;                           // DosWaitEventSem, before the wait
    void (*eventWaitEnds)(HEV hev) = nullptr;                             // DosWaitEventSem, after the wait
    void (*profileWrite)(HINI hini, PCSZ app, PCSZ key) = nullptr;        // PrfWriteProfileData, before
};

// Replaces every hook at once; Hooks{} clears them.
void set(const Hooks& hooks);

void threadEnds();
void beforeSend(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
void eventPosted(HEV hev);
void beforeEventReset(HEV hev);
void eventWaitBegins(HEV hev);
void eventWaitEnds(HEV hev);
void beforeProfileWrite(HINI hini, PCSZ app, PCSZ key);

} // namespace testhooks
