// The frame: its system menu, Esc, the close button, timers and the
// task-list title.
#include "support.h"

#include "platform/test_support.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <cstring>

using namespace pmtest;

namespace {

// Adds two helpers for the frame tests: one finds the system menu's pulldown, the other turns
// chosen messages into a list of (id, source) pairs.
class FrameTest : public WindowTest {
protected:
    // Asks the system menu for the id of its item at position 0, then queries that item for its
    // submenu handle; if the query fails it returns NULLHANDLE.
    HWND pulldownOf(HWND frame)
    {
        const HWND sysMenu = WinWindowFromID(frame, FID_SYSMENU);
        const auto top = SHORT1FROMMR(WinSendMsg(sysMenu, MM_ITEMIDFROMPOSITION, MPFROMSHORT(0), MPVOID()));
        MENUITEM item{};
        if (!LONGFROMMR(WinSendMsg(sysMenu, MM_QUERYITEM, MPFROM2SHORT(top, FALSE), MPFROMP(&item))))
            return NULLHANDLE;
        return item.hwndSubMenu;
    }

    // The commands the procedure got, as (id, source).
    std::vector<std::pair<USHORT, USHORT>> m_commands;
    void recordCommands(ULONG which)
    {
        // Replaces any hook installed earlier. Only messages equal to which are recorded, as the
        // low words of mp1 and mp2; every message goes on as unhandled, since *handled is never
        // set.
        recorder().hook = [this, which](HWND, ULONG msg, MPARAM mp1, MPARAM mp2, bool*) -> MRESULT {
            if (msg == which)
                m_commands.emplace_back(SHORT1FROMMP(mp1), SHORT1FROMMP(mp2));
            return nullptr;
        };
    }
};

TEST_F(FrameTest, systemMenuAnswersItsMessagesAndTakesTheProgramsItems)
{
    const HWND hwnd = load(IDD_SIZEABLE);
    const HWND sysMenu = WinWindowFromID(hwnd, FID_SYSMENU);
    ASSERT_NE(sysMenu, NULLHANDLE);
    // The system menu bar has a single item at position 0, whose id is SC_SYSMENU.
    EXPECT_EQ(SHORT1FROMMR(WinSendMsg(sysMenu, MM_ITEMIDFROMPOSITION, MPFROMSHORT(0), MPVOID())), SC_SYSMENU);
    const HWND pulldown = pulldownOf(hwnd);
    ASSERT_NE(pulldown, NULLHANDLE);

    // The 0 in position 5 is the separator between Maximize and Close, so the standard pulldown
    // holds 7 items.
    const std::vector<USHORT> standard = {SC_RESTORE,  SC_MOVE, SC_SIZE, SC_MINIMIZE,
                                          SC_MAXIMIZE, 0,       SC_CLOSE};
    ASSERT_EQ(SHORT1FROMMR(WinSendMsg(pulldown, MM_QUERYITEMCOUNT, MPVOID(), MPVOID())), standard.size());
    for (std::size_t i = 0; i < standard.size(); ++i)
        EXPECT_EQ(SHORT1FROMMR(WinSendMsg(pulldown, MM_ITEMIDFROMPOSITION, MPFROMSHORT(USHORT(i)), MPVOID())),
                  standard[i]);

    // MIT_END appends: the separator lands at position 7 and the text item with id 1000 at
    // position 8, with its text passed in mp2, so the count grows from 7 to 9.
    MENUITEM separator{MIT_END, MIS_SEPARATOR, 0, 0, NULLHANDLE, 0};
    MENUITEM info{MIT_END, MIS_TEXT, 0, 1000, NULLHANDLE, 0};
    EXPECT_EQ(SHORT1FROMMR(WinSendMsg(pulldown, MM_INSERTITEM, MPFROMP(&separator), MPVOID())), 7);
    EXPECT_EQ(
        SHORT1FROMMR(WinSendMsg(pulldown, MM_INSERTITEM, MPFROMP(&info), MPFROMP("Produktinformation..."))),
        8);
    EXPECT_EQ(SHORT1FROMMR(WinSendMsg(pulldown, MM_QUERYITEMCOUNT, MPVOID(), MPVOID())), 9);
    EXPECT_EQ(SHORT1FROMMR(WinSendMsg(pulldown, MM_ITEMIDFROMPOSITION, MPFROMSHORT(8), MPVOID())), 1000);
    // The pulldown is a QMenu whose actions must follow the PM items, including the inserted
    // separator and the text.
    const QList<QAction*> actions = static_cast<QMenu*>(TestWidgetFromHwnd(pulldown))->actions();
    ASSERT_EQ(actions.size(), 9);
    EXPECT_TRUE(actions[7]->isSeparator());
    EXPECT_EQ(actions[8]->text(), QStringLiteral("Produktinformation..."));
    // Past the end there is nothing.
    EXPECT_EQ(static_cast<SHORT>(
                  SHORT1FROMMR(WinSendMsg(pulldown, MM_ITEMIDFROMPOSITION, MPFROMSHORT(9), MPVOID()))),
              MIT_ERROR);
}

TEST_F(FrameTest, clickOnAProgramItemPostsItsCommand)
{
    const HWND hwnd = load(IDD_SIZEABLE);
    const HWND pulldown = pulldownOf(hwnd);
    MENUITEM info{MIT_END, MIS_TEXT, 0, 1000, NULLHANDLE, 0};
    WinSendMsg(pulldown, MM_INSERTITEM, MPFROMP(&info), MPFROMP("Produktinformation..."));
    recordCommands(WM_COMMAND);

    auto* button = static_cast<QToolButton*>(TestWidgetFromHwnd(WinWindowFromID(hwnd, FID_SYSMENU)));
    auto* menu = static_cast<QMenu*>(TestWidgetFromHwnd(pulldown));
    // Waiting until the frame is exposed lets the mouse clicks reach real widgets; the last action
    // is the inserted item with id 1000.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(TestWidgetFromHwnd(hwnd)));
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(runUntil([&] { return menu->isVisible(); }));
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(menu->actions().last()).center());
    ASSERT_TRUE(runUntil([&] { return !m_commands.empty(); }));
    // The click must arrive as WM_COMMAND with source CMDSRC_MENU, and the menu must be closed
    // afterwards.
    EXPECT_EQ(m_commands, (std::vector<std::pair<USHORT, USHORT>>{{1000, CMDSRC_MENU}}));
    EXPECT_FALSE(menu->isVisible());
}

