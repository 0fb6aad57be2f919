// The application object and the anchor block.
#pragma once

#include "platform/os2def.h"

#include <string>

namespace pm {

// The anchor block WinInitialize gave out, NULLHANDLE before.
HAB anchorBlock();
bool onWindowThread();

// What the desktop says about its displays, as the environment gives it.
struct PlatformEnvironment {
    std::string qpaPlatform;    // QT_QPA_PLATFORM: the user's own choice
    std::string display;        // DISPLAY: an X server (XWayland too)
    std::string waylandDisplay; // WAYLAND_DISPLAY
};

// The platform Qt is to start, a name or a ';' list as QT_QPA_PLATFORM
// takes it, and whether the user named it (else the window layer does).
struct PlatformChoice {
    std::string platforms;
    bool chosenByUser = false;
    bool operator==(const PlatformChoice&) const = default;
};

PlatformChoice choosePlatform(const PlatformEnvironment& env);
PlatformEnvironment currentPlatformEnvironment();

// Whether Qt can start one of the platforms, tried before Qt is asked (Qt
// ends the process when it cannot). On false, *diagnostic names what could
// not be reached, in one line.
bool platformReachable(const std::string& platforms, std::string* diagnostic);
// The same for the platform the environment chooses.
bool displayReachable(std::string* diagnostic);

// Whether a compositor listens on the Wayland display's socket (its name
// relative to the runtime folder, or an absolute path; "wayland-0" when
// the name is empty).
bool waylandCompositorReachable(const std::string& waylandDisplay, const std::string& runtimeDir);

} // namespace pm
