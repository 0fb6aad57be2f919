// Painting a window at once, outside the message loop.
#include "platform/pm/window_table.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QWindow>

BOOL WinUpdateWindow(HWND hwnd)
{
    QWidget* widget = pm::widgetFromHwnd(hwnd);
    if (widget == nullptr || !widget->isVisible())
        return FALSE;
    // A top-level window that was just shown is mapped by the display server
    // in its own time; what is painted before it is exposed never reaches
    // the screen. Wait for that briefly, leaving user input queued.
    if (QWindow* window = widget->window()->windowHandle()) {
        QElapsedTimer waited;
        waited.start();
        while (!window->isExposed() && waited.elapsed() < 500)
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
    }
    widget->repaint();
    QGuiApplication::sync();
    return TRUE;
}
