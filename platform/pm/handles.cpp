// Window handles. A handle is an index into the table plus a fixed base, and
// a slot is never given out twice in a run: once its window is gone, the
// number stays dead, so a stale handle can never reach a newer window.
#include "platform/pm/handles.h"

#include <QHash>

#include <memory>
#include <mutex>
#include <thread>

namespace pm {
namespace {

// Below this lie the reserved handles (HWND_DESKTOP and friends) and the
// small numbers a caller might make up.
constexpr HWND kFirstHandle = 0x00010000;

// What other threads may ask about a window.
struct Slot {
    bool alive = false;
    HWND parent = NULLHANDLE;
    ULONG id = 0;
};

struct Table {
    std::mutex mutex;
    std::vector<Slot> cells;                        // guarded by mutex
    std::vector<std::unique_ptr<WindowInfo>> infos; // main thread only
    QHash<const QWidget*, HWND> byWidget;           // main thread only
};

// Never destroyed: a worker may still look a handle up while the process ends.
Table& table()
{
    static Table* t = new Table;
    return *t;
}

bool indexOf(HWND hwnd, std::size_t* index)
{
    if (hwnd < kFirstHandle)
        return false;
    *index = hwnd - kFirstHandle;
    return true;
}

} // namespace

HWND registerWindow(QWidget* widget, const WindowInfo& info)
{
    if (!widget || !onWindowThread())
        return NULLHANDLE;
    Table& t = table();
    HWND hwnd;
    {
        std::lock_guard lock(t.mutex);
        hwnd = kFirstHandle + static_cast<HWND>(t.cells.size());
        t.cells.push_back({true, info.parent, info.id});
    }
    auto record = std::make_unique<WindowInfo>(info);
    record->widget = widget;
    t.infos.push_back(std::move(record));
    t.byWidget.insert(widget, hwnd);
    QObject::connect(widget, &QObject::destroyed, [hwnd] { unregisterWindow(hwnd); });
    return hwnd;
}

void unregisterWindow(HWND hwnd)
{
    Table& t = table();
    std::size_t i;
    if (!indexOf(hwnd, &i))
        return;
    {
        std::lock_guard lock(t.mutex);
        if (i >= t.cells.size() || !t.cells[i].alive)
            return;
        t.cells[i].alive = false;
    }
    if (i < t.infos.size() && t.infos[i]) {
        t.byWidget.remove(t.infos[i]->widget.data());
        t.infos[i].reset();
    }
}

WindowInfo* findWindow(HWND hwnd)
{
    Table& t = table();
    std::size_t i;
    if (!onWindowThread() || !indexOf(hwnd, &i) || i >= t.infos.size())
        return nullptr;
    WindowInfo* info = t.infos[i].get();
    if (!info || !info->widget)
        return nullptr;
    return info;
}

QWidget* widgetFromHwnd(HWND hwnd)
{
    WindowInfo* info = findWindow(hwnd);
    return info ? info->widget.data() : nullptr;
}

HWND hwndFromWidget(const QWidget* widget)
{
    if (!widget || !onWindowThread())
        return NULLHANDLE;
    return table().byWidget.value(widget, NULLHANDLE);
}

bool windowAlive(HWND hwnd)
{
    Table& t = table();
    std::size_t i;
    if (!indexOf(hwnd, &i))
        return false;
    std::lock_guard lock(t.mutex);
    return i < t.cells.size() && t.cells[i].alive;
}

HWND childFromId(HWND hwndParent, ULONG id)
{
    Table& t = table();
    std::lock_guard lock(t.mutex);
    for (std::size_t i = 0; i < t.cells.size(); ++i) {
        const Slot& s = t.cells[i];
        if (s.alive && s.parent == hwndParent && s.id == id)
            return kFirstHandle + static_cast<HWND>(i);
    }
    return NULLHANDLE;
}

std::vector<HWND> childrenOf(HWND hwndParent)
{
    std::vector<HWND> children;
    Table& t = table();
    std::lock_guard lock(t.mutex);
    for (std::size_t i = 0; i < t.cells.size(); ++i) {
        if (t.cells[i].alive && t.cells[i].parent == hwndParent)
            children.push_back(kFirstHandle + static_cast<HWND>(i));
    }
    return children;
}

} // namespace pm

BOOL WinIsWindow(HAB, HWND hwnd)
{
    return pm::windowAlive(hwnd) ? TRUE : FALSE;
}

HWND WinWindowFromID(HWND hwndParent, ULONG id)
{
    if (!pm::windowAlive(hwndParent))
        return NULLHANDLE;
    return pm::childFromId(hwndParent, id);
}

namespace {
void unregisterTree(HWND hwnd)
{
    for (HWND child : pm::childrenOf(hwnd))
        unregisterTree(child);
    pm::unregisterWindow(hwnd);
}
} // namespace

BOOL WinDestroyWindow(HWND hwnd)
{
    QWidget* widget = pm::widgetFromHwnd(hwnd);
    if (!widget)
        return FALSE;
    unregisterTree(hwnd);
    widget->hide();
    widget->deleteLater();
    return TRUE;
}
