/*
 * Builds a 640 by 400 dialog, registers it as a frame window on the desktop, and adds controls to
 * it through their registered control classes. Each control is registered as a child that the
 * dialog owns. Messages go straight to a window's class procedure, as they would on its own
 * thread. WM_CONTROL notifications that reach the dialog's owner procedure are collected through
 * the one current harness.
 */
#include "harness.h"

#include <QApplication>
#include <QTest>

// The static owner procedure has no harness pointer, so it reaches the latest harness through
// this. The destructor clears it, which drops notifications sent after teardown.
ControlHarness* ControlHarness::s_current = nullptr;

ControlHarness::ControlHarness() : m_dialog(std::make_unique<QWidget>())
{
    m_dialog->resize(640, 400);
    pm::WindowInfo info;
    info.proc = &ControlHarness::ownerProc;
    info.parent = HWND_DESKTOP;
    info.id = 100;
    info.windowClass = WC_FRAME;
    m_owner = pm::registerWindow(m_dialog.get(), info);
    s_current = this;
}

ControlHarness::~ControlHarness()
{
    s_current = nullptr;
}

MRESULT ControlHarness::ownerProc(HWND /*hwnd*/, ULONG msg, MPARAM mp1, MPARAM /*mp2*/)
{
    // The control's id is the low word of mp1 and the notification code is the high word.
    if (msg == WM_CONTROL && s_current)
        s_current->notifications.push_back({SHORT1FROMMP(mp1), SHORT2FROMMP(mp1)});
    return nullptr;
}

HWND ControlHarness::add(ULONG windowClass, ULONG id, ULONG style, const char* text, const QRect& geometry)
{
    const pm::ControlClass* cls = pm::findControlClass(windowClass);
    // An unknown class gives NULLHANDLE and makes no widget.
    if (!cls)
        return NULLHANDLE;
    const DlgItemTemplate item{windowClass, id, 0, 0, 0, 0, style, 0, text};
    QWidget* widget = cls->create(m_dialog.get(), item);
    widget->setGeometry(geometry);
    pm::WindowInfo info;
    info.proc = cls->proc;
    info.parent = m_owner;
    info.owner = m_owner;
    info.id = id;
    info.windowClass = windowClass;
    info.style = style;
    return pm::registerWindow(widget, info);
}

MRESULT ControlHarness::send(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    pm::WindowInfo* info = pm::findWindow(hwnd);
    // An unregistered handle, or one without a procedure, returns nullptr.
    return info && info->proc ? info->proc(hwnd, msg, mp1, mp2) : nullptr;
}

void ControlHarness::show()
{
    m_dialog->show();
    m_dialog->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(m_dialog.get()));
}

int ControlHarness::count(USHORT code) const
{
    int n = 0;
    for (const Notification& note : notifications)
        n += note.code == code;
    return n;
}

void ControlTest::SetUp()
{
    h = std::make_unique<ControlHarness>();
}

void ControlTest::TearDown()
{
    // Destroys the harness first, then processes events so that deferred work runs before the
    // check for windows left shown.
    h.reset();
    QApplication::processEvents();
    for (QWidget* widget : QApplication::topLevelWidgets())
        EXPECT_FALSE(widget->isVisible()) << "left shown: " << widget->metaObject()->className();
}
