// For tests only, beside the hooks of test_hooks.h: the widget behind a
// window handle, so that a test can drive a window with simulated input the
// way a user would. The program itself never sees a widget.
#pragma once

#include "platform/pm/window_table.h"

inline QWidget* TestWidgetFromHwnd(HWND hwnd)
{
    return pm::widgetFromHwnd(hwnd);
}
