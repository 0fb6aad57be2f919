// Qt's offscreen platform unless the caller chose another; the application
// object and the main thread's queue come from the window layer.
#include "platform/pmwin.h"

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    testing::InitGoogleTest(&argc, argv);
    const HAB hab = WinInitialize(0);
    if (hab == NULLHANDLE)
        return 2;
    if (WinCreateMsgQueue(hab, 100) == NULLHANDLE)
        return 3;
    return RUN_ALL_TESTS();
}
