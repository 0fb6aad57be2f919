// What the window layer's tests share: a dialog procedure that records the
// messages it gets, a control class of the tests' own, and a fixture that
// leaves no window behind.
#pragma once

#include "platform/pm/window_table.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace pmtest {

// Template ids of resources.cpp.
inline constexpr ULONG IDD_SIZEABLE = 10; // sizeable frame with system menu, three test controls
inline constexpr ULONG IDD_BARE = 11;     // bordered frame, no title bar, not visible
inline constexpr ULONG IDD_REAL = 12;     // frame with the real combobox
inline constexpr ULONG IDB_TEST = 5;      // 4 x 2 bitmap, four colours
inline constexpr ULONG IDB_BROKEN = 6;    // truncated bitmap

// The tests' control class and the ids of its items in IDD_SIZEABLE.
inline constexpr ULONG WC_TESTCONTROL = 0xFFFF7001u;
inline constexpr ULONG ID_FIRST = 201; // x 4, y 10, 40 x 12, tab stop
inline constexpr ULONG ID_PLAIN = 202; // x 50, y 10, 20 x 12, no tab stop
inline constexpr ULONG ID_LAST = 203;  // x 4, y 40, 40 x 12, tab stop

// The tests' control class, as the layer knows it.
const pm::ControlClass* testControl();

struct Message {
    HWND hwnd;
    ULONG msg;
    bool operator==(const Message&) const = default;
};

// Every message to a recorded window lands here; a hook may act on it
// before the default handling.
struct Recorder {
    std::vector<Message> messages;
    std::vector<SWP> changedNew, changedOld;
    std::function<MRESULT(HWND, ULONG, MPARAM, MPARAM, bool*)> hook;
    // Raised into every WM_ADJUSTWINDOWPOS record when set.
    LONG minCx = 0, minCy = 0;

    std::vector<ULONG> messagesOnly(HWND hwnd) const;
    void clear();
};
Recorder& recorder();
MRESULT recordingDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

// Runs Qt's event loop (a nested loop, as a modal one) until pred holds or
// the time is up; posted messages are dispatched meanwhile.
bool runUntil(const std::function<bool()>& pred, int timeoutMs = 3000);
// Takes the messages WinPostMsg queued for the main thread, without waiting.
std::vector<QMSG> drainPosted();

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Loads a template with the recording procedure, to be destroyed afterwards.
    HWND load(ULONG id, PVOID params = nullptr);
    std::vector<HWND> m_windows;
};

} // namespace pmtest

namespace pmtest {
// An 8-bit bottom-up bitmap file of the resources' kind.
std::vector<BYTE> makeBitmap(int width, int height, const std::vector<BYTE>& bottomUpIndices);
} // namespace pmtest
