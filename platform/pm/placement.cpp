#include "platform/pm/placement.h"

#include <QWidget>

#include <algorithm>

namespace pm {
namespace {

// A rectangle in 64-bit numbers, Qt's way up (y down), right and bottom
// exclusive, so that no input overflows on the way.
struct Box {
    std::int64_t left, top, right, bottom;
    std::int64_t width() const { return right - left; }
    std::int64_t height() const { return bottom - top; }
};

Box boxOf(const QRect& r)
{
    return {r.x(), r.y(), std::int64_t{r.x()} + r.width(), std::int64_t{r.y()} + r.height()};
}

bool intersects(const Box& a, const Box& b)
{
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

std::int64_t overlap(std::int64_t a0, std::int64_t a1, std::int64_t b0, std::int64_t b1)
{
    return std::max<std::int64_t>(0, std::min(a1, b1) - std::max(a0, b0));
}

// The shortest move that brings [start, start + length) inside [lo, hi); a
// span longer than the range keeps its start at lo.
std::int64_t pullInside(std::int64_t start, std::int64_t length, std::int64_t lo, std::int64_t hi)
{
    return std::clamp(start, lo, std::max(lo, hi - length));
}

std::int64_t titleHeight(const QMargins& frame)
{
    return frame.top() > 0 ? frame.top() : AssumedTitleHeight;
}

bool titleReachable(const Box& f, const Box& area, std::int64_t title)
{
    const std::int64_t across = std::min<std::int64_t>(ReachableWidth, f.width());
    return f.top >= area.top && f.top + std::min(title, f.height()) <= area.bottom &&
           overlap(f.left, f.right, area.left, area.right) >= across;
}

} // namespace

QMargins knownOrAssumedFrame(const QMargins& known)
{
    return known.isNull() ? QMargins(0, AssumedTitleHeight, 0, 0) : known;
}

QMargins knownOrAssumedBorders(const QMargins& known)
{
    return known.isNull() ? QMargins(AssumedBorder, AssumedTitleHeight, AssumedBorder, AssumedBorder) : known;
}

QSize largestClientSize(const QRect& workArea, const QMargins& frame)
{
    return {std::max(1, workArea.width() - frame.left() - frame.right()),
            std::max(1, workArea.height() - frame.top() - frame.bottom())};
}

LONG boundedExtent(LONG asked, int largest)
{
    return std::min<LONG>(asked, largest);
}

QRect placeTopLevel(std::int64_t x, std::int64_t y, QSize client, const QRect& desktop,
                    std::span<const QRect> screens, std::span<const QRect> workAreas, const QMargins& frame,
                    PlaceRule rule, FrameSource source)
{
    const std::int64_t cx = std::clamp(client.width(), 0, QWIDGETSIZE_MAX);
    const std::int64_t cy = std::clamp(client.height(), 0, QWIDGETSIZE_MAX);
    const std::int64_t left = std::int64_t{desktop.x()} + x;
    const std::int64_t top = std::int64_t{desktop.y()} + desktop.height() - (y + cy);
    Box f{left - frame.left(), top - frame.top(), left + cx + frame.right(), top + cy + frame.bottom()};

    if (!workAreas.empty()) {
        const Box area = boxOf(workAreas.front());
        bool whole = rule == PlaceRule::WholeFrame;
        if (!whole) {
            whole = std::none_of(screens.begin(), screens.end(),
                                 [&](const QRect& s) { return intersects(f, boxOf(s)); });
        }
        std::int64_t newLeft = f.left;
        std::int64_t newTop = f.top;
        // Until the window manager tells the frame, a title bar that may be
        // within reach is not judged by a height it may not have.
        const Box client{left, top, left + cx, top + cy};
        const bool keptForNow = source == FrameSource::Assumed &&
                                std::any_of(workAreas.begin(), workAreas.end(), [&](const QRect& a) {
                                    return titleReachable(client, boxOf(a), 1);
                                });
        if (whole) {
            newLeft = pullInside(f.left, f.width(), area.left, area.right);
            newTop = pullInside(f.top, f.height(), area.top, area.bottom);
        } else if (!keptForNow && std::none_of(workAreas.begin(), workAreas.end(), [&](const QRect& a) {
                       return titleReachable(f, boxOf(a), titleHeight(frame));
                   })) {
            const std::int64_t title = std::min(titleHeight(frame), f.height());
            const std::int64_t across = std::min<std::int64_t>(ReachableWidth, f.width());
            newTop = pullInside(f.top, title, area.top, area.bottom);
            newLeft =
                std::clamp(f.left, area.left + across - f.width(), std::max(area.left, area.right - across));
        }
        f = {newLeft, newTop, newLeft + f.width(), newTop + f.height()};
    }
    // Whatever was asked, a place that survived unmoved lies within reach of
    // a screen by now, or the layer had no screen to measure against: keep
    // the numbers inside what Qt can hold.
    const auto toInt = [](std::int64_t v) {
        return static_cast<int>(std::clamp<std::int64_t>(v, -QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    };
    return {toInt(f.left + frame.left()), toInt(f.top + frame.top()), static_cast<int>(cx),
            static_cast<int>(cy)};
}

} // namespace pm
