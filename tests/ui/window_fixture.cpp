/*
 * Helpers that drive the window layer under test from the test thread. LoadTestDatabase builds
 * AppState's entry table from records, OpenMainWindow loads the main dialog, and PumpUntil serves
 * messages until a condition holds, counting each WM_QUIT it fetches so tests can wait for a close
 * through QuitCount. Lookups go from window handles through TestWidgetFromHwnd to the Qt widgets
 * behind them. SetUp gives each test new semaphores, reset AppState fields and a profile directory
 * of its own under XDG_CONFIG_HOME.
 */
#include "window_fixture.h"

#include "db/database.h"
#include "platform/doscalls.h"
#include "platform/test_support.h"
#include "ui/ids.h"
#include "ui/ui.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>

namespace {
// Counts for the whole process, across tests; callers compare with a value read before the action,
// never with zero.
int quitsSeen = 0;

// WM_NULL goes to the main window when there is one, else to the logo window, so the loop can wake
// before the main window exists.
HWND anyWindowToWake()
{
    if (AppState.MainWindow != NULLHANDLE)
        return AppState.MainWindow;
    return AppState.LogoWindow;
}
} // namespace

void LoadTestDatabase(const Records& records)
{
    // A deque's push_back leaves earlier elements in place, so pointers into earlier databases
    // stay valid.
    static std::deque<std::vector<BYTE>> contents; // never freed: workers may still read
    // Each record becomes abbreviation, NUL, expansion, NUL; {"AB", "ab"} gives A B 0 a b 0.
    std::vector<BYTE> content;
    for (const auto& [abbreviation, expansion] : records) {
        content.insert(content.end(), abbreviation.begin(), abbreviation.end());
        content.push_back(0);
        content.insert(content.end(), expansion.begin(), expansion.end());
        content.push_back(0);
    }
    content.push_back(0);    // end marker
    content.push_back(0x0D); // the last byte, as the loader leaves it
    contents.push_back(std::move(content));
    // Emptied first so no entry of the previous database survives the build.
    AppState.EntryTable = {};
    // The length passed covers the records, the end marker and the last byte.
    BuildEntryTable(contents.back().data(), static_cast<ULONG>(contents.back().size()), &AppState.EntryTable,
                    AppState.LetterFlags);
}

bool PumpUntil(const std::function<bool()>& done, int timeoutMs)
{
    // WinGetMsg waits for a message; a steady trickle of WM_NULL lets the
    // loop look at the condition again.
    QTimer waker;
    waker.setInterval(5);
    QObject::connect(&waker, &QTimer::timeout,
                     [] { WinPostMsg(anyWindowToWake(), WM_NULL, MPVOID(), MPVOID()); });
    waker.start();
    QElapsedTimer clock;
    clock.start();
    QMSG qmsg{};
    while (!done()) {
        // The timeout is checked only between messages; the 5 ms waker keeps those gaps short.
        if (clock.elapsed() > timeoutMs)
            return false;
        // WinGetMsg returns false for WM_QUIT; it is counted and the loop goes on, so a test can
        // wait for several quits, as SecondCloseFreesNothingTwice waits for two.
        if (!WinGetMsg(AppState.AnchorBlock, &qmsg, NULLHANDLE, 0, 0)) {
            ++quitsSeen;
            continue;
        }
        WinDispatchMsg(AppState.AnchorBlock, &qmsg);
    }
    return true;
}

void PumpFor(int ms)
{
    QElapsedTimer clock;
    clock.start();
    // One second beyond ms so the elapsed time, not the timeout, ends the loop; the result is not
    // needed.
    PumpUntil([&] { return clock.elapsed() >= ms; }, ms + 1000);
}

int QuitCount()
{
    return quitsSeen;
}

std::vector<unsigned char> ReadProfileRecord(const char* app, const char* key)
{
    // Room for far more than the 56- and 36-byte records these tests read.
    std::vector<unsigned char> buffer(4096);
    ULONG length = static_cast<ULONG>(buffer.size());
    // A failed query is returned as empty, which tests read as nothing stored.
    if (!PrfQueryProfileData(HINI_USERPROFILE, app, key, buffer.data(), &length))
        return {};
    // Trimmed to the length the query reported.
    buffer.resize(length);
    return buffer;
}

