// Whether a display can be reached is decided before Qt is asked, since Qt
// ends the process when it cannot connect; and which platform Qt is asked for.
#include "platform/pm/app_init.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

namespace {

class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : m_name(name)
    {
        if (const char* old = std::getenv(name))
            m_old = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (m_old)
            setenv(m_name, m_old->c_str(), 1);
        else
            unsetenv(m_name);
    }

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

// An X server that does not answer, a malformed name, a Wayland display
// without a compositor or a platform without its plugin: each one is found
// unreachable here, before Qt would abort on it.
TEST(DisplayCheck, findsWhatQtCouldNotReach)
{
    struct Case {
        const char* platform;
        const char* display;
        const char* wayland;
        bool reachable;
        const char* named; // part of the diagnostic when unreachable
    };
    const Case cases[] = {
        {"offscreen", nullptr, nullptr, true, ""},
        {"xcb", nullptr, nullptr, false, "DISPLAY is not set"},
        {nullptr, nullptr, nullptr, false, "DISPLAY is not set"},
        {nullptr, "", nullptr, false, "DISPLAY is not set"},
        {"xcb", ":65000", nullptr, false, "\":65000\""},
        {nullptr, "unix:65000.0", nullptr, false, "\"unix:65000.0\""},
        {nullptr, ":abc", nullptr, false, "\":abc\""},
        {nullptr, "notadisplay", nullptr, false, "\"notadisplay\""},
        {nullptr, "elsewhere.invalid:0", nullptr, false, "\"elsewhere.invalid:0\""},
        {nullptr, "127.0.0.1:99", nullptr, false, "\"127.0.0.1:99\""},
        // No compositor listens in the empty runtime folder, whether or not
        // the Wayland plugin is installed.
        {nullptr, nullptr, "wayland-9", false, "wayland"},
        {"wayland", nullptr, "wayland-9", false, "wayland"},
        // X first, then Wayland: both are named when neither answers.
        {nullptr, ":65000", "wayland-9", false, "\":65000\"; "},
        {"nosuchplatform", nullptr, nullptr, false, "\"nosuchplatform\""},
        // Qt falls back along a list.
        {"nosuchplatform;offscreen", nullptr, nullptr, true, ""},
        {"xcb;offscreen", nullptr, nullptr, true, ""},
        {"xcb:someoption;nosuchplatform", ":65000", nullptr, false, "\":65000\"; no Qt platform plugin"},
        // Qt takes plugin names in any letter case; so is the display checked.
        {"XCB", nullptr, nullptr, false, "DISPLAY is not set"},
        {"Xcb", ":65000", nullptr, false, "\":65000\""},
        {"OffScreen", nullptr, nullptr, true, ""},
        // Installed, but it waits for a display of its own for good.
        {"vkkhrdisplay", nullptr, nullptr, false, "\"vkkhrdisplay\""},
        {"vkkhrdisplay;offscreen", nullptr, nullptr, true, ""},
    };
    char runtime[] = "/tmp/tirvosa-display-XXXXXX";
    ASSERT_NE(mkdtemp(runtime), nullptr);
    ScopedEnv runtimeDir("XDG_RUNTIME_DIR", runtime);
    ScopedEnv socket("WAYLAND_SOCKET", nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.platform ? c.platform : "-") + " " + (c.display ? c.display : "-") + " " +
                     (c.wayland ? c.wayland : "-"));
        ScopedEnv platform("QT_QPA_PLATFORM", c.platform);
        ScopedEnv display("DISPLAY", c.display);
        ScopedEnv wayland("WAYLAND_DISPLAY", c.wayland);
        std::string diagnostic;
        EXPECT_EQ(pm::displayReachable(&diagnostic), c.reachable);
        EXPECT_EQ(diagnostic.empty(), c.reachable);
        EXPECT_NE(diagnostic.find(c.named), std::string::npos) << diagnostic;
        EXPECT_EQ(diagnostic.find('\n'), std::string::npos) << diagnostic;
    }
    rmdir(runtime);
}

// Where a Wayland session also runs an X server, X is taken: there the
// window is put where the program asks. The user's own choice stands.
TEST(PlatformChoice, prefersXUnlessTheUserChose)
{
    struct Case {
        pm::PlatformEnvironment env;
        pm::PlatformChoice chosen;
    };
    const Case cases[] = {
        {{"", ":0", "wayland-0"}, {"xcb;wayland", false}},
        {{"", ":0", ""}, {"xcb", false}},
        {{"", "", "wayland-0"}, {"wayland", false}},
        {{"", "", ""}, {"xcb", false}},
        {{"wayland", ":0", "wayland-0"}, {"wayland", true}},
        {{"xcb", "", "wayland-0"}, {"xcb", true}},
        {{"wayland;xcb", ":0", "wayland-0"}, {"wayland;xcb", true}},
        {{"offscreen", ":0", "wayland-0"}, {"offscreen", true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("QT_QPA_PLATFORM=" + c.env.qpaPlatform + " DISPLAY=" + c.env.display +
                     " WAYLAND_DISPLAY=" + c.env.waylandDisplay);
        EXPECT_EQ(pm::choosePlatform(c.env), c.chosen);
    }
}

// A listening socket stands in for the compositor.
TEST(DisplayCheck, waylandNeedsAListeningCompositor)
{
    char runtime[] = "/tmp/tirvosa-wayland-XXXXXX";
    ASSERT_NE(mkdtemp(runtime), nullptr);
    const std::string path = std::string(runtime) + "/wayland-5";
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(listen(fd, 4), 0);

    EXPECT_TRUE(pm::waylandCompositorReachable("wayland-5", runtime));
    EXPECT_TRUE(pm::waylandCompositorReachable(path, ""));
    EXPECT_FALSE(pm::waylandCompositorReachable("wayland-5", ""));
    EXPECT_FALSE(pm::waylandCompositorReachable("wayland-6", runtime));
    EXPECT_FALSE(pm::waylandCompositorReachable("", runtime)); // wayland-0

    close(fd);
    unlink(path.c_str());
    rmdir(runtime);
}

} // namespace
