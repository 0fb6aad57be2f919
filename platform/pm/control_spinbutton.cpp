#include "platform/pm/control_spinbutton.h"

#include "platform/pm/control_text.h"
#include "platform/pm/window_table.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionSpinBox>

namespace pm {

namespace {

constexpr int wheelPauseMs = 400;

} // namespace

SpinButton::SpinButton(QWidget* parent, ULONG style) : QSpinBox(parent)
{
    setRange(0, 0);
    setWrapping(true);
    setAccelerated(false);
    // The value is chosen, never typed; QAbstractSpinBox::setReadOnly would
    // also stop the arrows, so only the text is made read-only.
    lineEdit()->setReadOnly(true);
    setAlignment((style & SPBS_JUSTRIGHT) ? Qt::AlignRight | Qt::AlignVCenter
                                          : Qt::AlignLeft | Qt::AlignVCenter);
    setFocusPolicy(Qt::StrongFocus);
    m_wheelPause.setSingleShot(true);
    m_wheelPause.setInterval(wheelPauseMs);
    connect(&m_wheelPause, &QTimer::timeout, this, &SpinButton::endWheelSpin);
}

QString SpinButton::textFromValue(int value) const
{
    if (value < 0 || value >= static_cast<int>(m_values.size()))
        return {};
    return fromCp437(m_values[static_cast<std::size_t>(value)]);
}

int SpinButton::valueFromText(const QString& text) const
{
    const QByteArray bytes = toCp437(text);
    for (std::size_t i = 0; i < m_values.size(); ++i) {
        if (m_values[i] == std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())))
            return static_cast<int>(i);
    }
    return value();
}

QValidator::State SpinButton::validate(QString& text, int& /*pos*/) const
{
    return text == textFromValue(value()) ? QValidator::Acceptable : QValidator::Invalid;
}

void SpinButton::endSpin()
{
    if (HWND hwnd = hwndFromWidget(this))
        notifyOwner(hwnd, SPBN_ENDSPIN, MPFROMLONG(hwnd));
}

bool SpinButton::onArrow(const QPoint& pos) const
{
    QStyleOptionSpinBox option;
    initStyleOption(&option);
    const QStyle::SubControl hit = style()->hitTestComplexControl(QStyle::CC_SpinBox, &option, pos, this);
    return hit == QStyle::SC_SpinBoxUp || hit == QStyle::SC_SpinBoxDown;
}

bool SpinButton::isSpinKey(int key)
{
    return key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp || key == Qt::Key_PageDown;
}

void SpinButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && isEnabled() && onArrow(event->position().toPoint()))
        m_mouseSpin = true;
    QSpinBox::mousePressEvent(event);
}

void SpinButton::mouseReleaseEvent(QMouseEvent* event)
{
    QSpinBox::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && m_mouseSpin) {
        m_mouseSpin = false;
        endSpin();
    }
}

void SpinButton::keyPressEvent(QKeyEvent* event)
{
    if (isSpinKey(event->key()) && !event->isAutoRepeat())
        m_spinKey = event->key();
    // A typed letter or digit goes to the value it begins, as a whole spin of
    // its own; the text itself is never edited.
    const QString text = event->text();
    if (text.size() == 1 && text.front().isLetterOrNumber() &&
        !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        if (jumpToTyped(text))
            endSpin();
        event->accept();
        return;
    }
    QSpinBox::keyPressEvent(event);
}

bool SpinButton::jumpToTyped(const QString& text)
{
    const QByteArray typed = toCp437(text);
    const auto count = static_cast<int>(m_values.size());
    if (typed.size() != 1 || count == 0)
        return false;
    const unsigned char key = foldCp437(static_cast<unsigned char>(typed.front()));
    // Onward from the value shown, wrapping round, so that repeating a key
    // walks through values that begin alike.
    for (int k = 1; k <= count; ++k) {
        const int index = (value() + k) % count;
        const std::string& candidate = m_values[static_cast<std::size_t>(index)];
        if (!candidate.empty() && foldCp437(static_cast<unsigned char>(candidate.front())) == key) {
            if (index == value())
                return false;
            setValue(index);
            return true;
        }
    }
    return false;
}

void SpinButton::keyReleaseEvent(QKeyEvent* event)
{
    QSpinBox::keyReleaseEvent(event);
    // While a key is held the system repeats it as release/press pairs
    // marked auto-repeat; only the real release ends the spin.
    if (event->key() == m_spinKey && !event->isAutoRepeat()) {
        m_spinKey = 0;
        endSpin();
    }
}

void SpinButton::wheelEvent(QWheelEvent* event)
{
    const int before = value();
    QSpinBox::wheelEvent(event);
    if (value() == before)
        return;
    m_wheelPause.start();
    if (!m_wheelSpin) {
        m_wheelSpin = true;
        QCoreApplication::instance()->installEventFilter(this);
    }
}

void SpinButton::endWheelSpin()
{
    if (!m_wheelSpin)
        return;
    m_wheelSpin = false;
    m_wheelPause.stop();
    QCoreApplication::instance()->removeEventFilter(this);
    endSpin();
}

bool SpinButton::isInputElsewhere(QObject* watched, const QEvent* event) const
{
    // Input from the window system reaches the top-level window first, which
    // hands it on to the widget it is meant for; only there can it be told
    // whether it belongs to this spin.
    if (watched->isWindowType())
        return false;
    switch (event->type()) {
    case QEvent::Wheel: {
        // Further notches on the spin button belong to the same spin.
        auto* widget = qobject_cast<QWidget*>(watched);
        return !(widget && (widget == this || isAncestorOf(widget)));
    }
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::TouchBegin:
    case QEvent::InputMethod:
        return true;
    default:
        return false;
    }
}

