// Qt's offscreen platform unless the caller chose another; the application
// object and the main thread's queue come from the window layer.
#include "platform/pmwin.h"

#include <gtest/gtest.h>

#include <cstdlib>

// The anchor block of the main thread, for tests whose workers make queues.
HAB g_testAnchorBlock = NULLHANDLE;

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    testing::InitGoogleTest(&argc, argv);
    const HAB hab = WinInitialize(0);
    if (hab == NULLHANDLE)
        return 2;
    g_testAnchorBlock = hab;
    const HMQ hmq = WinCreateMsgQueue(hab, 100);
    const int result = RUN_ALL_TESTS();
    WinDestroyMsgQueue(hmq);
    WinTerminate(hab);
    return result;
}
