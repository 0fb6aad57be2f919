// The frame's system menu: a small button in the window's top-left corner
// that opens the menu, since window managers let no program add items to
// their own window menu. Both the menu (FID_SYSMENU) and its pull-down are
// windows of the handle table and answer the MM_* messages.
#pragma once

#include "platform/pmwin.h"

#include <QToolButton>

#include <string>
#include <vector>

class QAction;
class QMenu;

namespace pm {

class FrameWindow;

class SystemMenu : public QToolButton {
public:
    // Builds the menu with its standard items and registers both windows.
    explicit SystemMenu(FrameWindow* frame);

    HWND hwnd() const { return m_hwnd; }
    HWND pulldownHwnd() const { return m_pulldownHwnd; }
    QMenu* pulldown() const { return m_menu; }

    void popup();
    // The largest corner square, up to the usual icon size, that no control covers.
    void placeInCorner();

    MRESULT handleTopLevel(ULONG msg, MPARAM mp1, MPARAM mp2);
    MRESULT handlePulldown(ULONG msg, MPARAM mp1, MPARAM mp2);

private:
    struct Item {
        MENUITEM record;
        QAction* action;
    };

    int insertItem(const MENUITEM& record, const QString& text);
    void addStandardItem(USHORT id, const QString& text);
    void onTriggered(USHORT id, USHORT style);
    void updateStates();
    int positionOf(USHORT id) const;
    bool fillItem(USHORT id, MENUITEM* out) const;

    FrameWindow* m_frame;
    QMenu* m_menu;
    HWND m_hwnd = NULLHANDLE;
    HWND m_pulldownHwnd = NULLHANDLE;
    std::vector<Item> m_items;
};

} // namespace pm