TEST_F(FrameTest, closeItemEndsInWmCloseWhichDismisses)
{
    const HWND hwnd = load(IDD_SIZEABLE);
    auto* menu = static_cast<QMenu*>(TestWidgetFromHwnd(pulldownOf(hwnd)));
    recordCommands(WM_SYSCOMMAND);
    // With nothing inserted, the last action is SC_CLOSE: it must come as WM_SYSCOMMAND, lead to
    // WM_CLOSE, and hide the frame.
    menu->actions().last()->trigger();
    ASSERT_TRUE(runUntil([&] { return !TestWidgetFromHwnd(hwnd)->isVisible(); }));
    EXPECT_EQ(m_commands, (std::vector<std::pair<USHORT, USHORT>>{{SC_CLOSE, CMDSRC_MENU}}));
    const auto messages = recorder().messagesOnly(hwnd);
    EXPECT_NE(std::find(messages.begin(), messages.end(), WM_CLOSE), messages.end());
}

TEST_F(FrameTest, f10OpensTheSystemMenu)
{
    const HWND hwnd = load(IDD_SIZEABLE);
    QWidget* frame = TestWidgetFromHwnd(hwnd);
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
    auto* menu = static_cast<QMenu*>(TestWidgetFromHwnd(pulldownOf(hwnd)));
    // F10 goes to whichever widget has focus, or to the frame when none does; the menu must open
    // with an item already highlighted.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : frame, Qt::Key_F10);
    ASSERT_TRUE(runUntil([&] { return menu->isVisible(); }));
    EXPECT_NE(menu->activeAction(), nullptr);
    // The menu is hidden so that it does not stay open after the test.
    menu->hide();
}

TEST_F(FrameTest, escapeGivesCancelFromTheKeyboardAndDismisses)
{
    const HWND hwnd = load(IDD_SIZEABLE);
    QWidget* frame = TestWidgetFromHwnd(hwnd);
    QWidget* control = TestWidgetFromHwnd(WinWindowFromID(hwnd, ID_FIRST));
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
    control->setFocus();
    recordCommands(WM_COMMAND);
    QTest::keyClick(control, Qt::Key_Escape);
    // There is no runUntil here: the cancel command and the hiding of the frame must both have
    // happened by the time keyClick returns.
    EXPECT_EQ(m_commands, (std::vector<std::pair<USHORT, USHORT>>{{DID_CANCEL, CMDSRC_ACCELERATOR}}));
    EXPECT_FALSE(frame->isVisible());
}

TEST_F(FrameTest, escapeReachesTheDialogFromTheRealListsEntryField)
{
    const HWND hwnd = load(IDD_REAL);
    QWidget* frame = TestWidgetFromHwnd(hwnd);
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
    QWidget* entry = QApplication::focusWidget();
    ASSERT_NE(entry, nullptr);
    // In IDD_REAL the initial focus lies inside the window with id 101 and not on it; Escape must
    // still get from that inner entry field to the dialog.
    ASSERT_TRUE(TestWidgetFromHwnd(WinWindowFromID(hwnd, 101))->isAncestorOf(entry));
    recordCommands(WM_COMMAND);
    QTest::keyClick(entry, Qt::Key_Escape);
    EXPECT_EQ(m_commands, (std::vector<std::pair<USHORT, USHORT>>{{DID_CANCEL, CMDSRC_ACCELERATOR}}));
}

