#include "platform/pm/frame_tracking.h"

#include "platform/pm/window_table.h"

#include <QCursor>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>

namespace pm {
namespace {

// One press moves by this many pixels; with Ctrl by one, for the last bit.
constexpr LONG kStep = 10;
constexpr LONG kFineStep = 1;

// The tracker is found among the frame's children by this name.
const char* const kTrackerName = "pm_frame_tracker";

// Every change goes through WinSetWindowPos, so the dialog procedure sees
// each one (WM_ADJUSTWINDOWPOS holds the minimum size) as it sees the
// user's own moves.
class FrameTracker final : public QObject {
public:
    FrameTracker(HWND hwnd, QWidget* frame, TrackKind kind)
        : QObject(frame), m_hwnd(hwnd), m_frame(frame), m_kind(kind)
    {
        WinQueryWindowPos(hwnd, &m_start);
        m_top = m_start.y + m_start.cy;
        setObjectName(QLatin1String(kTrackerName));
        frame->installEventFilter(this);
        // A grab without mouse tracking delivers motion only while a button
        // is held; the pointer is followed with none held.
        m_hadMouseTracking = frame->hasMouseTracking();
        frame->setMouseTracking(true);
        frame->grabKeyboard();
        frame->grabMouse(kind == TrackKind::Move ? Qt::SizeAllCursor : Qt::SizeFDiagCursor);
    }

    ~FrameTracker() override
    {
        if (m_frame) {
            m_frame->removeEventFilter(this);
            m_frame->releaseKeyboard();
            m_frame->releaseMouse();
            m_frame->setMouseTracking(m_hadMouseTracking);
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (watched != m_frame)
            return false;
        switch (e->type()) {
        case QEvent::ShortcutOverride:
            // The keys belong to the tracking: Esc must not also close the
            // window, nor F10 open the menu.
            e->accept();
            return true;
        case QEvent::KeyPress:
            onKey(static_cast<QKeyEvent*>(e));
            return true;
        case QEvent::KeyRelease:
            return true;
        case QEvent::MouseMove:
            onPointer(static_cast<QMouseEvent*>(e)->globalPosition().toPoint());
            return true;
        case QEvent::MouseButtonPress:
            finish(Ending::Keep);
            return true;
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
            return true;
        case QEvent::WindowDeactivate:
        case QEvent::Hide:
            finish(Ending::Keep);
            return false;
        default:
            return false;
        }
    }

private:
    enum class Ending { Keep, Undo };

    void onKey(QKeyEvent* e)
    {
        const LONG step = (e->modifiers() & Qt::ControlModifier) ? kFineStep : kStep;
        switch (e->key()) {
        case Qt::Key_Left:
            change(-step, 0);
            break;
        case Qt::Key_Right:
            change(step, 0);
            break;
        case Qt::Key_Up:
            change(0, step);
            break;
        case Qt::Key_Down:
            change(0, -step);
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            finish(Ending::Keep);
            break;
        case Qt::Key_Escape:
            finish(Ending::Undo);
            break;
        default:
            break;
        }
    }

    // The pointer counts from where it stood at its first motion.
    void onPointer(QPoint global)
    {
        if (m_havePointer) {
            const QPoint d = global - m_pointer;
            change(d.x(), -d.y());
        }
        m_pointer = global;
        m_havePointer = true;
    }

    // dx to the right, dy upward, as the window system counts. Each step
    // starts from where the window is, not from where the last step asked
    // it to be: a screen edge or the window manager may have stopped it, and
    // steps counted past that point would be dead keys on the way back.
    void change(LONG dx, LONG dy)
    {
        if (dx == 0 && dy == 0)
            return;
        SWP now{};
        WinQueryWindowPos(m_hwnd, &now);
        if (m_kind == TrackKind::Move) {
            WinSetWindowPos(m_hwnd, HWND_TOP, now.x + dx, now.y + dy, 0, 0, SWP_MOVE);
            return;
        }
        // Sizing moves the right and the lower edge; the upper edge stays
        // where it was when the sizing began, also where the minimum stops
        // the lower one or the screen stops the window from growing.
        SWP probe{};
        probe.fl = SWP_SIZE;
        probe.cx = now.cx + dx;
        probe.cy = now.cy - dy;
        WinSendMsg(m_hwnd, WM_ADJUSTWINDOWPOS, MPFROMP(&probe), MPVOID());
        WinSetWindowPos(m_hwnd, HWND_TOP, now.x, m_top - probe.cy, probe.cx, probe.cy, SWP_MOVE | SWP_SIZE);
        SWP got{};
        WinQueryWindowPos(m_hwnd, &got);
        if (got.y + got.cy != m_top)
            WinSetWindowPos(m_hwnd, HWND_TOP, got.x, m_top - got.cy, 0, 0, SWP_MOVE);
    }

    void finish(Ending ending)
    {
        if (m_finished)
            return;
        m_finished = true;
        if (ending == Ending::Undo) {
            WinSetWindowPos(m_hwnd, HWND_TOP, m_start.x, m_start.y, m_start.cx, m_start.cy,
                            m_kind == TrackKind::Move ? SWP_MOVE : SWP_MOVE | SWP_SIZE);
        }
        deleteLater();
    }

    HWND m_hwnd;
    QPointer<QWidget> m_frame;
    TrackKind m_kind;
    SWP m_start{};
    LONG m_top = 0; // the upper edge while sizing
    bool m_hadMouseTracking = false;
    QPoint m_pointer;
    bool m_havePointer = false;
    bool m_finished = false;
};

} // namespace

void trackFrame(HWND hwnd, TrackKind kind)
{
    QWidget* frame = widgetFromHwnd(hwnd);
    if (!frame || !frame->isWindow() ||
        frame->findChild<QObject*>(QLatin1String(kTrackerName), Qt::FindDirectChildrenOnly))
        return;
    new FrameTracker(hwnd, frame, kind);
}

} // namespace pm
