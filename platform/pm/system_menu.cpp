/*
 * Gives a frame a corner button whose QMenu acts as the system menu, and exposes both as two
 * handle-table windows. The top-level window (FID_SYSMENU) reports a single item, SC_SYSMENU,
 * whose submenu is the pull-down. The pull-down answers from m_items, a list kept in the same
 * order as the QMenu's actions, with each record's iPosition equal to its index. Choosing an item
 * posts WM_SYSCOMMAND or a command to the frame. Item states are recomputed each time the menu is
 * about to show.
 */
#include "platform/pm/system_menu.h"

#include "platform/pm/frame_window.h"
#include "platform/pm/handles.h"
#include "platform/pm/msg_queue.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QStyle>

#include <cstring>

namespace pm {
namespace {

// Finds the SystemMenu behind the handle. Any other widget, or none, gives a null result.
MRESULT systemMenuProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    auto* menu = dynamic_cast<SystemMenu*>(widgetFromHwnd(hwnd));
    return menu ? menu->handleTopLevel(msg, mp1, mp2) : nullptr;
}

// The pull-down's widget is the QMenu, created with the frame as its parent, so the owning
// SystemMenu is reached through the frame.
MRESULT pulldownProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    QWidget* w = widgetFromHwnd(hwnd);
    auto* frame = w ? dynamic_cast<FrameWindow*>(w->parentWidget()) : nullptr;
    return frame && frame->systemMenu() ? frame->systemMenu()->handlePulldown(msg, mp1, mp2) : nullptr;
}

// Menu texts mark their mnemonic with '~'; Qt marks it with '&'.
QString menuText(const char* cp437)
{
    // '&' is doubled before '~' is converted, so literal ampersands do not turn into mnemonics:
    // "~Close & exit" becomes "&Close && exit".
    QString text = fromCp437(cp437 ? std::string_view(cp437) : std::string_view());
    text.replace(QLatin1Char('&'), QStringLiteral("&&"));
    text.replace(QLatin1Char('~'), QLatin1Char('&'));
    return text;
}

// Bounds for the corner button's side in pixels, tried by placeInCorner from largest to smallest.
constexpr int kLargestButton = 20;
constexpr int kSmallestButton = 10;

} // namespace

SystemMenu::SystemMenu(FrameWindow* frame) : QToolButton(frame), m_frame(frame), m_menu(new QMenu(frame))
{
    setAutoRaise(true);
    setFocusPolicy(Qt::NoFocus);
    QIcon icon = QApplication::windowIcon();
    if (icon.isNull())
        icon =
            QIcon::fromTheme(QStringLiteral("tirvosa"), style()->standardIcon(QStyle::SP_TitleBarMenuButton));
    setIcon(icon);
    setToolTip(QStringLiteral("Systemmenü"));
    setAccessibleName(QStringLiteral("Systemmenü"));
    m_menu->setAccessibleName(QStringLiteral("Systemmenü"));
    // Both a click and any other opening of the menu refresh the enabled states.
    connect(this, &QToolButton::clicked, this, [this] { popup(); });
    connect(m_menu, &QMenu::aboutToShow, this, [this] { updateStates(); });

    WindowInfo top;
    top.proc = systemMenuProc;
    top.parent = frame->hwnd();
    top.owner = frame->hwnd();
    top.id = FID_SYSMENU;
    top.windowClass = WC_MENU;
    // The top-level window is registered first because the pull-down names its handle as parent.
    m_hwnd = registerWindow(this, top);

    WindowInfo pull;
    pull.proc = pulldownProc;
    pull.parent = m_hwnd;
    pull.owner = frame->hwnd();
    pull.id = SC_SYSMENU;
    pull.windowClass = WC_MENU;
    m_pulldownHwnd = registerWindow(m_menu, pull);

    addStandardItem(SC_RESTORE, QStringLiteral("&Wiederherstellen"));
    addStandardItem(SC_MOVE, QStringLiteral("&Verschieben"));
    addStandardItem(SC_SIZE, QStringLiteral("&Größe ändern"));
    addStandardItem(SC_MINIMIZE, QStringLiteral("Mi&nimieren"));
    addStandardItem(SC_MAXIMIZE, QStringLiteral("Ma&ximieren"));
    insertItem({MIT_END, MIS_SEPARATOR, 0, 0, NULLHANDLE, 0}, QString());
    addStandardItem(SC_CLOSE, QStringLiteral("&Schließen\tAlt+F4"));
    placeInCorner();
}