TEST_F(FrameTest, closeButtonOnlyPostsWmClose)
{
    const HWND hwnd = load(IDD_SIZEABLE);
    QWidget* frame = TestWidgetFromHwnd(hwnd);
    recorder().clear();
    frame->close(); // what the title bar's close button and Alt+F4 come to
    // close() neither hides the frame nor sends anything; it posts exactly one WM_CLOSE, and only
    // dispatching that message dismisses the dialog.
    EXPECT_TRUE(frame->isVisible());
    EXPECT_TRUE(recorder().messages.empty());
    const std::vector<QMSG> posted = drainPosted();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].hwnd, hwnd);
    EXPECT_EQ(posted[0].msg, WM_CLOSE);
    // The default handling of WM_CLOSE dismisses the dialog.
    QMSG m = posted[0];
    WinDispatchMsg(0, &m);
    EXPECT_FALSE(frame->isVisible());
}

TEST_F(FrameTest, postedMessagesComeOutOfWinGetMsgInOrderAndQuitEndsIt)
{
    const HWND hwnd = load(IDD_SIZEABLE);
    WinPostMsg(hwnd, WM_USER + 1, MPFROMLONG(1), MPVOID());
    WinPostMsg(hwnd, WM_USER + 2, MPFROMLONG(2), MPVOID());
    WinPostMsg(hwnd, WM_QUIT, MPVOID(), MPVOID());
    QMSG m{};
    ASSERT_TRUE(WinGetMsg(0, &m, NULLHANDLE, 0, 0));
    EXPECT_EQ(m.msg, WM_USER + 1);
    ASSERT_TRUE(WinGetMsg(0, &m, NULLHANDLE, 0, 0));
    EXPECT_EQ(m.msg, WM_USER + 2);
    // WinGetMsg returns the posted messages in the order they were posted, then FALSE for WM_QUIT,
    // which it still copies into m.
    EXPECT_FALSE(WinGetMsg(0, &m, NULLHANDLE, 0, 0));
    EXPECT_EQ(m.msg, WM_QUIT);
}

TEST_F(FrameTest, winGetMsgServesQtWhileItWaits)
{
    const HWND hwnd = load(IDD_SIZEABLE);
    // The message is posted from a Qt timer, so it exists only if Qt's
    // events are served inside WinGetMsg.
    QTimer::singleShot(5, [hwnd] { WinPostMsg(hwnd, WM_USER + 7, MPVOID(), MPVOID()); });
    QMSG m{};
    ASSERT_TRUE(WinGetMsg(0, &m, NULLHANDLE, 0, 0));
    EXPECT_EQ(m.msg, WM_USER + 7);
    EXPECT_EQ(m.hwnd, hwnd);
}

TEST_F(FrameTest, timerTicksAsWmTimerUntilStopped)
{
    const HWND hwnd = load(IDD_SIZEABLE);
    std::vector<ULONG> ticks;
    recorder().hook = [&](HWND, ULONG msg, MPARAM mp1, MPARAM, bool*) -> MRESULT {
        if (msg == WM_TIMER)
            ticks.push_back(LONGFROMMP(mp1));
        return nullptr;
    };
    // A restart replaces the long timer with a short one.
    ASSERT_NE(WinStartTimer(0, hwnd, 7, 100000), 0u);
    ASSERT_NE(WinStartTimer(0, hwnd, 7, 5), 0u);
    ASSERT_TRUE(runUntil([&] { return ticks.size() >= 2; }));
    EXPECT_EQ(ticks[0], 7u);
    EXPECT_TRUE(WinStopTimer(0, hwnd, 7));
    // Once the timer is stopped, a second stop finds nothing and fails.
    EXPECT_FALSE(WinStopTimer(0, hwnd, 7));
    const std::size_t seen = ticks.size();
    // Runs with a predicate that never holds until the bound of 40 runs out, so any tick that came
    // after the stop would be counted.
    runUntil([] { return false; }, 40);
    EXPECT_EQ(ticks.size(), seen);
}

TEST_F(FrameTest, switchEntryNamesTheWindowInTheTaskList)
{
    const HWND hwnd = load(IDD_SIZEABLE);
    SWCNTRL entry{};
    entry.hwnd = hwnd;
    entry.uchVisibility = SWL_VISIBLE;
    entry.fbJump = SWL_JUMPABLE;
    std::strcpy(entry.szSwtitle, "Tirvosa");
    // The switch entry sets the frame's icon text to the task-list name while the dialog title
    // stays as it was.
    const HSWITCH hsw = WinCreateSwitchEntry(0, &entry);
    ASSERT_NE(hsw, NULLHANDLE);
    EXPECT_EQ(TestWidgetFromHwnd(hwnd)->windowIconText(), QStringLiteral("Tirvosa"));
    EXPECT_EQ(TestWidgetFromHwnd(hwnd)->windowTitle(), QStringLiteral("Prüfung"));
    // Removing the entry returns 0 and clears the icon text; removing the same handle again
    // returns non-zero.
    EXPECT_EQ(WinRemoveSwitchEntry(hsw), 0u);
    EXPECT_TRUE(TestWidgetFromHwnd(hwnd)->windowIconText().isEmpty());
    EXPECT_NE(WinRemoveSwitchEntry(hsw), 0u);
}

} // namespace
