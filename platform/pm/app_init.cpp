// WinInitialize and WinTerminate: the application object, its names and the
// German translations of Qt's own dialogs.
#include "platform/pm/app_init.h"

#include "platform/pm/foreign_destroy.h"
#include "platform/pm/window_icon.h"
#include "platform/pmwin.h"

#include <QApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QLibraryInfo>
#include <QPluginLoader>
#include <QTranslator>

#include <dlfcn.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace pm {
namespace {

constexpr HAB kAnchorBlock = 0x0000A001;
constexpr std::chrono::seconds kXProbeDeadline{5};

std::atomic<HAB> g_hab{NULLHANDLE};
std::thread::id g_windowThread;

std::string envValue(const char* name)
{
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

bool connectUnix(const std::string& path)
{
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof(addr.sun_path))
        return false;
    std::memcpy(addr.sun_path, path.data(), path.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const auto len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size());
    const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), len) == 0;
    ::close(fd);
    return ok;
}

using XDisconnect = void (*)(void*);

// The last probe connection that succeeded. An X server resets itself when
// its last client leaves, and one without other clients (a bare virtual
// screen) would then refuse Qt's connection for a moment; so the probe stays
// connected until Qt is.
struct HeldXConnection {
    void* connection = nullptr;
    XDisconnect disconnect = nullptr;
};
HeldXConnection g_heldX;

void releaseHeldXConnection()
{
    if (g_heldX.connection)
        g_heldX.disconnect(g_heldX.connection);
    g_heldX = {};
}

// The X client library the xcb plugin itself is built on, asked for the
// same connection Qt will make: a host that does not answer, a refused
// server and a malformed name all fail here as they would there. It is
// loaded at run time, so nothing beyond Qt is needed to build.
bool xDisplayReachable(const std::string& display, bool* silent)
{
    using Connect = void* (*)(const char*, int*);
    using HasError = int (*)(void*);
    // Left loaded: the xcb plugin loads the same library right after.
    void* library = ::dlopen("libxcb.so.1", RTLD_LAZY | RTLD_LOCAL);
    if (!library)
        return false;
    auto connect = reinterpret_cast<Connect>(::dlsym(library, "xcb_connect"));
    auto hasError = reinterpret_cast<HasError>(::dlsym(library, "xcb_connection_has_error"));
    auto disconnect = reinterpret_cast<XDisconnect>(::dlsym(library, "xcb_disconnect"));
    if (!connect || !hasError || !disconnect)
        return false;
    // A server that takes the connection and never sends its greeting (a
    // stopped server, a forwarded display whose far end is gone) would hold
    // the connect for good: it runs on a helper, which is left behind if the
    // deadline passes, since the start then ends.
    struct Probe {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        bool abandoned = false;
        void* connection = nullptr;
    };
    auto probe = std::make_shared<Probe>();
    std::thread([probe, display, connect, hasError, disconnect] {
        void* connection = connect(display.c_str(), nullptr);
        if (connection && hasError(connection) != 0) {
            disconnect(connection);
            connection = nullptr;
        }
        const std::lock_guard lock(probe->mutex);
        if (probe->abandoned) {
            if (connection)
                disconnect(connection);
            return;
        }
        probe->connection = connection;
        probe->finished = true;
        probe->done.notify_one();
    }).detach();
    std::unique_lock lock(probe->mutex);
    if (!probe->done.wait_for(lock, kXProbeDeadline, [&] { return probe->finished; })) {
        probe->abandoned = true;
        *silent = true;
        return false;
    }
    if (!probe->connection)
        return false;
    releaseHeldXConnection();
    g_heldX = {probe->connection, disconnect};
    return true;
}

std::vector<std::string> pluginDirectories()
{
    std::vector<std::string> dirs;
    if (std::string own = envValue("QT_QPA_PLATFORM_PLUGIN_PATH"); !own.empty())
        dirs.push_back(own);
    const std::string extra = envValue("QT_PLUGIN_PATH");
    std::size_t from = 0;
    while (from <= extra.size() && !extra.empty()) {
        const std::size_t colon = std::min(extra.find(':', from), extra.size());
        if (colon > from)
            dirs.push_back(extra.substr(from, colon - from) + "/platforms");
        from = colon + 1;
    }
    dirs.push_back(QLibraryInfo::path(QLibraryInfo::PluginsPath).toStdString() + "/platforms");
    return dirs;
}

