// WinSetWindowPos and the user's own resizing: the messages they send, the
// records in them, the procedure's minimum, and where the controls stay.
#include "support.h"

#include "platform/pm/coords.h"
#include "platform/test_support.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>

using namespace pmtest;

namespace {

// Adds nothing to WindowTest; gtest builds a fresh fixture for each TEST_F below, so no window or
// recorder state is shared between tests.
class GeometryTest : public WindowTest {};

// One row of the table: the arguments given to WinSetWindowPos, and the messages the window itself
// must receive in answer, in order.
struct PosCase {
    const char* name;
    LONG x, y, cx, cy;
    ULONG fl;
    // Compared as a whole with recorder().messagesOnly(hwnd), so order and count both matter; an
    // empty list means the call must send the window nothing.
    std::vector<ULONG> messages;
};

TEST_F(GeometryTest, setWindowPosSendsAdjustThenChangedWithNewAndOldRecords)
{
    // "to where it is" asks for 40, 60, the place the loaded dialog already has (the old x of 40
    // is checked again further down), so WM_ADJUSTWINDOWPOS comes but no WM_WINDOWPOSCHANGED.
    // SWP_ZORDER alone, or no flag at all, sends nothing.
    const PosCase cases[] = {
        {"size and move", 50, 70, 240, 130, SWP_SIZE | SWP_MOVE, {WM_ADJUSTWINDOWPOS, WM_WINDOWPOSCHANGED}},
        {"no adjust", 50, 70, 240, 130, SWP_SIZE | SWP_MOVE | SWP_NOADJUST, {WM_WINDOWPOSCHANGED}},
        {"size only", 0, 0, 260, 150, SWP_SIZE, {WM_ADJUSTWINDOWPOS, WM_WINDOWPOSCHANGED}},
        {"to where it is", 40, 60, 0, 0, SWP_MOVE, {WM_ADJUSTWINDOWPOS}},
        {"z-order only", 0, 0, 0, 0, SWP_ZORDER, {}},
        {"HWND_TOP without SWP_ZORDER", 0, 0, 0, 0, 0, {}},
    };
    // Each case loads its own dialog, so a position set by one row never becomes the "before" of
    // the next.
    for (const PosCase& c : cases) {
        SCOPED_TRACE(c.name);
        const HWND hwnd = load(IDD_SIZEABLE);
        SWP before{};
        ASSERT_TRUE(WinQueryWindowPos(hwnd, &before));
        // Cleared after loading, so the messages of creating the dialog are not counted against
        // this call.
        recorder().clear();
        ASSERT_TRUE(WinSetWindowPos(hwnd, HWND_TOP, c.x, c.y, c.cx, c.cy, c.fl));
        EXPECT_EQ(recorder().messagesOnly(hwnd), c.messages);
        SWP after{};
        ASSERT_TRUE(WinQueryWindowPos(hwnd, &after));
        // A coordinate whose flag is absent must keep its old value. For example, "size only"
        // passes x = 0 and y = 0, but without SWP_MOVE the window stays where it was.
        EXPECT_EQ(after.x, (c.fl & SWP_MOVE) ? c.x : before.x);
        EXPECT_EQ(after.y, (c.fl & SWP_MOVE) ? c.y : before.y);
        EXPECT_EQ(after.cx, (c.fl & SWP_SIZE) ? c.cx : before.cx);
        EXPECT_EQ(after.cy, (c.fl & SWP_SIZE) ? c.cy : before.cy);
        // The two records exist only when WM_WINDOWPOSCHANGED was sent. The new record must agree
        // with what WinQueryWindowPos reports afterwards, and the old one with what it reported
        // before.
        if (!recorder().changedNew.empty()) {
            EXPECT_EQ(recorder().changedNew[0].cx, after.cx);
            EXPECT_EQ(recorder().changedNew[0].x, after.x);
            EXPECT_EQ(recorder().changedOld[0].cx, before.cx);
            EXPECT_EQ(recorder().changedOld[0].cy, before.cy);
            EXPECT_EQ(recorder().changedOld[0].y, before.y);
        }
    }
}

TEST_F(GeometryTest, procedureRaisesTheSizeItIsAsked)
{
    // Set before load(), so the minimum is already in force while the dialog is created.
    recorder().minCx = 200;
    recorder().minCy = 120;
    const HWND hwnd = load(IDD_SIZEABLE);
    // Smaller than the minimum in width only: raised in that direction only.
    ASSERT_TRUE(WinSetWindowPos(hwnd, HWND_TOP, 100, 100, 150, 300, SWP_SIZE | SWP_MOVE));
    SWP swp{};
    WinQueryWindowPos(hwnd, &swp);
    // The width of 150 is below the minimum and is raised to 200. The height of 300 is above 120
    // and is kept, and the move is not disturbed.
    EXPECT_EQ(swp.cx, 200);
    EXPECT_EQ(swp.cy, 300);
    EXPECT_EQ(swp.x, 100);
    EXPECT_EQ(swp.y, 100);
    // The widget shown on the screen takes the raised size, not the one that was asked for.
    EXPECT_EQ(TestWidgetFromHwnd(hwnd)->size(), QSize(200, 300));
}

TEST_F(GeometryTest, userResizeGoesThroughTheSameMessagesAndHoldsTheMinimum)
{
    recorder().minCx = 200;
    recorder().minCy = 120;
    const HWND hwnd = load(IDD_SIZEABLE);
    QWidget* frame = TestWidgetFromHwnd(hwnd);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
    // The probe after WM_INITDLG taught the window manager the minimum.
    EXPECT_EQ(frame->minimumSize(), QSize(200, 120));

    recorder().clear();
    frame->resize(320, 200); // as the window manager would, from outside the layer
    // A resize from outside reaches the layer only through Qt's event loop, so runUntil keeps the
    // loop running until a WM_WINDOWPOSCHANGED record appears.
    ASSERT_TRUE(runUntil([&] { return !recorder().changedNew.empty(); }));
    EXPECT_EQ(recorder().messagesOnly(hwnd), (std::vector<ULONG>{WM_ADJUSTWINDOWPOS, WM_WINDOWPOSCHANGED}));
    EXPECT_EQ(recorder().changedNew[0].cx, 320);
    EXPECT_EQ(recorder().changedNew[0].cy, 200);
    // The size before the resize was 200 by 120, which equals the minimum set above.
    EXPECT_EQ(recorder().changedOld[0].cx, 200);
    EXPECT_EQ(recorder().changedOld[0].cy, 120);
    // The controls keep their distance from the bottom edge.
    EXPECT_EQ(TestWidgetFromHwnd(WinWindowFromID(hwnd, ID_FIRST))->geometry(), QRect(8, 200 - 44, 80, 24));

    // A procedure that raises more than the window manager holds still wins.
    recorder().minCx = 400;
    // The minimum is raised to 400 while the window manager still holds 200; a request for 330
    // must end at 400.
    recorder().clear();
    frame->resize(330, 200);
    ASSERT_TRUE(runUntil([&] { return !recorder().changedNew.empty(); }));
    EXPECT_EQ(frame->width(), 400);
    // back() is used because more than one WM_WINDOWPOSCHANGED may be recorded before the width
    // settles.
    EXPECT_EQ(recorder().changedNew.back().cx, 400);
}

TEST_F(GeometryTest, moveWithoutResizeLeavesControlsAlone)
{
    const HWND hwnd = load(IDD_SIZEABLE);
    QWidget* control = TestWidgetFromHwnd(WinWindowFromID(hwnd, ID_LAST));
    const QRect before = control->geometry();
    // Only SWP_MOVE is given, so the zero width and height are ignored.
    ASSERT_TRUE(WinSetWindowPos(hwnd, HWND_TOP, 90, 90, 0, 0, SWP_MOVE));
    EXPECT_EQ(control->geometry(), before);
    // The old x is 40, where the dialog stands after load.
    EXPECT_EQ(recorder().changedNew.back().x, 90);
    EXPECT_EQ(recorder().changedOld.back().x, 40);
}

TEST_F(GeometryTest, controlsMoveInTheirParentsCoordinatesAndKeepThemOnResize)
{
    const HWND hwnd = load(IDD_SIZEABLE);
    const HWND control = WinWindowFromID(hwnd, ID_FIRST);
    recorder().clear();
    // SWP_NOADJUST is given for a child control, which is why only the change message is expected.
    ASSERT_TRUE(WinSetWindowPos(control, HWND_TOP, 10, 30, 0, 0, SWP_MOVE | SWP_NOADJUST));
    // No WM_ADJUSTWINDOWPOS for the control, the change reported to it.
    EXPECT_EQ(recorder().messagesOnly(control), (std::vector<ULONG>{WM_WINDOWPOSCHANGED}));
    // Qt's top is the parent client's height minus the PM bottom and height: 120 − (30 + 24) = 66.
    EXPECT_EQ(TestWidgetFromHwnd(control)->geometry(), QRect(10, 120 - 54, 80, 24));
    ASSERT_TRUE(WinSetWindowPos(control, HWND_TOP, 0, 0, 90, 30, SWP_SIZE | SWP_NOADJUST));
    // Resizing keeps the PM bottom at 30, so the Qt top moves up: 120 − (30 + 30) = 60.
    EXPECT_EQ(TestWidgetFromHwnd(control)->geometry(), QRect(10, 120 - 60, 90, 30));
    ASSERT_TRUE(WinSetWindowPos(hwnd, HWND_TOP, 0, 0, 200, 150, SWP_SIZE));
    // When the parent grows to 150 high, the control keeps its PM y of 30, so its Qt top becomes
    // 150 − 60 = 90.
    EXPECT_EQ(TestWidgetFromHwnd(control)->geometry(), QRect(10, 150 - 60, 90, 30));
    SWP swp{};
    WinQueryWindowPos(control, &swp);
    EXPECT_EQ(swp.y, 30);
}

TEST_F(GeometryTest, positionWhollyOffEveryScreenIsPulledOntoThePrimaryOne)
{
    // Used to build places lying beyond every edge of the whole desktop.
    const QRect desktop = pm::desktopRect();
    struct Case {
        const char* name;
        LONG x, y;
        // When exact is true, the PM place must be kept as asked. Otherwise only the shown
        // rectangle is checked, and it must lie inside the primary screen's available area.
        bool exact;
    };
    const Case cases[] = {
        {"on the screen", 30, 40, true},
        {"partly below the bottom", -4, -22, true},
        {"far left", -5000, 40, false},
        {"far above", 30, desktop.height() + 3000, false},
        {"far right and below", desktop.width() + 10, -3000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HWND hwnd = load(IDD_SIZEABLE);
        ASSERT_TRUE(WinSetWindowPos(hwnd, HWND_TOP, c.x, c.y, 200, 120, SWP_SIZE | SWP_MOVE));
        SWP swp{};
        WinQueryWindowPos(hwnd, &swp);
        const QRect shown = TestWidgetFromHwnd(hwnd)->geometry();
        if (c.exact) {
            EXPECT_EQ(swp.x, c.x);
            EXPECT_EQ(swp.y, c.y);
        } else {
            // On failure, the shown top-left corner is printed.
            EXPECT_TRUE(QGuiApplication::primaryScreen()->availableGeometry().contains(shown))
                << shown.x() << "," << shown.y();
            // The place the window was pulled to is the place reported to the procedure, not the
            // one that was asked for.
            EXPECT_EQ(recorder().changedNew.back().x, swp.x);
            EXPECT_EQ(recorder().changedNew.back().y, swp.y);
        }
        // Pulling the window onto the screen moves it and never resizes it.
        EXPECT_EQ(shown.size(), QSize(200, 120));
    }
}

TEST_F(GeometryTest, maximiseAndRestoreFromTheSystemCommands)
{
    const HWND hwnd = load(IDD_SIZEABLE);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(TestWidgetFromHwnd(hwnd)));
    recorder().clear();
    // WM_MINMAXFRAME is looked for straight after the send, before the event loop runs, so it must
    // be sent during WM_SYSCOMMAND itself.
    WinSendMsg(hwnd, WM_SYSCOMMAND, MPFROMSHORT(SC_MAXIMIZE), MPFROM2SHORT(CMDSRC_MENU, FALSE));
    auto messages = recorder().messagesOnly(hwnd);
    EXPECT_NE(std::find(messages.begin(), messages.end(), WM_MINMAXFRAME), messages.end());
    // The maximised state can arrive later through the window manager, so it is polled.
    ASSERT_TRUE(runUntil([&] {
        SWP swp{};
        WinQueryWindowPos(hwnd, &swp);
        return (swp.fl & SWP_MAXIMIZE) != 0;
    }));
    WinSendMsg(hwnd, WM_SYSCOMMAND, MPFROMSHORT(SC_RESTORE), MPFROM2SHORT(CMDSRC_MENU, FALSE));
    ASSERT_TRUE(runUntil([&] {
        SWP swp{};
        WinQueryWindowPos(hwnd, &swp);
        // The wait ends only when the maximise flag is gone and the size is back to 200 by 120.
        return (swp.fl & SWP_MAXIMIZE) == 0 && swp.cx == 200 && swp.cy == 120;
    }));
}

} // namespace
