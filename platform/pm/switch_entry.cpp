// The task-list entry. On a Linux desktop the task bar shows the window's
// icon text and groups it by the application id ("tirvosa", set at start).
#include "platform/pm/app_init.h"
#include "platform/pm/window_table.h"

#include <QPointer>

#include <cstring>
#include <map>

namespace {

std::map<HSWITCH, QPointer<QWidget>>& entries()
{
    static auto* e = new std::map<HSWITCH, QPointer<QWidget>>;
    return *e;
}

HSWITCH g_nextEntry = 1;

} // namespace

HSWITCH WinCreateSwitchEntry(HAB, const SWCNTRL* pswctl)
{
    if (!pswctl || !pm::onWindowThread())
        return NULLHANDLE;
    QWidget* w = pm::widgetFromHwnd(pswctl->hwnd);
    if (!w)
        return NULLHANDLE;
    const char* title = pswctl->szSwtitle;
    w->setWindowIconText(pm::fromCp437(std::string_view(title, strnlen(title, sizeof(pswctl->szSwtitle)))));
    const HSWITCH hsw = g_nextEntry++;
    entries()[hsw] = w;
    return hsw;
}

ULONG WinRemoveSwitchEntry(HSWITCH hsw)
{
    if (!pm::onWindowThread())
        return 1;
    auto it = entries().find(hsw);
    if (it == entries().end())
        return 1;
    if (it->second)
        it->second->setWindowIconText(QString());
    entries().erase(it);
    return 0;
}
