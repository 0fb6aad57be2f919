// WinLoadDlg: the order of messages, the places of windows in pixels, texts,
// the Tab key, and handles that are stale or made up.
#include "support.h"

#include "platform/pm/coords.h"
#include "platform/test_support.h"

#include <QApplication>
#include <QTest>

#include <cstring>

using namespace pmtest;

namespace {

// Adds nothing to WindowTest; every test below works through load(), recorder() and the handle
// functions, with a fresh fixture per test.
class DialogTest : public WindowTest {};

TEST_F(DialogTest, initDlgArrivesInsideTheLoadWithItsParametersAndControls)
{
    int params = 42;
    HWND seenInInit = NULLHANDLE;
    HWND controlInInit = NULLHANDLE;
    PVOID paramsInInit = nullptr;
    // The hook captures by reference and records during WM_INITDLG itself, so the checks after
    // load() show what was already true while the message was being handled.
    recorder().hook = [&](HWND hwnd, ULONG msg, MPARAM, MPARAM mp2, bool*) -> MRESULT {
        if (msg == WM_INITDLG) {
            seenInInit = hwnd;
            paramsInInit = mp2;
            // Finding ID_LAST from inside WM_INITDLG proves the controls are created before the
            // message is sent, not after it.
            controlInInit = WinWindowFromID(hwnd, ID_LAST);
        }
        return nullptr;
    };
    // &params is passed as the creation data; WM_INITDLG must carry that same pointer in mp2, not
    // a copy.
    const HWND hwnd = load(IDD_SIZEABLE, &params);
    ASSERT_NE(hwnd, NULLHANDLE);
    EXPECT_EQ(seenInInit, hwnd);
    EXPECT_EQ(paramsInInit, &params);
    EXPECT_NE(controlInInit, NULLHANDLE);
    // WM_INITDLG first; then the probe for the smallest size of a sizeable frame.
    EXPECT_EQ(recorder().messagesOnly(hwnd), (std::vector<ULONG>{WM_INITDLG, WM_ADJUSTWINDOWPOS}));
    // A sizeable dialog is visible once load() returns even though the hook never shows it;
    // compare IDD_BARE below.
    EXPECT_TRUE(TestWidgetFromHwnd(hwnd)->isVisible());
}

TEST_F(DialogTest, bareFrameStaysHiddenUnlessItsProcedureShowsIt)
{
    const HWND hidden = load(IDD_BARE);
    ASSERT_NE(hidden, NULLHANDLE);
    EXPECT_FALSE(TestWidgetFromHwnd(hidden)->isVisible());
    // A frame that is not sizeable is not probed for a minimum.
    EXPECT_EQ(recorder().messagesOnly(hidden), (std::vector<ULONG>{WM_INITDLG}));

    // This hook claims WM_INITDLG by setting *handled and shows the frame itself, returning
    // WinShowWindow's result as the MRESULT; the second load must then be visible.
    recorder().hook = [](HWND hwnd, ULONG msg, MPARAM, MPARAM, bool* handled) -> MRESULT {
        if (msg != WM_INITDLG)
            return nullptr;
        *handled = true;
        return MRFROMLONG(WinShowWindow(hwnd, TRUE));
    };
    const HWND shown = load(IDD_BARE);
    EXPECT_TRUE(TestWidgetFromHwnd(shown)->isVisible());
}

TEST_F(DialogTest, templatePlacesMapToExactPixels)
{
    const HWND hwnd = load(IDD_SIZEABLE);
    ASSERT_NE(hwnd, NULLHANDLE);
    // Qt's y grows downward from the desktop's top, PM's upward from its bottom: the frame's y of
    // 30 units is 60 pixels and its height 120, so its Qt top is desktop bottom minus 180.
    const QRect desktop = pm::desktopRect();
    // Frame: (20, 30) 100 x 60 units from the desktop's lower left, 2 pixels a unit.
    EXPECT_EQ(TestWidgetFromHwnd(hwnd)->geometry(),
              QRect(desktop.x() + 40, desktop.y() + desktop.height() - (60 + 120), 200, 120));
    struct Case {
        ULONG id;
        SWP pm;   // x, y, cx, cy from the dialog's lower left
        QRect qt; // from its top left
    };
    // SWP's aggregate order is fl, cy, cx, y, x, so ID_FIRST is 80 x 24 at (8, 20); its Qt top is
    // 120 - (20 + 24) = 76, and ID_LAST at y 80 gives 120 - 104 = 16.
    const Case cases[] = {
        {ID_FIRST, {0, 24, 80, 20, 8, 0, 0, 0, 0}, QRect(8, 120 - 44, 80, 24)},
        {ID_PLAIN, {0, 24, 40, 20, 100, 0, 0, 0, 0}, QRect(100, 120 - 44, 40, 24)},
        {ID_LAST, {0, 24, 80, 80, 8, 0, 0, 0, 0}, QRect(8, 120 - 104, 80, 24)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const HWND control = WinWindowFromID(hwnd, c.id);
        SWP swp{};
        ASSERT_TRUE(WinQueryWindowPos(control, &swp));
        EXPECT_EQ(swp.x, c.pm.x);
        EXPECT_EQ(swp.y, c.pm.y);
        EXPECT_EQ(swp.cx, c.pm.cx);
        EXPECT_EQ(swp.cy, c.pm.cy);
        EXPECT_EQ(TestWidgetFromHwnd(control)->geometry(), c.qt);
    }
    // The frame's own position is read back in pixels from the desktop's lower left, and
    // WinQueryWindowPos fills hwnd with the queried window.
    SWP frame{};
    ASSERT_TRUE(WinQueryWindowPos(hwnd, &frame));
    EXPECT_EQ(frame.x, 40);
    EXPECT_EQ(frame.y, 60);
    EXPECT_EQ(frame.cx, 200);
    EXPECT_EQ(frame.cy, 120);
    EXPECT_EQ(frame.hwnd, hwnd);
}

TEST_F(DialogTest, titleIsShownFromCodePage437AndReadBackAsBytes)
{
    const HWND hwnd = load(IDD_SIZEABLE);
    EXPECT_EQ(TestWidgetFromHwnd(hwnd)->windowTitle(), QStringLiteral("Prüfung"));
    // The text is given as code page 437 bytes, where 0x84 must come out as ä in the Qt title.
    ASSERT_TRUE(WinSetWindowText(hwnd, "Tirvosa, 3 Eintr\x84ge"));
    EXPECT_EQ(TestWidgetFromHwnd(hwnd)->windowTitle(), QStringLiteral("Tirvosa, 3 Einträge"));
    // With 8 bytes the query keeps 7 characters and the terminator, so a longer title is cut to
    // "Tirvosa" and the count returned is 7.
    char buffer[8];
    EXPECT_EQ(WinQueryWindowText(hwnd, sizeof buffer, buffer), 7);
    EXPECT_STREQ(buffer, "Tirvosa");
}

TEST_F(DialogTest, controlTextsGoThroughTheirClassProcedure)
{
    const HWND hwnd = load(IDD_SIZEABLE);
    const HWND control = WinWindowFromID(hwnd, ID_PLAIN);
    char buffer[80];
    EXPECT_EQ(WinQueryWindowText(control, sizeof buffer, buffer), 4);
    EXPECT_STREQ(buffer, "ohne");
    // Clearing first leaves only what the set call itself produced, which must be exactly one
    // message to the control's own procedure.
    recorder().clear();
    ASSERT_TRUE(WinSetWindowText(control, "neu"));
    EXPECT_EQ(recorder().messagesOnly(control), (std::vector<ULONG>{pm::WM_PM_SETWINDOWTEXT}));
    EXPECT_EQ(WinQueryWindowText(control, sizeof buffer, buffer), 3);
    EXPECT_STREQ(buffer, "neu");
}

TEST_F(DialogTest, tabVisitsOnlyTabStopsInTemplateOrder)
{
    const HWND hwnd = load(IDD_SIZEABLE);
    QWidget* frame = TestWidgetFromHwnd(hwnd);
    QWidget* first = TestWidgetFromHwnd(WinWindowFromID(hwnd, ID_FIRST));
    QWidget* last = TestWidgetFromHwnd(WinWindowFromID(hwnd, ID_LAST));
    // The frame is activated and waited for so that the key clicks go through the dialog's focus
    // handling.
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
    first->setFocus();
    // ID_PLAIN lies between the two in the template but is skipped; the second Tab wraps from the
    // last tab stop back to the first.
    QTest::keyClick(first, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), last);
    QTest::keyClick(last, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), first);
}