void SystemMenu::addStandardItem(USHORT id, const QString& text)
{
    insertItem({MIT_END, static_cast<USHORT>(MIS_TEXT | MIS_SYSCOMMAND), 0, id, NULLHANDLE, 0}, text);
}

int SystemMenu::insertItem(const MENUITEM& record, const QString& text)
{
    // A position below zero or past the end appends the item.
    int pos = record.iPosition;
    if (pos < 0 || pos > static_cast<int>(m_items.size()))
        pos = static_cast<int>(m_items.size());
    auto* action = new QAction(text, m_menu);
    // Separators get no triggered handler, so choosing one posts nothing.
    if (record.afStyle & MIS_SEPARATOR) {
        action->setSeparator(true);
    } else {
        const USHORT id = record.id;
        const USHORT style = record.afStyle;
        connect(action, &QAction::triggered, this, [this, id, style] { onTriggered(id, style); });
    }
    // The QAction that currently holds pos is looked up before inserting; null makes QMenu append.
    QAction* before =
        pos < static_cast<int>(m_items.size()) ? m_items[static_cast<std::size_t>(pos)].action : nullptr;
    m_menu->insertAction(before, action);
    Item item{record, action};
    item.record.iPosition = static_cast<SHORT>(pos);
    m_items.insert(m_items.begin() + pos, item);
    // All items are renumbered: inserting at 2 into seven items moves the former positions 2 to 6
    // up to 3 to 7.
    for (std::size_t i = 0; i < m_items.size(); ++i)
        m_items[i].record.iPosition = static_cast<SHORT>(i);
    return pos;
}

// The style is the one captured when the item was inserted and decides which message is posted.
void SystemMenu::onTriggered(USHORT id, USHORT style)
{
    // Menus post their commands, as the original menus did: the procedure
    // runs from the message loop, not from inside the menu.
    if (style & MIS_SYSCOMMAND)
        postMessage(m_frame->hwnd(), WM_SYSCOMMAND, MPFROMSHORT(id), MPFROM2SHORT(CMDSRC_MENU, FALSE),
                    Coalesce::No);
    else
        postCommand(m_frame->hwnd(), id, CMDSRC_MENU);
}

void SystemMenu::updateStates()
{
    const bool maximized = m_frame->isMaximized();
    const bool minimized = m_frame->isMinimized();
    const ULONG fcf = m_frame->frameFlags();
    // Only items with MIS_SYSCOMMAND are enabled or disabled here. Ids outside the cases count as
    // enabled.
    for (const Item& item : m_items) {
        bool enabled = true;
        switch (item.record.id) {
        case SC_RESTORE:
            enabled = maximized || minimized;
            break;
        case SC_MOVE:
            enabled = !maximized;
            break;
        case SC_SIZE:
            enabled = m_frame->sizeable() && !maximized && !minimized;
            break;
        case SC_MINIMIZE:
            enabled = (fcf & FCF_MINBUTTON) && !minimized;
            break;
        case SC_MAXIMIZE:
            enabled = (fcf & FCF_MAXBUTTON) && m_frame->sizeable() && !maximized;
            break;
        default:
            break;
        }
        if (item.record.afStyle & MIS_SYSCOMMAND)
            item.action->setEnabled(enabled);
    }
}

void SystemMenu::popup()
{
    updateStates();
    // Opens just below the button, then makes the first enabled, non-separator action active so
    // the keyboard can move from it.
    m_menu->popup(mapToGlobal(QPoint(0, height())));
    for (QAction* a : m_menu->actions()) {
        if (a->isEnabled() && !a->isSeparator()) {
            m_menu->setActiveAction(a);
            break;
        }
    }
}

void SystemMenu::placeInCorner()
{
    // Tries sides from 20 down to 11 and keeps the first one no visible child overlaps. If all are
    // covered, the loop ends at 10. With a child starting at x 15, sides 20 to 16 are covered and
    // 15 is taken.
    int size = kLargestButton;
    for (; size > kSmallestButton; --size) {
        const QRect corner(0, 0, size, size);
        bool covered = false;
        for (QObject* o : m_frame->children()) {
            auto* w = qobject_cast<QWidget*>(o);
            if (w && w != this && !w->isWindow() && !w->isHidden() && w->geometry().intersects(corner)) {
                covered = true;
                break;
            }
        }
        if (!covered)
            break;
    }
    setGeometry(0, 0, size, size);
    // Leaves a 2-pixel margin around the icon. Raising keeps the button above the frame's other
    // children.
    setIconSize(QSize(size - 4, size - 4));
    raise();
}

