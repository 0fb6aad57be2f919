// The window system comes up once per test process, as in the program: one
// anchor block and one queue for the main thread.
#include "platform/pmwin.h"
#include "state/app_state.h"

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::testing::InitGoogleTest(&argc, argv);
    AppState.AnchorBlock = WinInitialize(0);
    if (AppState.AnchorBlock == NULLHANDLE)
        return 1;
    const HMQ queue = WinCreateMsgQueue(AppState.AnchorBlock, 100);
    const int rc = RUN_ALL_TESTS();
    WinDestroyMsgQueue(queue);
    WinTerminate(AppState.AnchorBlock);
    return rc;
}