// Whether some platform plugin answers to the name, read from the plugins'
// metadata without loading them, as Qt's own lookup does.
bool platformPluginInstalled(const std::string& name)
{
    const QString key = QString::fromStdString(name);
    for (const std::string& dir : pluginDirectories()) {
        const QDir folder(QString::fromStdString(dir));
        for (const QString& file : folder.entryList(QDir::Files)) {
            const QPluginLoader loader(folder.absoluteFilePath(file));
            const QJsonArray keys = loader.metaData()
                                        .value(QStringLiteral("MetaData"))
                                        .toObject()
                                        .value(QStringLiteral("Keys"))
                                        .toArray();
            for (const QJsonValue& k : keys) {
                if (k.toString().compare(key, Qt::CaseInsensitive) == 0)
                    return true;
            }
        }
    }
    return false;
}

// One entry of a platform list ("name" or "name:options"): whether Qt can
// start it; if not, what could not be reached.
bool platformEntryReachable(const std::string& entry, std::string* why)
{
    // Qt takes the plugin's name in any letter case.
    std::string name = entry.substr(0, entry.find(':'));
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (!platformPluginInstalled(name)) {
        *why = "no Qt platform plugin \"" + name + "\" is installed";
        return false;
    }
    // It waits for a display of its own for good instead of failing.
    if (name == "vkkhrdisplay") {
        *why = "the Qt platform \"" + name + "\" cannot show a window on this desktop";
        return false;
    }
    if (name == "xcb") {
        const std::string display = envValue("DISPLAY");
        if (display.empty()) {
            *why = "no X display (DISPLAY is not set)";
            return false;
        }
        bool silent = false;
        if (!xDisplayReachable(display, &silent)) {
            *why = silent ? "the X display \"" + display + "\" does not answer"
                          : "cannot connect to the X display \"" + display + "\"";
            return false;
        }
        return true;
    }
    if (name.rfind("wayland", 0) == 0) {
        // A socket handed over by the compositor that started the program.
        if (!envValue("WAYLAND_SOCKET").empty())
            return true;
        const std::string display = envValue("WAYLAND_DISPLAY");
        if (!waylandCompositorReachable(display, envValue("XDG_RUNTIME_DIR"))) {
            *why =
                "cannot connect to the Wayland display \"" + (display.empty() ? "wayland-0" : display) + "\"";
            return false;
        }
    }
    return true;
}

// Qt's messages while its platform starts. Qt ends the process when the
// platform it was given cannot start after all (a server gone since the
// probe, a plugin that needs hardware this desktop lacks); that end becomes
// the same orderly one as with no window system. The other messages are
// held and handed on once the platform runs.
struct StartMessage {
    QtMsgType type;
    std::string category;
    QString text;
};
std::mutex g_startMutex;
QtMessageHandler g_previousHandler = nullptr;
std::vector<StartMessage> g_startMessages;
std::string g_startPlatforms;

void startMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    const std::lock_guard lock(g_startMutex);
    if (type == QtFatalMsg) {
        // The reason: what the platform plugin said last (Qt's own end
        // message names no cause), else the end message itself.
        QString reason = text;
        for (auto it = g_startMessages.rbegin(); it != g_startMessages.rend(); ++it) {
            if (it->category.rfind("qt.qpa", 0) == 0) {
                reason = it->text;
                break;
            }
        }
        const std::string detail =
            " (" + reason.left(reason.indexOf(QLatin1Char('\n'))).trimmed().toStdString() + ")";
        std::fprintf(stderr, "tirvosa: the Qt platform \"%s\" could not start%s\n", g_startPlatforms.c_str(),
                     detail.c_str());
        std::fflush(stderr);
        std::_Exit(0);
    }
    g_startMessages.push_back({type, context.category ? context.category : "", text});
}

void beginPlatformStart(const std::string& platforms)
{
    const std::lock_guard lock(g_startMutex);
    g_startPlatforms = platforms;
    g_previousHandler = qInstallMessageHandler(startMessageHandler);
}

