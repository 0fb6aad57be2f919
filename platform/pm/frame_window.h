// The frame of a dialog: a top-level window of our own (not a QDialog, so
// that Esc, closing and resizing reach the dialog procedure as messages).
#pragma once

#include "platform/pm/placement.h"
#include "platform/pmwin.h"

#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <optional>
#include <string>

class QPainter;
class QPaintEvent;

namespace pm {

class SystemMenu;

class FrameWindow : public QWidget {
public:
    FrameWindow(ULONG style, ULONG frameFlags);
    ~FrameWindow() override;

    void attach(HWND hwnd) { m_hwnd = hwnd; }
    HWND hwnd() const { return m_hwnd; }
    ULONG frameFlags() const { return m_frameFlags; }
    bool sizeable() const;

    // The title as the program set it, in code page 437.
    void setTitleBytes(const std::string& bytes);
    const std::string& titleBytes() const { return m_title; }

    void setSystemMenu(SystemMenu* menu);
    SystemMenu* systemMenu() const { return m_systemMenu; }
    void openSystemMenu();

    // Set while the layer itself changes the geometry, so that the resize
    // and move events that follow are not taken for the user's.
    void setApplyingGeometry(bool on) { m_applying = on; }

    // The painter of the paint event in progress (made on first use), or
    // nullptr outside one.
    QPainter* painter();
    bool isPainting() const { return m_paintEvent != nullptr; }
    QRect paintRect() const;
    void endPainter();

    // The place last asked for and its rule; made with a frame the window
    // manager had not told yet, it is placed once more when it tells it.
    void rememberPlacement(LONG x, LONG y, PlaceRule rule, bool frameAssumed);

    // Asks the procedure for its smallest size (WM_ADJUSTWINDOWPOS with a
    // 0 x 0 record that it may raise) and lets the window manager hold it.
    void learnMinimumSize();

protected:
    void paintEvent(QPaintEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void moveEvent(QMoveEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void changeEvent(QEvent* e) override;
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    struct Placement {
        LONG x, y;
        PlaceRule rule;
    };

    void placeAgainSoon();
    void placeAgainIfFrameTold();
    void followGeometryFromOutside();
    void placeChildren();

    HWND m_hwnd = NULLHANDLE;
    ULONG m_frameFlags;
    ULONG m_style;
    std::string m_title;
    SystemMenu* m_systemMenu = nullptr;
    bool m_applying = false;
    bool m_following = false;
    std::optional<Placement> m_placeAgain;
    QPointer<QWindow> m_watchedHandle;
    QPaintEvent* m_paintEvent = nullptr;
    QPainter* m_painter = nullptr;
};

FrameWindow* frameFromHwnd(HWND hwnd);

} // namespace pm
