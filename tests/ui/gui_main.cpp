// The window tests run on Qt's offscreen platform with the program's own
// window layer, started as the program starts it.
#include "platform/pmwin.h"
#include "state/app_state.h"

#include <gtest/gtest.h>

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
    const int rc = RUN_ALL_TESTS();
    // Workers of the tests may still run: end without static destructors.
    std::fflush(nullptr);
    std::_Exit(rc);
}
