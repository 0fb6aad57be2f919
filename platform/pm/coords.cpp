#include "platform/pm/coords.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace pm {
namespace {

std::optional<DialogUnitBase> g_base;

} // namespace

DialogUnitBase dialogUnitBase()
{
    if (g_base)
        return *g_base;
    const QFontMetrics fm(QApplication::font());
    return {std::max(1, fm.averageCharWidth()), std::max(1, fm.height())};
}

void setDialogUnitBase(std::optional<DialogUnitBase> base)
{
    g_base = base;
}

LONG dialogUnitsToPixelsX(LONG du)
{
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
    const QRect d = desktopRect();
    return {d.x() + x, d.y() + d.height() - (y + cy), cx, cy};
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
    return {x, parentHeight - (y + cy), cx, cy};
}

QRect keepOnScreen(const QRect& r)
{
    for (QScreen* s : QGuiApplication::screens()) {
        if (s->geometry().intersects(r))
            return r;
    }
    QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary)
        return r;
    const QRect area = primary->availableGeometry();
    QRect moved = r;
    // Pull it in by the shortest way; a window larger than the screen keeps
    // its top-left corner on it, where the title bar is.
    moved.moveLeft(std::clamp(r.x(), area.left(), std::max(area.left(), area.right() + 1 - r.width())));
    moved.moveTop(std::clamp(r.y(), area.top(), std::max(area.top(), area.bottom() + 1 - r.height())));
    return moved;
}

} // namespace pm
