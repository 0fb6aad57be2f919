// The logo window and its guard, and the system-menu item that asks for it.
#include "window_fixture.h"

#include "platform/doscalls.h"
#include "ui/ids.h"
#include "ui/ui.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QWidget>

#include <cstring>
#include <optional>

#include <ostream>

namespace {

bool guardHeld()
{
    if (DosRequestMutexSem(AppState.LogoLock, SEM_IMMEDIATE_RETURN) != NO_ERROR)
        return true;
    DosReleaseMutexSem(AppState.LogoLock);
    return false;
}

int shownLogoWindows()
{
    int shown = 0;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && w != Widget(AppState.MainWindow))
            ++shown;
    }
    return shown;
}

bool centredAt400x200(HWND logo)
{
    SWP swp{};
    WinQueryWindowPos(logo, &swp);
    const LONG cx = WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN);
    const LONG cy = WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN);
    return swp.cx == 400 && swp.cy == 200 && swp.x == (cx - 400) / 2 && swp.y == (cy - 200) / 2;
}

class LogoTest : public MainWindowTest {
protected:
    void TearDown() override
    {
        // Leave the guard free for the next test in this process.
        if (guardHeld() && AppState.LogoWindow != NULLHANDLE)
            WinSendMsg(AppState.LogoWindow, WM_CLOSE, MPVOID(), MPVOID());
        MainWindowTest::TearDown();
    }
};

TEST_F(LogoTest, RequestWhileShownRaisesInsteadOfOpening)
{
    ShowLogo(FALSE);
    const HWND first = AppState.LogoWindow;
    ASSERT_NE(first, NULLHANDLE);
    EXPECT_TRUE(guardHeld());
    ASSERT_TRUE(PumpUntil([&] { return centredAt400x200(first); }));
    EXPECT_EQ(shownLogoWindows(), 1);

    ShowLogo(FALSE);
    EXPECT_EQ(AppState.LogoWindow, first);
    PumpFor(30);
    EXPECT_EQ(shownLogoWindows(), 1);
    EXPECT_TRUE(centredAt400x200(first)) << "the raise must neither move nor resize";

    WinSendMsg(first, WM_CLOSE, MPVOID(), MPVOID());
    EXPECT_FALSE(guardHeld());
    EXPECT_FALSE(Widget(first)->isVisible());

    ShowLogo(FALSE);
    EXPECT_NE(AppState.LogoWindow, first);
    EXPECT_TRUE(guardHeld());
    EXPECT_TRUE(PumpUntil([] { return centredAt400x200(AppState.LogoWindow); }));
    EXPECT_EQ(shownLogoWindows(), 1);
}

TEST_F(LogoTest, AnyTimerTickClosesItAndFreesTheGuard)
{
    for (const ULONG timerId : {0u, 1u, 4711u}) {
        ShowLogo(FALSE);
        const HWND logo = AppState.LogoWindow;
        ASSERT_TRUE(Widget(logo)->isVisible());
        WinPostMsg(logo, WM_TIMER, MPFROMSHORT(static_cast<USHORT>(timerId)), MPVOID());
        EXPECT_TRUE(PumpUntil([&] { return !Widget(logo)->isVisible(); })) << "timer id " << timerId;
        EXPECT_FALSE(guardHeld());
    }
}

TEST_F(LogoTest, RepaintPutsItBackToThePictureInTheMiddle)
{
    ShowLogo(FALSE);
    const HWND logo = AppState.LogoWindow;
    ASSERT_TRUE(PumpUntil([&] { return centredAt400x200(logo); }));
    WinSetWindowPos(logo, HWND_TOP, 5, 7, 123, 45, SWP_MOVE | SWP_SIZE);
    ASSERT_FALSE(centredAt400x200(logo));
    Widget(logo)->update();
    EXPECT_TRUE(PumpUntil([&] { return centredAt400x200(logo); }));
    // The frame text never shows: the logo window has no title bar.
    EXPECT_TRUE(Widget(logo)->windowFlags().testFlag(Qt::FramelessWindowHint));
}

