#include "platform/pm/control_mle.h"

#include "platform/pm/control_text.h"
#include "platform/pm/fattrs.h"
#include "platform/pm/window_table.h"

#include <QContextMenuEvent>
#include <QFontDialog>
#include <QMenu>
#include <QTextBlock>
#include <QTextCursor>

#include <algorithm>
#include <cstring>
#include <memory>

namespace pm {

MultiLineEdit::MultiLineEdit(QWidget* parent, ULONG style) : QPlainTextEdit(parent)
{
    setLineWrapMode((style & MLS_WORDWRAP) ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    setVerticalScrollBarPolicy((style & MLS_VSCROLL) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy((style & MLS_HSCROLL) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    if (!(style & MLS_BORDER))
        setFrameShape(QFrame::NoFrame);
    if (style & MLS_READONLY) {
        setReadOnly(true);
        // Read-only still lets the keyboard move, select and copy (and a
        // screen reader follow the caret).
        setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    }
    setFocusPolicy(Qt::StrongFocus);
    // Kept in whole pixels, so that the font the view reports is the font it
    // shows when the report comes back.
    setFont(pixelSizedFont(font()));
}

MRESULT MultiLineEdit::handle(ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case MLM_QUERYTEXTLENGTH:
        return textLength();
    case MLM_DELETE:
        return deleteText(mp1, mp2);
    case MLM_SETIMPORTEXPORT:
        return setImportExport(mp1, mp2);
    case MLM_IMPORT:
        return import(mp1, mp2);
    case MLM_SETFONT:
        return setFontRecord(mp1);
    case MLM_QUERYFONT:
        return queryFontRecord(mp1);
    case WM_PM_SETWINDOWTEXT:
        return setWindowText(mp1);
    case WM_PM_QUERYWINDOWTEXT:
        return queryWindowText(mp1, mp2);
    default:
        return nullptr;
    }
}

MRESULT MultiLineEdit::textLength() const
{
    // The document counts a separator after its last line too.
    return MRFROMLONG(static_cast<ULONG>(document()->characterCount() - 1));
}

MRESULT MultiLineEdit::deleteText(MPARAM mp1, MPARAM mp2)
{
    const LONG length = document()->characterCount() - 1;
    const LONG start = std::clamp(static_cast<LONG>(LONGFROMMP(mp1)), LONG{0}, length);
    const LONG count = std::clamp(static_cast<LONG>(LONGFROMMP(mp2)), LONG{0}, length - start);
    if (count > 0) {
        QTextCursor cursor(document());
        cursor.setPosition(start);
        cursor.setPosition(start + count, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
    return MRFROMLONG(static_cast<ULONG>(count));
}

MRESULT MultiLineEdit::setImportExport(MPARAM mp1, MPARAM mp2)
{
    m_transfer = PVOIDFROMMP<const char>(mp1);
    m_transferSize = m_transfer ? LONGFROMMP(mp2) : 0;
    return MRFROMLONG(TRUE);
}

MRESULT MultiLineEdit::import(MPARAM mp1, MPARAM mp2)
{
    auto* ipt = PVOIDFROMMP<IPT>(mp1);
    if (!ipt || !m_transfer)
        return MRFROMLONG(0);
    // The import ends at the count, at the end of the transfer buffer, or at
    // a NUL, whichever comes first: nothing is read beyond what the program
    // handed over.
    const std::size_t asked = std::min<ULONG>(LONGFROMMP(mp2), m_transferSize);
    const std::size_t count = strnlen(m_transfer, asked);
    // Lines ended by CR LF import as one line break each.
    std::string bytes;
    bytes.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        if (!(m_transfer[i] == '\r' && i + 1 < count && m_transfer[i + 1] == '\n'))
            bytes.push_back(m_transfer[i]);
    }
    const QString text = fromCp437Lines(bytes);

    const LONG length = document()->characterCount() - 1;
    const LONG at = std::clamp(*ipt, LONG{0}, length);
    const bool viewAtStart = textCursor().position() == 0 && !textCursor().hasSelection();
    QTextCursor cursor(document());
    cursor.setPosition(at);
    cursor.insertText(text);
    *ipt = at + static_cast<LONG>(text.size());
    // A new text is read from its beginning.
    if (viewAtStart)
        setTextCursor(QTextCursor(document()));
    return MRFROMLONG(static_cast<ULONG>(count));
}

void MultiLineEdit::applyFont(const QFont& chosen)
{
    setFont(fontFromFattrs(fattrsFromFont(chosen), font()));
}

MRESULT MultiLineEdit::setFontRecord(MPARAM mp1)
{
    const auto* attrs = PVOIDFROMMP<const FATTRS>(mp1);
    if (!attrs)
        return MRFROMLONG(FALSE);
    setFont(fontFromFattrs(*attrs, font()));
    return MRFROMLONG(TRUE);
}

MRESULT MultiLineEdit::queryFontRecord(MPARAM mp1) const
{
    auto* attrs = PVOIDFROMMP<FATTRS>(mp1);
    if (!attrs)
        return MRFROMLONG(FALSE);
    *attrs = fattrsFromFont(font());
    return MRFROMLONG(TRUE);
}

MRESULT MultiLineEdit::setWindowText(MPARAM mp1)
{
    setPlainText(fromCp437Lines(bytesOf(PVOIDFROMMP<const char>(mp1))));
    return MRFROMLONG(TRUE);
}

MRESULT MultiLineEdit::queryWindowText(MPARAM mp1, MPARAM mp2) const
{
    // toPlainText() would turn the no-break space (0xFF) into a plain one.
    QString text = document()->toRawText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    const QByteArray bytes = toCp437Lines(text);
    const auto size = static_cast<LONG>(LONGFROMMP(mp1));
    return MRFROMLONG(static_cast<ULONG>(
        copyToBuffer(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())),
                     PVOIDFROMMP<char>(mp2), size)));
}

void MultiLineEdit::chooseFont()
{
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, font(), this);
    if (ok)
        applyFont(chosen);
}

void MultiLineEdit::contextMenuEvent(QContextMenuEvent* event)
{
    std::unique_ptr<QMenu> menu(createStandardContextMenu(event->pos()));
    menu->addSeparator();
    QAction* fontAction = menu->addAction(QStringLiteral("Schriftart..."));
    // The dialog runs after the menu has closed, not inside its loop.
    if (menu->exec(event->globalPos()) == fontAction)
        chooseFont();
}

QWidget* createMultiLineEdit(QWidget* parent, const DlgItemTemplate& item)
{
    auto* edit = new MultiLineEdit(parent, item.style);
    if (item.text && *item.text)
        edit->handle(WM_PM_SETWINDOWTEXT, MPFROMP(item.text), nullptr);
    return edit;
}

MRESULT multiLineEditProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    auto* edit = qobject_cast<MultiLineEdit*>(widgetFromHwnd(hwnd));
    return edit ? edit->handle(msg, mp1, mp2) : nullptr;
}

} // namespace pm