QWidget* Widget(HWND hwnd)
{
    return TestWidgetFromHwnd(hwnd);
}

QSpinBox* LetterSpin()
{
    return qobject_cast<QSpinBox*>(Widget(WinWindowFromID(AppState.MainWindow, IDC_LETTERSPIN)));
}

QLineEdit* EntryField()
{
    // The entry field and the list are children of the same control, IDC_ABBREVLIST; findChild
    // returns the first of each type.
    return Widget(WinWindowFromID(AppState.MainWindow, IDC_ABBREVLIST))->findChild<QLineEdit*>();
}

QListWidget* AbbrevList()
{
    return Widget(WinWindowFromID(AppState.MainWindow, IDC_ABBREVLIST))->findChild<QListWidget*>();
}

QPlainTextEdit* ExpansionView()
{
    return qobject_cast<QPlainTextEdit*>(Widget(WinWindowFromID(AppState.MainWindow, IDC_EXPANSIONS)));
}

QStringList ListItems()
{
    QStringList items;
    QListWidget* list = AbbrevList();
    for (int i = 0; i < list->count(); ++i)
        items << list->item(i)->text();
    return items;
}

QString SpinText()
{
    return LetterSpin()->text();
}

QMenu* SystemMenu()
{
    const HWND sysMenu = WinWindowFromID(AppState.MainWindow, FID_SYSMENU);
    // The system menu's item at position 0 carries the pull-down: its id is asked first, then
    // MM_QUERYITEM fills item.hwndSubMenu.
    const USHORT id = SHORT1FROMMR(WinSendMsg(sysMenu, MM_ITEMIDFROMPOSITION, MPFROMSHORT(0), MPVOID()));
    MENUITEM item{};
    WinSendMsg(sysMenu, MM_QUERYITEM, MPFROM2SHORT(id, FALSE), MPFROMP(&item));
    QWidget* pullDown = Widget(item.hwndSubMenu);
    // The pull-down's widget is either the QMenu itself or holds one as a child; null when there
    // is no widget.
    if (auto* menu = qobject_cast<QMenu*>(pullDown))
        return menu;
    return pullDown ? pullDown->findChild<QMenu*>() : nullptr;
}

QAction* SystemMenuAction(const QString& text)
{
    QMenu* menu = SystemMenu();
    if (!menu)
        return nullptr;
    for (QAction* action : menu->actions()) {
        // Without the mnemonic marker and the shortcut shown after a tab.
        QString plain = action->text().section(QLatin1Char('\t'), 0, 0);
        plain.remove(QLatin1Char('&'));
        // Exact comparison after stripping; the first matching action wins.
        if (plain == text)
            return action;
    }
    return nullptr;
}

void ClickSpinArrow(bool up)
{
    QSpinBox* spin = LetterSpin();
    // Built like the spin box's own style option so subControlRect gives the arrow rectangles the
    // widget hit-tests against.
    QStyleOptionSpinBox option;
    option.initFrom(spin);
    option.rect = spin->rect();
    option.subControls =
        QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown | QStyle::SC_SpinBoxFrame | QStyle::SC_SpinBoxEditField;
    option.buttonSymbols = spin->buttonSymbols();
    option.frame = spin->hasFrame();
    // Both steps enabled so the style lays out both arrows whatever the current value.
    option.stepEnabled = QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
    const QRect arrow = spin->style()->subControlRect(
        QStyle::CC_SpinBox, &option, up ? QStyle::SC_SpinBoxUp : QStyle::SC_SpinBoxDown, spin);
    QTest::mouseClick(spin, Qt::LeftButton, Qt::NoModifier, arrow.center());
}

void SpinKey(QEvent::Type type, Qt::Key key)
{
    QKeyEvent event(type, key, Qt::NoModifier);
    // Sent straight to the spin box, synchronously and without needing focus.
    QApplication::sendEvent(LetterSpin(), &event);
}