TEST_F(DialogTest, unknownTemplateGivesNoWindow)
{
    // Template 9999 does not exist: no handle comes back and recordingDlgProc gets no message at
    // all.
    EXPECT_EQ(WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, recordingDlgProc, NULLHANDLE, 9999, nullptr),
              NULLHANDLE);
    EXPECT_TRUE(recorder().messages.empty());
}

TEST_F(DialogTest, staleAndMadeUpHandlesFailWithoutReachingAnyone)
{
    const HWND hwnd = load(IDD_SIZEABLE);
    const HWND control = WinWindowFromID(hwnd, ID_FIRST);
    WinDestroyWindow(hwnd);
    // Pending deferred deletions are run here, so the checks below meet a window that is gone, not
    // one that is merely queued for deletion.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    recorder().clear();
    // The destroyed frame and its child, the null handle, the desktop and HWND_TOP constants, and
    // two made-up numbers must all be refused alike.
    for (HWND bad : {hwnd, control, NULLHANDLE, HWND_DESKTOP, HWND_TOP, HWND(5), HWND(0x7FFFFFFF)}) {
        SCOPED_TRACE(bad);
        SWP swp{};
        RECTL rect{};
        char text[8];
        EXPECT_FALSE(WinIsWindow(0, bad));
        EXPECT_EQ(WinSendMsg(bad, WM_USER, MPVOID(), MPVOID()), nullptr);
        // Only for posting, the null handle is swapped for the made-up HWND(6).
        EXPECT_FALSE(WinPostMsg(bad == NULLHANDLE ? HWND(6) : bad, WM_USER, MPVOID(), MPVOID()));
        EXPECT_FALSE(WinQueryWindowPos(bad, &swp));
        EXPECT_FALSE(WinSetWindowPos(bad, HWND_TOP, 0, 0, 10, 10, SWP_SIZE));
        EXPECT_FALSE(WinQueryWindowRect(bad, &rect));
        EXPECT_EQ(WinQueryWindowText(bad, sizeof text, text), 0);
        EXPECT_EQ(WinWindowFromID(bad, ID_FIRST), NULLHANDLE);
        EXPECT_EQ(WinStartTimer(0, bad, 1, 10), 0u);
    }
    EXPECT_TRUE(recorder().messages.empty());
    // The slot of a destroyed window is never handed out again.
    const HWND again = load(IDD_SIZEABLE);
    EXPECT_NE(again, hwnd);
    EXPECT_NE(again, control);
}

} // namespace
