/*
 * Supports the window layer's tests with a recording dialog procedure, a test control class and a
 * fixture. Every message that reaches recordingDlgProc or testControlProc is appended to the one
 * Recorder that recorder() returns, and the tests then filter that log by window. recordingDlgProc
 * lets an optional hook claim a message first, then raises proposed sizes to the recorder's
 * minimum and logs position changes, and finally passes the message to WinDefDlgProc.
 * WindowTest::SetUp registers the control class once and resets the recorder. load() keeps each
 * dialog it opens, and TearDown destroys those dialogs, flushes deferred deletions and posted
 * messages, and checks that no top-level widget is still visible.
 */
#include "support.h"

#include "platform/pm/coords.h"
#include "platform/pm/msg_queue.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <cstring>
#include <string>

namespace pmtest {
namespace {

// A focusable widget whose only state is the text that the set-text and query-text messages write
// and read.
class TestControl : public QWidget {
public:
    explicit TestControl(QWidget* parent) : QWidget(parent) { setFocusPolicy(Qt::StrongFocus); }
    std::string text;
};

QWidget* createTestControl(QWidget* parent, const DlgItemTemplate& item)
{
    auto* w = new TestControl(parent);
    // A null item text becomes an empty string, so the std::string assignment never receives a
    // null pointer.
    w->text = item.text ? item.text : "";
    return w;
}

MRESULT testControlProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    // The message is logged before the widget lookup, so a message to a handle with no TestControl
    // behind it is still recorded and is answered with null.
    recorder().messages.push_back({hwnd, msg});
    auto* w = dynamic_cast<TestControl*>(pm::widgetFromHwnd(hwnd));
    if (!w)
        return nullptr;
    switch (msg) {
    case pm::WM_PM_SETWINDOWTEXT:
        w->text = PVOIDFROMMP<const char>(mp1);
        return MRFROMLONG(TRUE);
    case pm::WM_PM_QUERYWINDOWTEXT: {
        const auto size = static_cast<std::size_t>(LONGFROMMP(mp1));
        // One byte of the buffer size in mp1 is kept for the terminator. With a size of 8 and the
        // text "abcdefghij", seven bytes are copied, a NUL is placed at index 7, and 7 is
        // returned.
        const std::size_t n = std::min(size - 1, w->text.size());
        std::memcpy(mp2, w->text.data(), n);
        static_cast<char*>(mp2)[n] = '\0';
        return MRFROMLONG(static_cast<ULONG>(n));
    }
    default:
        return nullptr;
    }
}

// This static record ties the class id to its creation and message procedures, and testControl()
// hands out its address.
const pm::ControlClass testControlClass{WC_TESTCONTROL, createTestControl, testControlProc};

} // namespace

const pm::ControlClass* testControl()
{
    return &testControlClass;
}

std::vector<ULONG> Recorder::messagesOnly(HWND hwnd) const
{
    std::vector<ULONG> out;
    for (const Message& m : messages) {
        // The filter keeps the order in which the messages arrived.
        if (m.hwnd == hwnd)
            out.push_back(m.msg);
    }
    return out;
}

void Recorder::clear()
{
    messages.clear();
    changedNew.clear();
    changedOld.clear();
}

Recorder& recorder()
{
    // This is a function-local static, so there is one recorder per process, shared by every test
    // and emptied by SetUp.
    static Recorder r;
    return r;
}

MRESULT recordingDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    Recorder& r = recorder();
    r.messages.push_back({hwnd, msg});
    if (r.hook) {
        bool handled = false;
        MRESULT result = r.hook(hwnd, msg, mp1, mp2, &handled);
        // A hook that sets handled returns its own result and skips both the size clamp and the
        // default procedure. Otherwise its result is discarded.
        if (handled)
            return result;
    }
    switch (msg) {
    case WM_ADJUSTWINDOWPOS:
    case WM_MINMAXFRAME: {
        SWP* swp = PVOIDFROMMP<SWP>(mp1);
        // The proposed size is raised in place before the default procedure sees the record. With
        // minCx 100, a proposed cx of 60 becomes 100.
        swp->cx = std::max(swp->cx, r.minCx);
        swp->cy = std::max(swp->cy, r.minCy);
        break;
    }
    case WM_WINDOWPOSCHANGED: {
        // mp1 points at two SWP records, the new position first and the old one second.
        const SWP* pair = PVOIDFROMMP<const SWP>(mp1);
        r.changedNew.push_back(pair[0]);
        r.changedOld.push_back(pair[1]);
        break;
    }
    default:
        break;
    }
    return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

bool runUntil(const std::function<bool()>& pred, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!pred()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        // Each pass runs a nested loop for about one millisecond so that timers and posted events
        // are delivered, then tests pred again. The timeout is only checked between passes.
        QEventLoop loop;
        QTimer::singleShot(1, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

std::vector<QMSG> drainPosted()
{
    std::vector<QMSG> out;
    pm::ThreadQueue* q = pm::currentQueue();
    // Posting threads share the posted list, so it is copied and emptied under the queue's mutex.
    std::lock_guard lock(q->mutex);
    out.assign(q->posted.begin(), q->posted.end());
    q->posted.clear();
    return out;
}

void WindowTest::SetUp()
{
    // The static flag keeps the control class from being registered a second time by later tests.
    static bool added = false;
    if (!added) {
        pm::addControlClass(&testControlClass);
        added = true;
    }
    recorder().clear();
    recorder().hook = nullptr;
    recorder().minCx = recorder().minCy = 0;
    // A known character cell: one dialog unit is 2 pixels either way.
    pm::setDialogUnitBase(pm::DialogUnitBase{8, 16});
}

void WindowTest::TearDown()
{
    // The hook may capture a finished test's locals, so it is dropped before destruction sends its
    // messages.
    recorder().hook = nullptr;
    for (HWND hwnd : m_windows)
        WinDestroyWindow(hwnd);
    // Deletions deferred during destruction run first, and the leftover posted messages are then
    // discarded so that none of them reach the next test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    drainPosted();
    pm::setDialogUnitBase(std::nullopt);
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(w->isVisible()) << "left a window on the screen: " << w->metaObject()->className();
}

HWND WindowTest::load(ULONG id, PVOID params)
{
    const HWND hwnd = WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, recordingDlgProc, NULLHANDLE, id, params);
    // Only a dialog that actually loaded is kept for TearDown to destroy.
    if (hwnd)
        m_windows.push_back(hwnd);
    return hwnd;
}

} // namespace pmtest
