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
        m_x = m_start.x;
        m_y = m_start.y;
        m_cx = m_start.cx;
        m_cy = m_start.cy;
        setObjectName(QLatin1String(kTrackerName));
        frame->installEventFilter(this);
        frame->grabKeyboard();
        frame->grabMouse(kind == TrackKind::Move ? Qt::SizeAllCursor : Qt::SizeFDiagCursor);
    }

    ~FrameTracker() override
    {
        if (m_frame) {
            m_frame->removeEventFilter(this);
            m_frame->releaseKeyboard();
            m_frame->releaseMouse();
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

    // dx to the right, dy upward, as the window system counts.
    void change(LONG dx, LONG dy)
    {
        if (dx == 0 && dy == 0)
            return;
        if (m_kind == TrackKind::Move) {
            m_x += dx;
            m_y += dy;
            WinSetWindowPos(m_hwnd, HWND_TOP, m_x, m_y, 0, 0, SWP_MOVE);
            return;
        }
        // Sizing moves the right and the lower edge; the upper edge stays,
        // also where the minimum stops the lower one.
        const LONG top = m_y + m_cy;
        SWP probe{};
        probe.fl = SWP_SIZE;
        probe.cx = m_cx + dx;
        probe.cy = m_cy - dy;
        WinSendMsg(m_hwnd, WM_ADJUSTWINDOWPOS, MPFROMP(&probe), MPVOID());
        m_cx = probe.cx;
        m_cy = probe.cy;
        m_y = top - m_cy;
        WinSetWindowPos(m_hwnd, HWND_TOP, m_x, m_y, m_cx, m_cy, SWP_MOVE | SWP_SIZE);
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
    LONG m_x = 0;
    LONG m_y = 0;
    LONG m_cx = 0;
    LONG m_cy = 0;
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
