// Whether a display can be reached is decided before Qt is asked, since Qt
// ends the process when it cannot connect.
#include "platform/pm/app_init.h"

#include <gtest/gtest.h>

#include <cstdlib>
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

TEST(DisplayCheck, decidesFromPlatformAndDisplay)
{
    struct Case {
        const char* platform;
        const char* display;
        const char* wayland;
        bool reachable;
    };
    const Case cases[] = {
        {"offscreen", nullptr, nullptr, true},
        {"xcb", nullptr, nullptr, false},
        {nullptr, nullptr, nullptr, false},
        {nullptr, "", nullptr, false},
        {nullptr, nullptr, "wayland-0", true},
        {"xcb", ":65000", nullptr, false},
        {nullptr, "unix:65000.0", nullptr, false},
        {nullptr, ":abc", nullptr, false},
        {nullptr, "elsewhere.example:0", nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.platform ? c.platform : "-") + " " + (c.display ? c.display : "-"));
        ScopedEnv platform("QT_QPA_PLATFORM", c.platform);
        ScopedEnv display("DISPLAY", c.display);
        ScopedEnv wayland("WAYLAND_DISPLAY", c.wayland);
        std::string diagnostic;
        EXPECT_EQ(pm::displayReachable(&diagnostic), c.reachable);
        EXPECT_EQ(diagnostic.empty(), c.reachable);
    }
}

} // namespace
