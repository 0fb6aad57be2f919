// Start-up time and peak memory of Tirvosa against a bare Qt window, started
// the same way by the same harness, alternately, in one run.
//
// A run counts from just before fork() to the moment the program's list shows
// text on the screen: the harness watches the X server for the window to be
// mapped, then reads back the list's part of the window until dark text on a
// light ground appears (Tirvosa fills its list on a worker thread after the
// window is built, so "mapped" alone would stop the clock too early). The
// program is then ended with SIGTERM and its peak resident memory taken from
// wait4(). The settings folders are empty, so no LogoDisplayTime pause applies.
//
//   bench_startup [--runs N] [TIRVOSA BARE_WINDOW]    (needs DISPLAY; the
//   programs default to the ones built beside it)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Target {
    const char* label;
    std::string program;
    std::string titlePrefix;
    // The part of the window where the list's items appear, as fractions of
    // the window's width and height from its top-left corner.
    double left, top, right, bottom;
};

struct Sample {
    double ms = 0;
    double firstMapMs = 0; // the program's first window on the screen (Tirvosa's is its logo)
    long peakKiB = 0;
};

Display* g_display = nullptr;

std::string windowTitle(Window w)
{
    Atom utf8 = XInternAtom(g_display, "UTF8_STRING", False);
    Atom netName = XInternAtom(g_display, "_NET_WM_NAME", False);
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(g_display, w, netName, 0, 1024, False, utf8, &type, &format, &count, &after,
                           &data) == Success &&
        data) {
        title.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
    }
    return title;
}

long windowPid(Window w)
{
    Atom pidAtom = XInternAtom(g_display, "_NET_WM_PID", False);
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    long pid = -1;
    if (XGetWindowProperty(g_display, w, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                           &data) == Success &&
        data && count == 1) {
        pid = static_cast<long>(*reinterpret_cast<unsigned long*>(data));
    }
    if (data)
        XFree(data);
    return pid;
}

// True when the region shows some dark text on a mostly light ground: an
// unpainted window is uniform (or the server's weave), a painted empty list is
// light only. The screen is read, not the window: a window that reaches past
// the screen's edge (the main window's template place does) has no contents
// there to read.
bool showsText(Window w, const Target& t)
{
    XWindowAttributes attrs;
    if (!XGetWindowAttributes(g_display, w, &attrs) || attrs.map_state != IsViewable)
        return false;
    const Window root = DefaultRootWindow(g_display);
    int originX = 0, originY = 0;
    Window child;
    if (!XTranslateCoordinates(g_display, w, root, 0, 0, &originX, &originY, &child))
        return false;
    const int screenW = DisplayWidth(g_display, DefaultScreen(g_display));
    const int screenH = DisplayHeight(g_display, DefaultScreen(g_display));
    const int x0 = std::max(0, originX + int(attrs.width * t.left));
    const int y0 = std::max(0, originY + int(attrs.height * t.top));
    const int x1 = std::min(screenW, originX + int(attrs.width * t.right));
    const int y1 = std::min(screenH, originY + int(attrs.height * t.bottom));
    if (x1 - x0 < 8 || y1 - y0 < 8)
        return false;
    XImage* image =
        XGetImage(g_display, root, x0, y0, unsigned(x1 - x0), unsigned(y1 - y0), AllPlanes, ZPixmap);
    if (!image)
        return false;
    long dark = 0, light = 0;
    for (int j = 0; j < y1 - y0; ++j) {
        for (int i = 0; i < x1 - x0; ++i) {
            const unsigned long p = XGetPixel(image, i, j);
            const int r = int((p >> 16) & 0xff), g = int((p >> 8) & 0xff), b = int(p & 0xff);
            const int luma = (r * 299 + g * 587 + b * 114) / 1000;
            if (luma < 80)
                ++dark;
            else if (luma > 200)
                ++light;
        }
    }
    XDestroyImage(image);
    const long all = long(x1 - x0) * (y1 - y0);
    return dark * 1000 >= all * 2 && dark * 4 <= all && light * 2 >= all;
}

// A window may go away between an event and a request about it; that is no
// reason to end the harness.
int ignoreXErrors(Display*, XErrorEvent*)
{
    return 0;
}

