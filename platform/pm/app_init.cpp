// WinInitialize and WinTerminate: the application object, its names and the
// German translations of Qt's own dialogs.
#include "platform/pm/app_init.h"

#include "platform/pm/window_icon.h"
#include "platform/pmwin.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace pm {
namespace {

constexpr HAB kAnchorBlock = 0x0000A001;

std::atomic<HAB> g_hab{NULLHANDLE};
std::thread::id g_windowThread;

std::string envValue(const char* name)
{
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

bool connectUnix(const std::string& path, bool abstract)
{
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::size_t offset = abstract ? 1 : 0;
    if (path.size() + offset >= sizeof(addr.sun_path))
        return false;
    std::memcpy(addr.sun_path + offset, path.data(), path.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const auto len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size());
    const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), len) == 0;
    ::close(fd);
    return ok;
}

// ":n", ":n.s", "unix:n" name a local server whose socket can be tried;
// a display on another host is left to Qt.
bool localDisplayReachable(const std::string& display)
{
    const auto colon = display.rfind(':');
    if (colon == std::string::npos)
        return true;
    const std::string host = display.substr(0, colon);
    if (!host.empty() && host != "unix")
        return true;
    std::string number = display.substr(colon + 1);
    number = number.substr(0, number.find('.'));
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const std::string path = "/tmp/.X11-unix/X" + number;
    return connectUnix(path, false) || connectUnix(path, true);
}

} // namespace

HAB anchorBlock()
{
    return g_hab.load(std::memory_order_acquire);
}

bool onWindowThread()
{
    return anchorBlock() != NULLHANDLE && std::this_thread::get_id() == g_windowThread;
}

bool displayReachable(std::string* diagnostic)
{
    const std::string platform = envValue("QT_QPA_PLATFORM");
    if (!platform.empty() && platform.rfind("xcb", 0) != 0)
        return true;
    const std::string display = envValue("DISPLAY");
    if (display.empty()) {
        if (platform.empty() && !envValue("WAYLAND_DISPLAY").empty())
            return true;
        *diagnostic = "qt.qpa.xcb: could not connect to display";
        return false;
    }
    if (!localDisplayReachable(display)) {
        *diagnostic = "qt.qpa.xcb: could not connect to display " + display;
        return false;
    }
    return true;
}

} // namespace pm

HAB WinInitialize(ULONG)
{
    if (HAB hab = pm::anchorBlock())
        return hab;
    if (!QApplication::instance()) {
        std::string diagnostic;
        if (!pm::displayReachable(&diagnostic)) {
            std::fprintf(stderr, "%s\n", diagnostic.c_str());
            return NULLHANDLE;
        }
        // The program passes no arguments; Qt keeps references to these.
        static int argc = 1;
        static char name[] = "tirvosa";
        static char* argv[] = {name, nullptr};
        new QApplication(argc, argv);
    }
    // The window title is the program's own: a display name would make Qt
    // append " — Tirvosa" to it, so only the application name is set.
    QCoreApplication::setApplicationName(QStringLiteral("Tirvosa"));
    QGuiApplication::setDesktopFileName(QStringLiteral("tirvosa"));
    // Windows are hidden, never closed, and the program ends its own loop
    // with WM_QUIT; Qt must not end loops when a message box goes away.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    pm::installWindowIcon();
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (translator->load(QStringLiteral("qtbase_de"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
    pm::g_windowThread = std::this_thread::get_id();
    pm::g_hab.store(pm::kAnchorBlock, std::memory_order_release);
    return pm::kAnchorBlock;
}

BOOL WinTerminate(HAB hab)
{
    // Nothing is torn down: the process ends right after, and its workers may
    // still be sending to windows that must stay valid until then.
    return hab == pm::anchorBlock() && hab != NULLHANDLE ? TRUE : FALSE;
}