// The first non-separator item with the id wins. Separators are never found by id.
int SystemMenu::positionOf(USHORT id) const
{
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        if (m_items[i].record.id == id && !(m_items[i].record.afStyle & MIS_SEPARATOR))
            return static_cast<int>(i);
    }
    return MIT_NONE;
}

bool SystemMenu::fillItem(USHORT id, MENUITEM* out) const
{
    const int pos = positionOf(id);
    // Any negative position counts as not found.
    if (pos < 0 || !out)
        return false;
    *out = m_items[static_cast<std::size_t>(pos)].record;
    return true;
}

MRESULT SystemMenu::handleTopLevel(ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case MM_ITEMIDFROMPOSITION:
        // The top-level menu has exactly one item, SC_SYSMENU at position 0.
        return MRFROMSHORT(SHORT1FROMMP(mp1) == 0 ? SC_SYSMENU : static_cast<USHORT>(MIT_ERROR));
    case MM_ITEMPOSITIONFROMID:
        return MRFROMSHORT(SHORT1FROMMP(mp1) == SC_SYSMENU ? 0 : static_cast<USHORT>(MIT_NONE));
    case MM_QUERYITEMCOUNT:
        return MRFROMSHORT(1);
    case MM_QUERYITEM: {
        auto* out = PVOIDFROMMP<MENUITEM>(mp2);
        if (!out)
            return MRFROMLONG(FALSE);
        if (SHORT1FROMMP(mp1) == SC_SYSMENU) {
            *out = {0, static_cast<USHORT>(MIS_SUBMENU | MIS_SYSCOMMAND), 0, SC_SYSMENU, m_pulldownHwnd, 0};
            return MRFROMLONG(TRUE);
        }
        // Other ids are looked up in the pull-down only when the second short of mp1 asks to
        // search submenus.
        return MRFROMLONG(SHORT2FROMMP(mp1) && fillItem(SHORT1FROMMP(mp1), out) ? TRUE : FALSE);
    }
    default:
        return nullptr;
    }
}

MRESULT SystemMenu::handlePulldown(ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case MM_INSERTITEM: {
        const auto* record = PVOIDFROMMP<const MENUITEM>(mp1);
        if (!record)
            return MRFROMSHORT(static_cast<USHORT>(MIT_ERROR));
        const QString text = menuText(PVOIDFROMMP<const char>(mp2));
        return MRFROMSHORT(static_cast<USHORT>(insertItem(*record, text)));
    }
    case MM_DELETEITEM: {
        const int pos = positionOf(SHORT1FROMMP(mp1));
        if (pos >= 0) {
            // Deleting the QAction also takes it out of the QMenu. The remaining count is returned
            // even when the id was not found.
            delete m_items[static_cast<std::size_t>(pos)].action;
            m_items.erase(m_items.begin() + pos);
            for (std::size_t i = 0; i < m_items.size(); ++i)
                m_items[i].record.iPosition = static_cast<SHORT>(i);
        }
        return MRFROMSHORT(static_cast<USHORT>(m_items.size()));
    }
    case MM_QUERYITEMCOUNT:
        return MRFROMSHORT(static_cast<USHORT>(m_items.size()));
    case MM_ITEMIDFROMPOSITION: {
        // Read as signed, so values above 32767 become negative and are rejected.
        const auto pos = static_cast<SHORT>(SHORT1FROMMP(mp1));
        if (pos < 0 || pos >= static_cast<int>(m_items.size()))
            return MRFROMSHORT(static_cast<USHORT>(MIT_ERROR));
        return MRFROMSHORT(m_items[static_cast<std::size_t>(pos)].record.id);
    }
    case MM_ITEMPOSITIONFROMID:
        return MRFROMSHORT(static_cast<USHORT>(positionOf(SHORT1FROMMP(mp1))));
    case MM_QUERYITEM:
        return MRFROMLONG(fillItem(SHORT1FROMMP(mp1), PVOIDFROMMP<MENUITEM>(mp2)) ? TRUE : FALSE);
    default:
        return nullptr;
    }
}

} // namespace pm
