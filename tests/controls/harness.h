// A dialog of controls for the tests: controls are made through their class,
// registered with the window table, and sent messages through their class
// procedure as WinSendMsg does on the window's own thread. The dialog owns
// the controls and records their notifications.
#pragma once

#include "platform/pm/window_table.h"

#include <gtest/gtest.h>

#include <QRect>

#include <memory>
#include <vector>

struct Notification {
    USHORT id;
    USHORT code;
    bool operator==(const Notification&) const = default;
};

class ControlHarness {
public:
    ControlHarness();
    ~ControlHarness();
    ControlHarness(const ControlHarness&) = delete;
    ControlHarness& operator=(const ControlHarness&) = delete;

    HWND add(ULONG windowClass, ULONG id, ULONG style, const char* text, const QRect& geometry);
    MRESULT send(HWND hwnd, ULONG msg, MPARAM mp1 = nullptr, MPARAM mp2 = nullptr);
    template <typename T> T* widget(HWND hwnd) const { return qobject_cast<T*>(pm::widgetFromHwnd(hwnd)); }

    QWidget* dialog() const { return m_dialog.get(); }
    // Shows the dialog and waits until it can take input.
    void show();

    int count(USHORT code) const;
    std::vector<Notification> notifications;

private:
    static MRESULT ownerProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
    static ControlHarness* s_current;

    std::unique_ptr<QWidget> m_dialog;
    HWND m_owner = NULLHANDLE;
};

// Each test gets a fresh dialog and must leave no window shown behind.
class ControlTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    std::unique_ptr<ControlHarness> h;
};

// Ids of the test dialog's controls.
inline constexpr ULONG ID_LIST = 101;
inline constexpr ULONG ID_VIEW = 102;
inline constexpr ULONG ID_SPIN = 103;
inline constexpr ULONG ID_LABEL = 104;
