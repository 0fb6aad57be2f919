#include "platform/pm/control_combobox.h"

#include "platform/pm/control_text.h"
#include "platform/pm/window_table.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>
#include <QValidator>

#include <algorithm>
#include <functional>
#include <new>

namespace pm {

namespace {

// Indices travel as SHORTs, so a list holds at most this many items.
constexpr int maxItems = 0x7FFF;

MRESULT resultFromShort(int value)
{
    // Sign-extended, so that the result reads the same as a LONG and as the
    // low 16 bits taken as a SHORT.
    return MRFROMLONG(static_cast<ULONG>(static_cast<LONG>(value)));
}

SHORT shortFrom(USHORT value)
{
    return static_cast<SHORT>(value);
}

// QLineEdit's own limit counts UTF-16 units and cuts a paste between the two
// halves of a character outside the 16-bit range. This one counts whole
// characters: of what a change inserts, it keeps as many whole characters
// as fit and drops the rest, so typing at the limit does nothing and a paste
// is cut at a character's edge.
class TextLimit final : public QValidator {
public:
    TextLimit(int limit, QObject* parent) : QValidator(parent), m_limit(limit) {}

    State validate(QString& input, int& pos) const override
    {
        if (characters(input) > m_limit) {
            // The change is what lies between the part it shares with the
            // text before it at the start and at the end.
            qsizetype head = 0;
            while (head < m_before.size() && head < input.size() && m_before[head] == input[head])
                ++head;
            if (head > 0 && input[head - 1].isHighSurrogate())
                --head;
            qsizetype tail = 0;
            while (tail < m_before.size() - head && tail < input.size() - head &&
                   m_before[m_before.size() - 1 - tail] == input[input.size() - 1 - tail])
                ++tail;
            if (tail > 0 && input[input.size() - tail].isLowSurrogate())
                --tail;
            const QString kept = input.left(head) + input.right(tail);
            const QString inserted = input.mid(head, input.size() - head - tail);
            qsizetype take = 0;
            for (int room = m_limit - characters(kept); room > 0 && take < inserted.size(); --room)
                take += (inserted[take].isHighSurrogate() && take + 1 < inserted.size()) ? 2 : 1;
            input = input.left(head) + inserted.left(take) + input.right(tail);
            pos = static_cast<int>(head + take);
            if (characters(input) > m_limit)
                input = input.left(unitsOfFirst(input, m_limit));
            pos = std::min(pos, static_cast<int>(input.size()));
        }
        m_before = input;
        return Acceptable;
    }

private:
    static int characters(const QString& text)
    {
        int n = 0;
        for (qsizetype i = 0; i < text.size(); ++i, ++n) {
            if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
                ++i;
        }
        return n;
    }

    static qsizetype unitsOfFirst(const QString& text, int count)
    {
        qsizetype i = 0;
        for (; count > 0 && i < text.size(); --count)
            i += (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) ? 2 : 1;
        return i;
    }

    int m_limit;
    // The text as it stood after the last change, to tell what a change
    // inserts.
    mutable QString m_before;
};

} // namespace

ComboBox::ComboBox(QWidget* parent, ULONG /*style*/)
    : QWidget(parent), m_entry(new QLineEdit(this)), m_list(new QListWidget(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(m_entry);
    layout->addWidget(m_list, 1);

    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setUniformItemSizes(true);
    setFocusProxy(m_entry);
    setFocusPolicy(Qt::StrongFocus);

    // Entry fields come with a small text limit, 32 characters; the program
    // empties this one with EM_SETSEL(0, 255), which a longer text would
    // outlast. Typing and pasting stop at the limit.
    m_entry->setValidator(new TextLimit(EntryFieldTextLimit, m_entry));
    m_entry->installEventFilter(this);
    m_list->installEventFilter(this);

    connect(m_entry, &QLineEdit::textChanged, this, [this] { notify(CBN_EFCHANGE); });
    connect(m_list, &QListWidget::itemSelectionChanged, this, [this] {
        if (!m_changingList && !m_list->selectedItems().isEmpty())
            notify(CBN_LBSELECT);
    });
}

bool ComboBox::eventFilter(QObject* watched, QEvent* event)
{
    // The arrow keys lead from the entry field into the list, as in a
    // combobox whose list is dropped down; a list without a choice yet
    // starts on its first item.
    if (watched == m_entry && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Down || key->key() == Qt::Key_Up) && key->modifiers() == Qt::NoModifier &&
            m_list->count() > 0) {
            m_list->setFocus(Qt::TabFocusReason);
            if (m_list->selectedItems().isEmpty())
                m_list->setCurrentRow(0);
            return true;
        }
    }
    if (watched == m_list && event->type() == QEvent::KeyPress && searchList(static_cast<QKeyEvent*>(event)))
        return true;
    return QWidget::eventFilter(watched, event);
}

