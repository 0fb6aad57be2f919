#include "platform/pm/frame_window.h"

#include "platform/pm/coords.h"
#include "platform/pm/geometry.h"
#include "platform/pm/handles.h"
#include "platform/pm/msg_queue.h"
#include "platform/pm/system_menu.h"
#include "platform/pm/x11_window_state.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMetaObject>
#include <QPainter>
#include <QShortcut>
#include <QShowEvent>
#include <QWindow>

namespace pm {
namespace {

Qt::WindowFlags flagsFor(ULONG style, ULONG frameFlags)
{
    if (!(frameFlags & FCF_TITLEBAR)) {
        // A bare bordered frame (the logo): a splash screen to window
        // managers, so no decoration and no task bar entry, and it takes no
        // focus from the window the user is working in.
        return Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus;
    }
    Qt::WindowFlags f =
        Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
    if (frameFlags & FCF_SYSMENU)
        f |= Qt::WindowSystemMenuHint;
    if (frameFlags & FCF_MINBUTTON)
        f |= Qt::WindowMinimizeButtonHint;
    if ((frameFlags & FCF_MAXBUTTON) && (style & FS_SIZEBORDER))
        f |= Qt::WindowMaximizeButtonHint;
    return f;
}

} // namespace

FrameWindow::FrameWindow(ULONG style, ULONG frameFlags)
    : QWidget(nullptr, flagsFor(style, frameFlags)), m_frameFlags(frameFlags), m_style(style)
{
    setAttribute(Qt::WA_DeleteOnClose, false);
    setAutoFillBackground(true);
    if (frameFlags & FCF_SYSMENU) {
        // Window managers keep their own window menu closed to programs, so
        // the system menu is reached from the window itself as well.
        for (const QKeySequence& key : {QKeySequence(Qt::Key_F10), QKeySequence(Qt::ALT | Qt::Key_Space)}) {
            auto* shortcut = new QShortcut(key, this);
            shortcut->setContext(Qt::WindowShortcut);
            connect(shortcut, &QShortcut::activated, this, [this] { openSystemMenu(); });
        }
    }
}

FrameWindow::~FrameWindow()
{
    endPainter();
}

void FrameWindow::showEvent(QShowEvent* e)
{
    // The show event comes before the window is mapped: the last moment at
    // which a window manager takes the logo's states as it first shows it.
    if (!(m_frameFlags & FCF_TITLEBAR) && !e->spontaneous())
        keepOutOfTaskLists(this);
    QWidget::showEvent(e);
}

bool FrameWindow::sizeable() const
{
    return (m_style & FS_SIZEBORDER) != 0;
}

void FrameWindow::setTitleBytes(const std::string& bytes)
{
    m_title = bytes;
    // A frame without a title bar never shows its text; window lists and
    // task bars that read a name for it get the program's.
    setWindowTitle(m_frameFlags & FCF_TITLEBAR ? fromCp437(bytes) : QCoreApplication::applicationName());
}

void FrameWindow::setSystemMenu(SystemMenu* menu)
{
    m_systemMenu = menu;
}

void FrameWindow::openSystemMenu()
{
    if (m_systemMenu)
        m_systemMenu->popup();
}

QPainter* FrameWindow::painter()
{
    if (!m_paintEvent)
        return nullptr;
    if (!m_painter)
        m_painter = new QPainter(this);
    return m_painter;
}

QRect FrameWindow::paintRect() const
{
    return m_paintEvent ? m_paintEvent->rect() : QRect();
}

void FrameWindow::endPainter()
{
    delete m_painter;
    m_painter = nullptr;
}

void FrameWindow::rememberPlacement(LONG x, LONG y, PlaceRule rule, bool frameAssumed)
{
    if (frameAssumed)
        m_placeAgain = Placement{x, y, rule};
    else
        m_placeAgain.reset();
}

void FrameWindow::learnMinimumSize()
{
    WindowInfo* info = findWindow(m_hwnd);
    if (!info)
        return;
    SWP probe = currentSwp(m_hwnd, *info);
    probe.fl = SWP_SIZE;
    probe.cx = 0;
    probe.cy = 0;
    WinSendMsg(m_hwnd, WM_ADJUSTWINDOWPOS, MPFROMP(&probe), MPVOID());
    if (probe.cx > 0 || probe.cy > 0)
        setMinimumSize(std::max<LONG>(probe.cx, 0), std::max<LONG>(probe.cy, 0));
}

void FrameWindow::paintEvent(QPaintEvent* e)
{
    WindowInfo* info = findWindow(m_hwnd);
    if (!info || !info->proc) {
        QWidget::paintEvent(e);
        return;
    }
    m_paintEvent = e;
    // Called directly: a paint is no place to serve other threads' sends.
    info->proc(m_hwnd, WM_PAINT, MPVOID(), MPVOID());
    endPainter();
    m_paintEvent = nullptr;
}

void FrameWindow::closeEvent(QCloseEvent* e)
{
    // The close button and Alt+F4 ask; the dialog procedure decides.
    e->ignore();
    postMessage(m_hwnd, WM_CLOSE, MPVOID(), MPVOID(), Coalesce::Yes);
}

void FrameWindow::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    if (m_systemMenu)
        m_systemMenu->placeInCorner();
    followGeometryFromOutside();
    placeAgainSoon();
}

