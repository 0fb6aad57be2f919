/*
 * Converts dialog units to pixels through a character cell, and maps rectangles between PM's
 * bottom-up coordinates and Qt's top-down ones. The cell comes from g_base when set, otherwise
 * from the application font, and is read again on every conversion, so setDialogUnitBase changes
 * all later results.
 */
#include "platform/pm/coords.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cstdint>

namespace pm {
namespace {

std::optional<DialogUnitBase> g_base;

} // namespace

DialogUnitBase dialogUnitBase()
{
    if (g_base)
        return *g_base;
    const QFontMetrics fm(QApplication::font());
    // The max keeps the cell at least one pixel each way.
    return {std::max(1, fm.averageCharWidth()), std::max(1, fm.height())};
}

void setDialogUnitBase(std::optional<DialogUnitBase> base)
{
    g_base = base;
}

LONG dialogUnitsToPixelsX(LONG du)
{
    // Integer division truncates: with cxChar 8, 41 units give 41 * 8 / 4 = 82 pixels, and 1 unit
    // gives 2.
    return du * dialogUnitBase().cxChar / 4;
}

LONG dialogUnitsToPixelsY(LONG du)
{
    return du * dialogUnitBase().cyChar / 8;
}

QRect desktopRect()
{
    if (QScreen* s = QGuiApplication::primaryScreen())
        return s->geometry();
    return {};
}

QRect topLevelToQt(LONG x, LONG y, LONG cx, LONG cy)
{
    // Saved places can be any 32-bit number: measured in 64 bits, and what
    // Qt cannot hold is cut to its limits.
    const QRect d = desktopRect();
    const auto fit = [](std::int64_t v) {
        return static_cast<int>(std::clamp<std::int64_t>(v, -QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    };
    const std::int64_t left = std::int64_t{d.x()} + x;
    // The top is the desktop's bottom minus the window's upper edge: desktop at y 0 with height
    // 1080, y 100 and cy 200 give 1080 - 300 = 780.
    const std::int64_t top = std::int64_t{d.y()} + d.height() - (std::int64_t{y} + cy);
    return {fit(left), fit(top), fit(std::max<LONG>(cx, 0)), fit(std::max<LONG>(cy, 0))};
}

void topLevelFromQt(const QRect& r, LONG* x, LONG* y, LONG* cx, LONG* cy)
{
    const QRect d = desktopRect();
    *x = r.x() - d.x();
    *y = d.y() + d.height() - (r.y() + r.height());
    *cx = r.width();
    *cy = r.height();
}

QRect childToQt(LONG x, LONG y, LONG cx, LONG cy, LONG parentHeight)
{
    // The same flip against the parent, with no desktop offset and no clamping.
    return {x, parentHeight - (y + cy), cx, cy};
}

} // namespace pm
