// Shared pieces of the window tests: a small database built in memory, the
// main window opened as start-up opens it, the message loop run until a
// condition holds, and the widgets behind the window handles.
#pragma once

#include "platform/pmwin.h"
#include "state/app_state.h"

#include <gtest/gtest.h>

#include <QEvent>
#include <QString>
#include <QStringList>

#include <functional>
#include <string>
#include <utility>
#include <vector>

class QAction;
class QLineEdit;
class QMenu;
class QListWidget;
class QPlainTextEdit;
class QSpinBox;
class QWidget;

using Records = std::vector<std::pair<std::string, std::string>>;

// Fills AppState's table and letter flags from records in file order. The
// content stays alive for the rest of the process: workers of earlier tests
// may still hold pointers into it.
void LoadTestDatabase(const Records& records);
// The main window's place and size as WinQueryWindowPos reports them.
SWP MainWindowPos();

// Runs the message loop until done() holds or timeoutMs pass; true when it
// holds. Messages of every kind are served, as in the program's own loop.
bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 5000);
// Runs the message loop for a while (to let posted messages arrive).
void PumpFor(int ms);
// WM_QUIT messages fetched by PumpUntil/PumpFor since the process started.
int QuitCount();

// The record of a profile key: its bytes, empty when nothing is stored.
std::vector<unsigned char> ReadProfileRecord(const char* app, const char* key);

QWidget* Widget(HWND hwnd);
QSpinBox* LetterSpin();
QLineEdit* EntryField();
QListWidget* AbbrevList();
QPlainTextEdit* ExpansionView();
QStringList ListItems();
QString SpinText();

// The main window's system menu as the user opens it, and one of its items.
QMenu* SystemMenu();
QAction* SystemMenuAction(const QString& text);

void ClickSpinArrow(bool up);
// A key pressed or let go on the spin button: each press is one step, and
// letting go of the key that was pressed last ends the spin.
void SpinKey(QEvent::Type type, Qt::Key key);
// Replaces the entry field's text by typing, as a user would.
void TypeIntoEntryField(const QString& text);

// Every window test starts from a fresh AppState (semaphores kept), a fresh
// profile directory, and ends with no window of its own left shown.
class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Loads IDD_MAIN with MainDlgProc, as start-up does, and waits for the
    // first fill to end.
    HWND OpenMainWindow();
    // Waits until the list shows exactly these items and no filler runs.
    void ExpectListSoon(const QStringList& items);
    // Hides the window as the end of the program would leave it.
    void DismissMainWindow();
    // Presses Esc in the entry field, as a user closes the window, and
    // expects the WM_QUIT that closing posts.
    void CloseWithEscape();
    // The main window's size and place as the template gives them, measured
    // in a first run over these records without saved settings.
    SWP TemplatePos(const Records& records);
};