bool ComboBox::searchList(const QKeyEvent* key)
{
    const QString text = key->text();
    if (text.isEmpty() || !text.front().isPrint() ||
        (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        return false;
    if (!m_lastTyped.isValid() || m_lastTyped.elapsed() > QApplication::keyboardInputInterval())
        m_typed.clear();
    // A blank that starts nothing keeps its usual meaning in the list.
    if (m_typed.empty() && text == QLatin1String(" "))
        return false;
    m_lastTyped.start();
    const QByteArray bytes = toCp437(text);
    m_typed += foldCp437(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    const auto found = std::find_if(m_folded.begin(), m_folded.end(),
                                    [this](const std::string& item) { return item.starts_with(m_typed); });
    if (found == m_folded.end())
        return true;
    const int row = static_cast<int>(found - m_folded.begin());
    // Selected as a click selects, so the owner hears of the choice.
    if (m_list->currentRow() != row || m_list->selectedItems().isEmpty())
        m_list->setCurrentRow(row);
    m_list->scrollToItem(m_list->item(row));
    return true;
}

void ComboBox::notify(USHORT code)
{
    if (HWND hwnd = hwndFromWidget(this))
        notifyOwner(hwnd, code, MPFROMLONG(hwnd));
}

MRESULT ComboBox::handle(ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case EM_SETSEL:
        return setSelection(mp1);
    case EM_CLEAR:
        return clearSelection();
    case LM_DELETEALL:
        return deleteAll();
    case LM_INSERTITEM:
        return insertItem(mp1, mp2);
    case LM_SEARCHSTRING:
        return searchString(mp1, mp2);
    case LM_QUERYSELECTION:
        return querySelection();
    case LM_QUERYITEMTEXT:
        return queryItemText(mp1, mp2);
    case LM_QUERYITEMTEXTLENGTH:
        return queryItemTextLength(mp1);
    case LM_QUERYITEMCOUNT:
        return MRFROMLONG(static_cast<ULONG>(m_items.size()));
    case LM_SELECTITEM:
        return selectItem(mp1, mp2);
    case WM_PM_SETWINDOWTEXT:
        return setWindowText(mp1);
    case WM_PM_QUERYWINDOWTEXT:
        return queryWindowText(mp1, mp2);
    default:
        return nullptr;
    }
}

MRESULT ComboBox::setSelection(MPARAM mp1)
{
    // The range may be given backwards; the cursor ends at its second end.
    const int length = static_cast<int>(m_entry->text().size());
    const int first = std::min<int>(SHORT1FROMMP(mp1), length);
    const int last = std::min<int>(SHORT2FROMMP(mp1), length);
    m_entry->setSelection(first, last - first);
    return MRFROMLONG(TRUE);
}

MRESULT ComboBox::clearSelection()
{
    // QLineEdit::del() would delete a character when nothing is selected.
    if (m_entry->hasSelectedText())
        m_entry->del();
    return MRFROMLONG(TRUE);
}

MRESULT ComboBox::deleteAll()
{
    m_changingList = true;
    m_list->clear();
    m_changingList = false;
    m_items.clear();
    m_folded.clear();
    return MRFROMLONG(TRUE);
}

int ComboBox::sortedPosition(const std::string& folded, bool ascending) const
{
    // After any equal items, so that items of equal rank keep the order in
    // which they came.
    auto it = ascending ? std::upper_bound(m_folded.begin(), m_folded.end(), folded)
                        : std::upper_bound(m_folded.begin(), m_folded.end(), folded, std::greater<>());
    return static_cast<int>(it - m_folded.begin());
}

MRESULT ComboBox::insertItem(MPARAM mp1, MPARAM mp2)
{
    const char* text = PVOIDFROMMP<const char>(mp2);
    const SHORT where = shortFrom(SHORT1FROMMP(mp1));
    if (!text || where < LIT_SORTDESCENDING)
        return resultFromShort(LIT_ERROR);
    if (m_items.size() >= static_cast<std::size_t>(maxItems))
        return resultFromShort(LIT_MEMERROR);
    try {
        std::string item(text);
        std::string folded = foldCp437(item);
        const int count = static_cast<int>(m_items.size());
        int index = count;
        if (where == LIT_SORTASCENDING || where == LIT_SORTDESCENDING)
            index = sortedPosition(folded, where == LIT_SORTASCENDING);
        else if (where >= 0 && where < count)
            index = where;
        m_items.insert(m_items.begin() + index, std::move(item));
        m_folded.insert(m_folded.begin() + index, std::move(folded));
        m_changingList = true;
        m_list->insertItem(index, fromCp437(m_items[static_cast<std::size_t>(index)]));
        m_changingList = false;
        return resultFromShort(index);
    } catch (const std::bad_alloc&) {
        m_changingList = false;
        return resultFromShort(LIT_MEMERROR);
    }
}

MRESULT ComboBox::searchString(MPARAM mp1, MPARAM mp2) const
{
    const char* text = PVOIDFROMMP<const char>(mp2);
    const USHORT flags = SHORT1FROMMP(mp1);
    const SHORT start = shortFrom(SHORT2FROMMP(mp1));
    const int count = static_cast<int>(m_items.size());
    if (!text || (start != LIT_FIRST && (start < 0 || start >= count)))
        return resultFromShort(LIT_ERROR);

    const bool caseSensitive = flags & LSS_CASESENSITIVE;
    const std::string key = caseSensitive ? std::string(text) : foldCp437(text);
    const auto& items = caseSensitive ? m_items : m_folded;
    auto matches = [&](const std::string& item) {
        if (flags & LSS_SUBSTRING)
            return item.find(key) != std::string::npos;
        if (flags & LSS_PREFIX)
            return item.starts_with(key);
        return item == key;
    };
    // From a given index the search begins with the item after it and wraps
    // round to it, so that repeating a search with the index it returned
    // finds the next match.
    const int first = start == LIT_FIRST ? 0 : start + 1;
    for (int i = 0; i < count; ++i) {
        const int index = (first + i) % count;
        if (matches(items[static_cast<std::size_t>(index)]))
            return resultFromShort(index);
    }
    return resultFromShort(LIT_NONE);
}

MRESULT ComboBox::querySelection() const
{
    const QList<QListWidgetItem*> selected = m_list->selectedItems();
    return resultFromShort(selected.isEmpty() ? LIT_NONE : m_list->row(selected.first()));
}

MRESULT ComboBox::queryItemText(MPARAM mp1, MPARAM mp2) const
{
    const SHORT index = shortFrom(SHORT1FROMMP(mp1));
    const LONG size = SHORT2FROMMP(mp1);
    char* buffer = PVOIDFROMMP<char>(mp2);
    if (index < 0 || index >= static_cast<int>(m_items.size()))
        return MRFROMLONG(static_cast<ULONG>(copyToBuffer({}, buffer, size)));
    return MRFROMLONG(
        static_cast<ULONG>(copyToBuffer(m_items[static_cast<std::size_t>(index)], buffer, size)));
}

MRESULT ComboBox::queryItemTextLength(MPARAM mp1) const
{
    const SHORT index = shortFrom(SHORT1FROMMP(mp1));
    if (index < 0 || index >= static_cast<int>(m_items.size()))
        return resultFromShort(LIT_ERROR);
    return MRFROMLONG(static_cast<ULONG>(m_items[static_cast<std::size_t>(index)].size()));
}

MRESULT ComboBox::selectItem(MPARAM mp1, MPARAM mp2)
{
    const SHORT index = shortFrom(SHORT1FROMMP(mp1));
    const bool select = LONGFROMMP(mp2) != 0;
    m_changingList = true;
    bool done = true;
    if (index == LIT_NONE && !select) {
        m_list->clearSelection();
    } else if (index < 0 || index >= static_cast<int>(m_items.size())) {
        done = false;
    } else if (select) {
        m_list->setCurrentRow(index);
        m_list->scrollToItem(m_list->item(index));
    } else {
        m_list->item(index)->setSelected(false);
    }
    m_changingList = false;
    return MRFROMLONG(done ? TRUE : FALSE);
}

MRESULT ComboBox::setWindowText(MPARAM mp1)
{
    m_entry->setText(fromCp437(bytesOf(PVOIDFROMMP<const char>(mp1))));
    return MRFROMLONG(TRUE);
}

MRESULT ComboBox::queryWindowText(MPARAM mp1, MPARAM mp2) const
{
    const QByteArray text = toCp437(m_entry->text());
    const auto size = static_cast<LONG>(LONGFROMMP(mp1));
    return MRFROMLONG(static_cast<ULONG>(
        copyToBuffer(std::string_view(text.constData(), static_cast<std::size_t>(text.size())),
                     PVOIDFROMMP<char>(mp2), size)));
}

QWidget* createComboBox(QWidget* parent, const DlgItemTemplate& item)
{
    auto* box = new ComboBox(parent, item.style);
    box->handle(WM_PM_SETWINDOWTEXT, MPFROMP(item.text), nullptr);
    return box;
}

MRESULT comboBoxProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    auto* box = qobject_cast<ComboBox*>(widgetFromHwnd(hwnd));
    return box ? box->handle(msg, mp1, mp2) : nullptr;
}

} // namespace pm
