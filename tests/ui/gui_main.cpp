// The window tests run on Qt's offscreen platform with the program's own
// window layer, started as the program starts it.
#include "platform/pmwin.h"
#include "state/app_state.h"

#include <gtest/gtest.h>

#include <QThreadPool>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    char config[] = "/tmp/tirvosa-ui-XXXXXX";
    if (mkdtemp(config) == nullptr)
        return 2;
    setenv("XDG_CONFIG_HOME", config, 1);
    // The system profile must not leak in from the machine.
    setenv("XDG_CONFIG_DIRS", config, 1);

    AppState.AnchorBlock = WinInitialize(0);
    if (AppState.AnchorBlock == NULLHANDLE || WinCreateMsgQueue(AppState.AnchorBlock, 100) == NULLHANDLE) {
        std::fprintf(stderr, "no window system\n");
        return 2;
    }
    // Qt Gui splits large fills across its thread pool. Its pool threads
    // keep one another in lists under the pool's own mutex, which
    // ThreadSanitizer cannot see in Debian's Qt; the buffer moves inside
    // those lists are reported in a stripped function that only the whole
    // of Qt Core could name. One pool thread that never expires makes the
    // same fills with no second thread to meet; the program's own threads
    // never use the pool.
    QThreadPool::globalInstance()->setMaxThreadCount(1);
    QThreadPool::globalInstance()->setExpiryTimeout(-1);
    const int rc = RUN_ALL_TESTS();
    // Workers of the tests may still run: end without static destructors.
    std::fflush(nullptr);
    std::_Exit(rc);
}