void FrameWindow::moveEvent(QMoveEvent* e)
{
    QWidget::moveEvent(e);
    followGeometryFromOutside();
    placeAgainSoon();
}

// A window manager that keeps the client where it was asked for sends no
// move when it maps the window; by the first expose it has told the frame.
bool FrameWindow::event(QEvent* e)
{
    if (e->type() == QEvent::Show && windowHandle() && m_watchedHandle != windowHandle()) {
        m_watchedHandle = windowHandle();
        m_watchedHandle->installEventFilter(this);
    }
    return QWidget::event(e);
}

bool FrameWindow::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == windowHandle() && e->type() == QEvent::Expose)
        placeAgainSoon();
    return QWidget::eventFilter(watched, e);
}

// Queued: the events that tell the frame are no place to move the window.
void FrameWindow::placeAgainSoon()
{
    if (m_placeAgain)
        QMetaObject::invokeMethod(
            this, [this] { placeAgainIfFrameTold(); }, Qt::QueuedConnection);
}

// Once only, so that the window never fights the user or the window manager
// over its place; a window the user made maximised or minimised meanwhile
// keeps what the user chose.
void FrameWindow::placeAgainIfFrameTold()
{
    if (!m_placeAgain || !isVisible() || !windowHandle() || windowHandle()->frameMargins().isNull())
        return;
    const Placement asked = *m_placeAgain;
    m_placeAgain.reset();
    if (!isMaximized() && !isMinimized())
        placeAgainWithToldFrame(m_hwnd, asked.x, asked.y, asked.rule);
}

void FrameWindow::changeEvent(QEvent* e)
{
    QWidget::changeEvent(e);
    if (e->type() == QEvent::WindowStateChange)
        followGeometryFromOutside();
}

void FrameWindow::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
        WinSendMsg(m_hwnd, WM_COMMAND, MPFROMSHORT(DID_CANCEL), MPFROM2SHORT(CMDSRC_ACCELERATOR, FALSE));
        return;
    }
    QWidget::keyPressEvent(e);
}

void FrameWindow::contextMenuEvent(QContextMenuEvent* e)
{
    if (m_systemMenu) {
        m_systemMenu->popup();
        e->accept();
        return;
    }
    QWidget::contextMenuEvent(e);
}

// A change that the window manager made (the user's drag, a maximise done
// from the title bar) reaches the procedure as the layer's own changes do:
// WM_ADJUSTWINDOWPOS may correct it, WM_WINDOWPOSCHANGED reports it.
void FrameWindow::followGeometryFromOutside()
{
    if (m_applying || m_following || !isVisible())
        return;
    m_following = true;
    followOutsideChange(m_hwnd, *this);
    m_following = false;
}

FrameWindow* frameFromHwnd(HWND hwnd)
{
    return dynamic_cast<FrameWindow*>(widgetFromHwnd(hwnd));
}

} // namespace pm
