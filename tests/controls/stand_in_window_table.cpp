// The part of the window table that the controls use, for as long as the
// tests are built without the window layer's own. Test-only.
#include "platform/pm/window_table.h"

#include <vector>

namespace pm {

namespace {

std::vector<WindowInfo>& table()
{
    static std::vector<WindowInfo> windows;
    return windows;
}

} // namespace

HWND registerWindow(QWidget* widget, const WindowInfo& info)
{
    table().push_back(info);
    table().back().widget = widget;
    // Handles start above the reserved ones (HWND_DESKTOP and the like).
    return static_cast<HWND>(table().size() + 0x100);
}

WindowInfo* findWindow(HWND hwnd)
{
    if (hwnd <= 0x100 || hwnd - 0x100 > table().size())
        return nullptr;
    WindowInfo& info = table()[hwnd - 0x101];
    return info.widget ? &info : nullptr;
}

QWidget* widgetFromHwnd(HWND hwnd)
{
    WindowInfo* info = findWindow(hwnd);
    return info ? info->widget.data() : nullptr;
}

HWND hwndFromWidget(const QWidget* widget)
{
    for (std::size_t i = 0; i < table().size(); ++i) {
        if (widget && table()[i].widget == widget)
            return static_cast<HWND>(i + 0x101);
    }
    return NULLHANDLE;
}

MRESULT notifyOwner(HWND hwndControl, USHORT code, MPARAM mp2)
{
    WindowInfo* control = findWindow(hwndControl);
    WindowInfo* owner = control ? findWindow(control->owner) : nullptr;
    if (!owner || !owner->proc)
        return nullptr;
    return owner->proc(control->owner, WM_CONTROL, MPFROM2SHORT(static_cast<USHORT>(control->id), code), mp2);
}

} // namespace pm