void TypeIntoEntryField(const QString& text)
{
    QTest::keyClicks(EntryField(), text);
}

void MainWindowTest::SetUp()
{
    // A profile of its own for every test.
    char pattern[] = "/tmp/tirvosa-ui-XXXXXX";
    // mkdtemp fills in the XXXXXX in place, so pattern then names the new directory.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    setenv("XDG_CONFIG_HOME", pattern, 1);

    // New semaphores for every test: when the whole binary runs in one
    // process, the expansion threads of earlier tests stay asleep on the old
    // ones instead of answering this test's choices too. (ctest runs every
    // test in a process of its own; only that form is clean under TSan, as
    // finished fillers of earlier tests are never joined.)
    ASSERT_EQ(DosCreateEventSem(nullptr, &AppState.FillCancelEvent, 0, FALSE), NO_ERROR);
    ASSERT_EQ(DosCreateEventSem(nullptr, &AppState.SelectionEvent, 0, FALSE), NO_ERROR);
    ASSERT_EQ(DosCreateMutexSem(nullptr, &AppState.FillerLock, 0, FALSE), NO_ERROR);
    ASSERT_EQ(DosCreateMutexSem(nullptr, &AppState.LogoLock, 0, FALSE), NO_ERROR);
    AppState.LogoWindow = NULLHANDLE;
    AppState.MainWindow = NULLHANDLE;
    AppState.MinWindowWidth = 0;
    AppState.MinWindowHeight = 0;
    AppState.LetterListCount = 0;
    std::strcpy(AppState.CurrentLetter, "A");
    // The letter starts at A with no abbreviation chosen.
    AppState.SelectedAbbreviation[0] = '\0';
}

void MainWindowTest::TearDown()
{
    DismissMainWindow();
    for (QWidget* w : QApplication::topLevelWidgets())
        w->hide();
}

HWND MainWindowTest::OpenMainWindow()
{
    // Cleared during the load, so the waker in PumpUntil posts to the logo window while the dialog
    // is created.
    AppState.MainWindow = NULLHANDLE;
    const HWND hwnd = WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, MainDlgProc, NULLHANDLE, IDD_MAIN, nullptr);
    AppState.MainWindow = hwnd;
    EXPECT_NE(hwnd, NULLHANDLE);
    return hwnd;
}

void MainWindowTest::ExpectListSoon(const QStringList& items)
{
    const bool settled = PumpUntil([&] {
        if (ListItems() != items)
            return false;
        // No filler holds the lock: the list is final for now.
        if (DosRequestMutexSem(AppState.FillerLock, SEM_IMMEDIATE_RETURN) != NO_ERROR)
            return false;
        DosReleaseMutexSem(AppState.FillerLock);
        return true;
    });
    EXPECT_TRUE(settled) << "list shows [" << ListItems().join(", ").toStdString() << "], expected ["
                         << items.join(", ").toStdString() << "]";
}

void MainWindowTest::DismissMainWindow()
{
    // WinIsWindow keeps a handle whose window is already gone from being shown or hidden.
    if (AppState.MainWindow != NULLHANDLE && WinIsWindow(AppState.AnchorBlock, AppState.MainWindow))
        WinShowWindow(AppState.MainWindow, FALSE);
}

void MainWindowTest::CloseWithEscape()
{
    const int quits = QuitCount();
    // Esc goes to the entry field, where the user's keys go.
    QTest::keyClick(EntryField(), Qt::Key_Escape);
    EXPECT_TRUE(PumpUntil([&] { return QuitCount() > quits; })) << "no WM_QUIT after Esc";
}

SWP MainWindowPos()
{
    SWP swp{};
    WinQueryWindowPos(AppState.MainWindow, &swp);
    return swp;
}

// Leaves the records loaded after measuring, which the next OpenMainWindow of
// ShortRecordsAreIgnored and SavedPosTest relies on.
SWP MainWindowTest::TemplatePos(const Records& records)
{
    LoadTestDatabase(records);
    OpenMainWindow();
    const SWP swp = MainWindowPos();
    DismissMainWindow();
    return swp;
}
