// Qt's offscreen platform unless the caller chose another; the application
// object comes from the window layer when it is linked in.
#include "platform/pmwin.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    testing::InitGoogleTest(&argc, argv);
#ifdef TIRVOSA_STAND_IN_WINDOW_TABLE
    QApplication app(argc, argv);
#else
    const HAB hab = WinInitialize(0);
    if (hab == NULLHANDLE)
        return 2;
    const HMQ hmq = WinCreateMsgQueue(hab, 100);
#endif
    const int result = RUN_ALL_TESTS();
#ifndef TIRVOSA_STAND_IN_WINDOW_TABLE
    WinDestroyMsgQueue(hmq);
    WinTerminate(hab);
#endif
    return result;
}
