#include "platform/pm/control_static.h"

#include "platform/pm/control_text.h"
#include "platform/pm/window_table.h"

#include <limits>

namespace pm {

StaticText::StaticText(QWidget* parent, ULONG /*style*/) : QLabel(parent)
{
    // The program's texts are plain: a '<' must not turn on rich text.
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void StaticText::showText()
{
    QString text = fromCp437(m_text);
    // With a buddy QLabel reads '&' as a mnemonic marker; the program's
    // static texts have none, so every '&' is shown as it is.
    if (buddy())
        text.replace(QLatin1Char('&'), QStringLiteral("&&"));
    setText(text);
}

void StaticText::setLabelled(QWidget* control)
{
    setBuddy(control);
    showText();
}

MRESULT StaticText::handle(ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_PM_SETWINDOWTEXT:
        m_text = bytesOf(PVOIDFROMMP<const char>(mp1));
        showText();
        return MRFROMLONG(TRUE);
    case WM_PM_QUERYWINDOWTEXT:
        return MRFROMLONG(static_cast<ULONG>(
            copyToBuffer(m_text, PVOIDFROMMP<char>(mp2), static_cast<LONG>(LONGFROMMP(mp1)))));
    default:
        return nullptr;
    }
}

QWidget* createStaticText(QWidget* parent, const DlgItemTemplate& item)
{
    auto* label = new StaticText(parent, item.style);
    label->handle(WM_PM_SETWINDOWTEXT, MPFROMP(item.text), nullptr);
    return label;
}

MRESULT staticTextProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    auto* label = qobject_cast<StaticText*>(widgetFromHwnd(hwnd));
    return label ? label->handle(msg, mp1, mp2) : nullptr;
}

namespace {

bool takesFocus(const QWidget* widget)
{
    return (widget->focusPolicy() & Qt::TabFocus) && !qobject_cast<const QLabel*>(widget);
}

// The focusable sibling that stands to the right of the label on the same
// row (their vertical ranges overlap), the nearest one if there are several.
QWidget* controlRightOf(const StaticText* label)
{
    const QRect own = label->geometry();
    QWidget* best = nullptr;
    int bestDistance = std::numeric_limits<int>::max();
    for (QObject* child : label->parentWidget()->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (!widget || widget == label || widget->isWindow() || !takesFocus(widget))
            continue;
        const QRect other = widget->geometry();
        const bool sameRow = other.top() <= own.bottom() && own.top() <= other.bottom();
        const int distance = other.left() - own.right();
        if (sameRow && distance > 0 && distance < bestDistance) {
            best = widget;
            bestDistance = distance;
        }
    }
    return best;
}

} // namespace

void resolveLabelBuddies(QWidget* dialog)
{
    if (!dialog)
        return;
    const auto labels = dialog->findChildren<StaticText*>();
    for (StaticText* label : labels) {
        if (label->parentWidget())
            label->setLabelled(controlRightOf(label));
    }
}

} // namespace pm
