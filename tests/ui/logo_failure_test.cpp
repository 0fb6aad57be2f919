// The logo when the program's resources fail it: this test brings its own
// resource lookups in place of the program's, so that the logo template or
// the picture can be missing.
#include "platform/doscalls.h"
#include "platform/pmres.h"
#include "platform/pmwin.h"
#include "platform/test_support.h"
#include "state/app_state.h"
#include "ui/ids.h"
#include "ui/ui.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>

namespace {

bool haveLogoTemplate = false;

const DlgItemTemplate LogoFrame[] = {
    {WC_FRAME, IDD_LOGO, 15, 52, 200, 80, WS_CLIPSIBLINGS | WS_SAVEBITS | FS_BORDER | FS_SCREENALIGN, 0,
     "Dialog Title"},
};
const DlgTemplate LogoTemplate = {IDD_LOGO, 437, 1, LogoFrame};

bool guardHeld()
{
    if (DosRequestMutexSem(AppState.LogoLock, SEM_IMMEDIATE_RETURN) != NO_ERROR)
        return true;
    DosReleaseMutexSem(AppState.LogoLock);
    return false;
}

void serveEventsFor(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
}

class LogoFailureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(DosCreateMutexSem(nullptr, &AppState.LogoLock, 0, FALSE), NO_ERROR);
        AppState.LogoWindow = NULLHANDLE;
    }
    void TearDown() override
    {
        if (AppState.LogoWindow != NULLHANDLE)
            WinSendMsg(AppState.LogoWindow, WM_CLOSE, MPVOID(), MPVOID());
    }
};

// Without a window nothing would ever give the guard back, and no later
// request could show a logo again.
TEST_F(LogoFailureTest, WindowThatCannotBeMadeLeavesTheGuardFree)
{
    haveLogoTemplate = false;
    for (const BOOL atStartup : {TRUE, FALSE, FALSE}) {
        ShowLogo(atStartup);
        EXPECT_EQ(AppState.LogoWindow, NULLHANDLE);
        EXPECT_FALSE(guardHeld());
    }
}

TEST_F(LogoFailureTest, MissingPictureKeepsTheWindowAtItsTemplateSize)
{
    haveLogoTemplate = true;
    ShowLogo(FALSE);
    const HWND logo = AppState.LogoWindow;
    ASSERT_NE(logo, NULLHANDLE);
    SWP before{};
    WinQueryWindowPos(logo, &before);
    ASSERT_GT(before.cx, 0);
    TestWidgetFromHwnd(logo)->repaint();
    serveEventsFor(30);
    SWP after{};
    WinQueryWindowPos(logo, &after);
    EXPECT_EQ(after.cx, before.cx);
    EXPECT_EQ(after.cy, before.cy);
    EXPECT_TRUE(guardHeld());
}

} // namespace

const DlgTemplate* ResQueryDialogTemplate(ULONG idDlg)
{
    return haveLogoTemplate && idDlg == IDD_LOGO ? &LogoTemplate : nullptr;
}

ResourceBytes ResQueryBitmap(ULONG)
{
    return {nullptr, 0};
}