bool runOnce(const Target& t, const char* configHome, Sample& out)
{
    XSync(g_display, True); // drop the events of earlier runs
    const Clock::time_point start = Clock::now();
    const pid_t pid = fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        // Neither the user's nor a system-wide LogoDisplayTime may apply.
        setenv("XDG_CONFIG_HOME", configHome, 1);
        setenv("XDG_CONFIG_DIRS", configHome, 1);
        execl(t.program.c_str(), t.program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }

    Window found = 0;
    bool shown = false;
    const Clock::time_point deadline = start + std::chrono::seconds(30);
    while (!shown && Clock::now() < deadline) {
        while (!found && XPending(g_display)) {
            XEvent ev;
            XNextEvent(g_display, &ev);
            if (ev.type != MapNotify || windowPid(ev.xmap.window) != pid)
                continue;
            if (out.firstMapMs == 0)
                out.firstMapMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            if (windowTitle(ev.xmap.window).rfind(t.titlePrefix, 0) == 0)
                found = ev.xmap.window;
        }
        if (found && showsText(found, t)) {
            shown = true;
            break;
        }
        int status;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            std::fprintf(stderr, "bench_startup: %s ended before its window showed\n", t.label);
            return false;
        }
        usleep(500);
    }
    out.ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();

    kill(pid, SIGTERM);
    int status;
    struct rusage usage {};
    if (wait4(pid, &status, 0, &usage) != pid)
        return false;
    out.peakKiB = usage.ru_maxrss;
    if (!shown)
        std::fprintf(stderr, "bench_startup: %s showed no list within 30 s\n", t.label);
    return shown;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

} // namespace

int main(int argc, char** argv)
{
    int runs = 9;
    std::vector<std::string> programs;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (std::strncmp(argv[i], "--benchmark", 11) == 0)
            continue; // options meant for the Google Benchmark programs beside this one
        else
            programs.push_back(argv[i]);
    }
#if defined(TIRVOSA_EXE) && defined(BARE_WINDOW_EXE)
    if (programs.empty())
        programs = {TIRVOSA_EXE, BARE_WINDOW_EXE};
#endif
    if (programs.size() != 2) {
        std::fprintf(stderr, "usage: bench_startup [--runs N] TIRVOSA BARE_WINDOW\n");
        return 2;
    }
    g_display = XOpenDisplay(nullptr);
    if (!g_display) {
        std::fprintf(stderr, "bench_startup: no X display (set DISPLAY)\n");
        return 1;
    }
    XSetErrorHandler(ignoreXErrors);
    XSelectInput(g_display, DefaultRootWindow(g_display), SubstructureNotifyMask);

    char configHome[] = "/tmp/tirvosa-bench.XXXXXX";
    if (!mkdtemp(configHome))
        return 1;

    // The main window's list sits in the left part below the letter spin
    // button; the bare window's three items at the top of its list.
    const Target targets[] = {
        {"tirvosa", programs[0], "Tirvosa, ", 0.05, 0.35, 0.38, 0.93},
        {"bare", programs[1], "Tirvosa bare window", 0.02, 0.01, 0.30, 0.22},
    };
    std::vector<double> ms[2], firstMap[2], kib[2];
    for (int round = 0; round <= runs; ++round) {
        for (int k = 0; k < 2; ++k) {
            Sample s;
            if (!runOnce(targets[k], configHome, s)) {
                rmdir(configHome);
                return 1;
            }
            if (round == 0)
                continue; // the first round only warms the caches
            ms[k].push_back(s.ms);
            firstMap[k].push_back(s.firstMapMs);
            kib[k].push_back(double(s.peakKiB));
        }
    }
    rmdir(configHome);

    std::printf("medians of %d runs each, taken alternately\n", runs);
    std::printf("%-10s %16s %16s %16s\n", "program", "first window ms", "list shown ms", "peak RSS MiB");
    for (int k = 0; k < 2; ++k)
        std::printf("%-10s %16.1f %16.1f %16.1f\n", targets[k].label, median(firstMap[k]), median(ms[k]),
                    median(kib[k]) / 1024.0);
    std::printf("ratio startup_vs_bare %.2f\n", median(ms[0]) / median(ms[1]));
    std::printf("ratio peak_rss_vs_bare %.2f\n", median(kib[0]) / median(kib[1]));
    XCloseDisplay(g_display);
    return 0;
}
