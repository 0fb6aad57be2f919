#include "platform/pm/foreign_destroy.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QGuiApplication>
#include <QWindow>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace pm {
namespace {

// The DestroyNotify event as the X protocol lays it out on the wire.
struct XDestroyNotify {
    std::uint8_t responseType;
    std::uint8_t pad0;
    std::uint16_t sequence;
    std::uint32_t event;
    std::uint32_t window;
};
constexpr std::uint8_t kDestroyNotify = 17;
// The top bit marks an event sent by another client.
constexpr std::uint8_t kSentEventBit = 0x80;

// Windows Qt destroys itself have lost their platform window by the time
// the event arrives (or were made anew under another id), so a match here
// is a window someone else destroyed.
bool isLiveWindow(std::uint32_t id)
{
    for (QWindow* window : QGuiApplication::allWindows()) {
        if (window->handle() && static_cast<std::uint32_t>(window->winId()) == id)
            return true;
    }
    return false;
}

class ForeignDestroyFilter : public QAbstractNativeEventFilter {
public:
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* /*result*/) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const XDestroyNotify*>(message);
        if ((event->responseType & ~kSentEventBit) != kDestroyNotify || !isLiveWindow(event->window))
            return false;
        std::fprintf(stderr, "tirvosa: window 0x%x was destroyed by another X client\n",
                     static_cast<unsigned>(event->window));
        // As when the X connection breaks: nothing can be shown or saved any
        // more, and the workers are not waited for.
        std::fflush(nullptr);
        std::_Exit(1);
    }
};

} // namespace

void watchForeignDestroy()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    static ForeignDestroyFilter filter;
    QCoreApplication::instance()->installNativeEventFilter(&filter);
}

} // namespace pm