TEST_F(LogoTest, ClosingOneLogoDoesNotFreeTheGuardOfANewerOne)
{
    ShowLogo(FALSE);
    const HWND first = AppState.LogoWindow;
    WinSendMsg(first, WM_CLOSE, MPVOID(), MPVOID());
    ShowLogo(FALSE);
    const HWND second = AppState.LogoWindow;
    ASSERT_NE(second, first);
    // A late message to the closed window must leave the shown one guarded.
    WinSendMsg(first, WM_TIMER, MPFROMSHORT(0), MPVOID());
    EXPECT_TRUE(guardHeld());
    ShowLogo(FALSE);
    EXPECT_EQ(AppState.LogoWindow, second);
}

TEST_F(LogoTest, SystemMenuEndsWithProductInfoWhichShowsTheLogo)
{
    LoadTestDatabase({{"AB", "ab"}});
    OpenMainWindow();
    QMenu* menu = SystemMenu();
    ASSERT_NE(menu, nullptr);
    const QList<QAction*> actions = menu->actions();
    ASSERT_GE(actions.size(), 2);
    EXPECT_TRUE(actions[actions.size() - 2]->isSeparator());
    EXPECT_EQ(actions.last()->text(), "Produktinformation...");

    actions.last()->trigger();
    ASSERT_TRUE(PumpUntil(
        [] { return AppState.LogoWindow != NULLHANDLE && Widget(AppState.LogoWindow)->isVisible(); }));
    const HWND logo = AppState.LogoWindow;
    EXPECT_TRUE(PumpUntil([&] { return centredAt400x200(logo); }));

    // Asking again while it is shown opens no second one.
    actions.last()->trigger();
    PumpFor(50);
    EXPECT_EQ(AppState.LogoWindow, logo);
    EXPECT_EQ(shownLogoWindows(), 1);
}

struct PauseCase {
    const char* name;
    std::optional<const char*> value; // LogoDisplayTime as stored, absent when empty
    int atLeastMs;
};

// Failure messages show the case by its name.
void PrintTo(const PauseCase& c, std::ostream* os)
{
    *os << c.name;
}

class StartupLogoTest : public LogoTest, public ::testing::WithParamInterface<PauseCase> {};

// Only a lower bound is looked at: a pause that should not happen at all
// would, for a negative value read as unsigned, last for weeks and so time
// the test out.
TEST_P(StartupLogoTest, PausesOnlyForAPositiveDisplayTime)
{
    const PauseCase& c = GetParam();
    if (c.value) {
        ASSERT_TRUE(PrfWriteProfileData(HINI_USERPROFILE, "PM_ControlPanel", "LogoDisplayTime", *c.value,
                                        static_cast<ULONG>(std::strlen(*c.value) + 1)));
    }
    QElapsedTimer clock;
    clock.start();
    ShowLogo(TRUE);
    EXPECT_GE(clock.elapsed(), c.atLeastMs);
    const HWND logo = AppState.LogoWindow;
    ASSERT_NE(logo, NULLHANDLE);
    EXPECT_TRUE(Widget(logo)->isVisible());
    if (c.atLeastMs > 0) {
        // Painted before the pause, without the message loop: the paint
        // gave the window the picture's size.
        EXPECT_TRUE(centredAt400x200(logo));
    }
    EXPECT_TRUE(guardHeld());
    // A second start-up request while the logo is shown does nothing.
    ShowLogo(TRUE);
    EXPECT_EQ(AppState.LogoWindow, logo);
}

INSTANTIATE_TEST_SUITE_P(DisplayTime, StartupLogoTest,
                         ::testing::Values(PauseCase{"Absent", std::nullopt, 0}, PauseCase{"Zero", "0", 0},
                                           PauseCase{"Negative", "-5", 0}, PauseCase{"Positive", "300", 300}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