bool SpinButton::eventFilter(QObject* watched, QEvent* event)
{
    // While a wheel spin waits for its pause, any other input ends it first:
    // a letter typed elsewhere must be counted from the letter the wheel
    // left, and the late end must not confirm another one after it.
    if (m_wheelSpin && isInputElsewhere(watched, event))
        endWheelSpin();
    return QSpinBox::eventFilter(watched, event);
}

void SpinButton::contextMenuEvent(QContextMenuEvent* event)
{
    // The standard menu offers steps up and down; a step chosen there is a
    // whole spin of its own.
    const int before = value();
    QSpinBox::contextMenuEvent(event);
    if (value() != before)
        endSpin();
}

void SpinButton::focusOutEvent(QFocusEvent* event)
{
    QSpinBox::focusOutEvent(event);
    // A key whose release goes to another widget still ends its spin.
    if (m_spinKey) {
        m_spinKey = 0;
        endSpin();
    }
}

MRESULT SpinButton::handle(ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case SPBM_SETARRAY:
        return setArray(mp1, mp2);
    case SPBM_SPINUP:
        return spin(LONGFROMMP(mp1), Direction::Up);
    case SPBM_SPINDOWN:
        return spin(LONGFROMMP(mp1), Direction::Down);
    case SPBM_QUERYVALUE:
        return queryValue(mp1, mp2);
    case SPBM_SETCURRENTVALUE:
        return setCurrentValue(mp1);
    case WM_PM_SETWINDOWTEXT:
        return setWindowText(mp1);
    case WM_PM_QUERYWINDOWTEXT:
        return queryWindowText(mp1, mp2);
    default:
        return nullptr;
    }
}

MRESULT SpinButton::setArray(MPARAM mp1, MPARAM mp2)
{
    const auto* array = PVOIDFROMMP<const char* const>(mp1);
    const USHORT count = SHORT1FROMMP(mp2);
    if (!array && count > 0)
        return MRFROMLONG(FALSE);
    // The strings are copied: the program may free its own array later.
    std::vector<std::string> values;
    values.reserve(count);
    for (USHORT i = 0; i < count; ++i)
        values.emplace_back(bytesOf(array[i]));
    m_values = std::move(values);
    const QSignalBlocker blocker(this);
    setRange(0, std::max(0, static_cast<int>(m_values.size()) - 1));
    setValue(0);
    // The text must be rebuilt even when the value stays 0.
    lineEdit()->setText(textFromValue(0));
    return MRFROMLONG(TRUE);
}

MRESULT SpinButton::spin(ULONG steps, Direction direction)
{
    // Both directions wrap, however many steps are asked for.
    const auto count = static_cast<ULONG>(m_values.size());
    if (count == 0)
        return MRFROMLONG(FALSE);
    const ULONG offset = steps % count;
    const auto current = static_cast<ULONG>(value());
    const ULONG next =
        direction == Direction::Up ? (current + offset) % count : (current + count - offset) % count;
    setValue(static_cast<int>(next));
    return MRFROMLONG(TRUE);
}

MRESULT SpinButton::queryValue(MPARAM mp1, MPARAM mp2) const
{
    const USHORT size = SHORT1FROMMP(mp2);
    if (!mp1)
        return MRFROMLONG(FALSE);
    if (size == 0) {
        // No text buffer: the caller wants the index as a number.
        *PVOIDFROMMP<LONG>(mp1) = value();
        return MRFROMLONG(TRUE);
    }
    if (m_values.empty()) {
        copyToBuffer({}, PVOIDFROMMP<char>(mp1), size);
        return MRFROMLONG(TRUE);
    }
    copyToBuffer(m_values[static_cast<std::size_t>(value())], PVOIDFROMMP<char>(mp1), size);
    return MRFROMLONG(TRUE);
}

MRESULT SpinButton::setCurrentValue(MPARAM mp1)
{
    const auto index = static_cast<LONG>(LONGFROMMP(mp1));
    if (index < 0 || index >= static_cast<LONG>(m_values.size()))
        return MRFROMLONG(FALSE);
    setValue(static_cast<int>(index));
    return MRFROMLONG(TRUE);
}

MRESULT SpinButton::setWindowText(MPARAM mp1)
{
    // The shown text is always one of the array's values; a text that is
    // none of them changes nothing.
    const std::string_view text = bytesOf(PVOIDFROMMP<const char>(mp1));
    for (std::size_t i = 0; i < m_values.size(); ++i) {
        if (m_values[i] == text) {
            setValue(static_cast<int>(i));
            return MRFROMLONG(TRUE);
        }
    }
    return MRFROMLONG(FALSE);
}

MRESULT SpinButton::queryWindowText(MPARAM mp1, MPARAM mp2) const
{
    const auto size = static_cast<LONG>(LONGFROMMP(mp1));
    const std::string_view text =
        m_values.empty() ? std::string_view() : std::string_view(m_values[static_cast<std::size_t>(value())]);
    return MRFROMLONG(static_cast<ULONG>(copyToBuffer(text, PVOIDFROMMP<char>(mp2), size)));
}

QWidget* createSpinButton(QWidget* parent, const DlgItemTemplate& item)
{
    return new SpinButton(parent, item.style);
}

MRESULT spinButtonProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    auto* spin = qobject_cast<SpinButton*>(widgetFromHwnd(hwnd));
    return spin ? spin->handle(msg, mp1, mp2) : nullptr;
}

} // namespace pm