// Whether the platform that started has a screen to show a window on; if
// not (a frame-buffer plugin without a frame buffer), Qt would end the
// process at the first window, so the start ends here instead.
bool endPlatformStart()
{
    if (QGuiApplication::primaryScreen() == nullptr) {
        const std::lock_guard lock(g_startMutex);
        qInstallMessageHandler(g_previousHandler);
        g_startMessages.clear();
        std::fprintf(stderr, "tirvosa: the Qt platform \"%s\" has no screen to show a window on\n",
                     g_startPlatforms.c_str());
        return false;
    }
    std::vector<StartMessage> held;
    QtMessageHandler previous = nullptr;
    {
        const std::lock_guard lock(g_startMutex);
        qInstallMessageHandler(g_previousHandler);
        previous = g_previousHandler;
        held.swap(g_startMessages);
    }
    for (const StartMessage& m : held) {
        const QMessageLogContext context(nullptr, 0, nullptr, m.category.c_str());
        if (previous)
            previous(m.type, context, m.text);
        else
            std::fprintf(stderr, "%s\n", qPrintable(m.text));
    }
    return true;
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

PlatformChoice choosePlatform(const PlatformEnvironment& env)
{
    if (!env.qpaPlatform.empty())
        return {env.qpaPlatform, true};
    // A compositor places no window where the program asks, so the saved
    // place would be lost; through its X server (XWayland) it is kept.
    // Wayland stays the fallback should that server not answer.
    if (!env.display.empty() && !env.waylandDisplay.empty())
        return {"xcb;wayland", false};
    if (!env.display.empty())
        return {"xcb", false};
    if (!env.waylandDisplay.empty())
        return {"wayland", false};
    return {"xcb", false};
}

PlatformEnvironment currentPlatformEnvironment()
{
    return {envValue("QT_QPA_PLATFORM"), envValue("DISPLAY"), envValue("WAYLAND_DISPLAY")};
}

bool waylandCompositorReachable(const std::string& waylandDisplay, const std::string& runtimeDir)
{
    const std::string name = waylandDisplay.empty() ? std::string("wayland-0") : waylandDisplay;
    if (name.front() == '/')
        return connectUnix(name);
    return !runtimeDir.empty() && connectUnix(runtimeDir + "/" + name);
}

bool platformReachable(const std::string& platforms, std::string* diagnostic)
{
    // Qt takes the first entry of a ';' list that starts.
    std::string reasons;
    std::size_t from = 0;
    while (from <= platforms.size()) {
        const std::size_t end = std::min(platforms.find(';', from), platforms.size());
        const std::string entry = platforms.substr(from, end - from);
        from = end + 1;
        if (entry.empty())
            continue;
        std::string why;
        if (platformEntryReachable(entry, &why))
            return true;
        reasons += (reasons.empty() ? "" : "; ") + why;
    }
    *diagnostic = reasons.empty() ? std::string("no Qt platform named") : reasons;
    return false;
}

bool displayReachable(std::string* diagnostic)
{
    return platformReachable(choosePlatform(currentPlatformEnvironment()).platforms, diagnostic);
}

} // namespace pm

HAB WinInitialize(ULONG)
{
    if (HAB hab = pm::anchorBlock())
        return hab;
    if (!QApplication::instance()) {
        // Qt ends the process when its platform cannot start, so what it
        // will be asked for is tried first; unreachable is as good as no
        // window system at all.
        const pm::PlatformChoice choice = pm::choosePlatform(pm::currentPlatformEnvironment());
        std::string diagnostic;
        if (!pm::platformReachable(choice.platforms, &diagnostic)) {
            std::fprintf(stderr, "tirvosa: %s\n", diagnostic.c_str());
            return NULLHANDLE;
        }
        // The program takes no arguments; the platform is named to Qt only
        // when the user did not name one. Qt keeps references to these.
        static std::string platform = choice.platforms;
        static char name[] = "tirvosa";
        static char option[] = "-platform";
        static char* argv[] = {name, nullptr, nullptr, nullptr};
        static int argc = 1;
        if (!choice.chosenByUser) {
            argv[argc++] = option;
            argv[argc++] = platform.data();
        }
        pm::beginPlatformStart(choice.platforms);
        new QApplication(argc, argv);
        const bool started = pm::endPlatformStart();
        pm::releaseHeldXConnection();
        if (!started)
            return NULLHANDLE;
    }
    // The window title is the program's own: a display name would make Qt
    // append " — Tirvosa" to it, so only the application name is set.
    QCoreApplication::setApplicationName(QStringLiteral("Tirvosa"));
    QGuiApplication::setDesktopFileName(QStringLiteral("tirvosa"));
    // Windows are hidden, never closed, and the program ends its own loop
    // with WM_QUIT; Qt must not end loops when a message box goes away.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    pm::installWindowIcon();
    pm::watchForeignDestroy();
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
