// Internal to the window layer: the table behind window handles, and the plug
// that each control class provides. Not for use outside platform/pm.
#pragma once

#include "platform/pmres.h"
#include "platform/pmwin.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <string_view>

namespace pm {

// What the layer knows of one window. Handles index a table of these; a
// handle carries a generation so that a stale one is recognised.
struct WindowInfo {
    QPointer<QWidget> widget;
    PFNWP proc = nullptr;     // window procedure (dialog procedure or control class procedure)
    HWND parent = NULLHANDLE; // HWND_DESKTOP for top-level windows
    HWND owner = NULLHANDLE;  // receives WM_CONTROL from controls
    ULONG id = 0;
    ULONG windowClass = 0;
    ULONG style = 0;
    // The PM rectangle relative to the parent, in pixels, origin lower left.
    // Kept so that a control stays where the program put it when its parent
    // is resized.
    LONG x = 0, y = 0, cx = 0, cy = 0;
};

// Main thread only.
HWND registerWindow(QWidget* widget, const WindowInfo& info);
WindowInfo* findWindow(HWND hwnd);
QWidget* widgetFromHwnd(HWND hwnd);
HWND hwndFromWidget(const QWidget* widget);

// The layer's own messages, answered by every control class procedure so that
// WinSetWindowText and WinQueryWindowText work on any window.
// WM_PM_SETWINDOWTEXT: mp1 = const char* (code page 437, NUL-terminated); returns TRUE.
// WM_PM_QUERYWINDOWTEXT: mp1 = LONG buffer size, mp2 = char* buffer; copies at
// most size - 1 bytes and a NUL, returns the count copied.
inline constexpr ULONG WM_PM_SETWINDOWTEXT = 0x0FF0;
inline constexpr ULONG WM_PM_QUERYWINDOWTEXT = 0x0FF1;

// Sends WM_CONTROL(MPFROM2SHORT(id, code), mp2) to the control's owner.
// Controls call it from their Qt signal handlers, on the main thread.
MRESULT notifyOwner(HWND hwndControl, USHORT code, MPARAM mp2);
// Posts WM_COMMAND(id, MPFROM2SHORT(source, FALSE)) to a window.
void postCommand(HWND hwnd, USHORT id, USHORT source);

// Code page 437 for display; text typed by the user goes back as code page
// 437 with '?' for characters that have no form there.
QString fromCp437(std::string_view bytes);
QByteArray toCp437(const QString& text);

// A control class: builds its widget from a template item and answers the
// messages sent to its windows.
struct ControlClass {
    ULONG windowClass;
    QWidget* (*create)(QWidget* parent, const DlgItemTemplate& item);
    PFNWP proc;
};
const ControlClass* findControlClass(ULONG windowClass);

// Classes added at run time are found before the built-in ones; a test uses
// this to put a recording control into a dialog. Main thread only.
void addControlClass(const ControlClass* cls);

// Lets each static text of a dialog name, for assistive technology, the
// focusable control that stands to its right on the same row. WinLoadDlg
// calls it once all controls exist and are placed: a label may come before
// its control in the template.
void resolveLabelBuddies(QWidget* dialog);

} // namespace pm
