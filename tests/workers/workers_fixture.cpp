/*
 * Gives each worker test a real dialog with the list and the view, fresh semaphores in AppState
 * and a sorted table. It drives the workers from the main thread: changeLetter and choose store
 * shared text and post an event, and the waits pump the dialog's messages until the probe's
 * records meet a condition or a deadline passes. TearDown ends the expansion thread by closing its
 * event. The dialog is made once per process and only shown and hidden.
 */
#include "tests/workers/workers_fixture.h"

#include "platform/doscalls.h"
#include "platform/pmres.h"
#include "workers/shared_text.h"
#include "workers/workers.h"

#include <algorithm>
#include <iterator>
#include <vector>

namespace workers_test {
namespace {

// Kept apart from WakeMessage, so pumpOnce can tell its own marker from the probe's wake posts.
constexpr ULONG PumpMessage = probe::WakeMessage + 1;
// With no other messages, pumpUntil notices its deadline at most about 20 ms late.
constexpr ULONG TimerPeriodMs = 20;

// Kept small: Qt paints the gradients of taller scroll bars on its own pool
// threads, which ThreadSanitizer cannot follow into the uninstrumented Qt.
constexpr DlgItemTemplate TestItems[] = {
    {WC_FRAME, IDD_WORKERTEST, 10, 10, 200, 50, WS_VISIBLE | WS_CLIPSIBLINGS | FS_SIZEBORDER,
     FCF_TITLEBAR | FCF_SYSMENU, "Workers"},
    {WC_COMBOBOX, IDC_ABBREVLIST, 4, 4, 90, 42, WS_VISIBLE | WS_TABSTOP | CBS_SIMPLE, 0, ""},
    {WC_MLE, IDC_EXPANSIONS, 100, 4, 96, 36,
     WS_VISIBLE | WS_TABSTOP | MLS_WORDWRAP | MLS_BORDER | MLS_VSCROLL | MLS_READONLY, 0, ""},
};
constexpr DlgTemplate TestTemplate{IDD_WORKERTEST, 437, static_cast<ULONG>(std::size(TestItems)), TestItems};

// WM_INITDLG stores the two control handles that the workers, listItems and viewText use. The wake
// and pump messages, like WM_CONTROL, are answered here with nothing done.
MRESULT testDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_INITDLG:
        AppState.AbbrevListWindow = WinWindowFromID(hwnd, IDC_ABBREVLIST);
        AppState.ExpansionsWindow = WinWindowFromID(hwnd, IDC_EXPANSIONS);
        break;
    case WM_CONTROL:
    case probe::WakeMessage:
    case PumpMessage:
        return nullptr;
    default:
        break;
    }
    return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

} // namespace

// The table's entries point into m_entries' strings, so they hold only while this store lives and
// until the next install. Pairs sort by abbreviation, then by expansion: AbC, ABc, ABC become ABC,
// ABc, AbC.
void TableStore::install(Entries entries)
{
    // std::string compares its bytes as unsigned char, as the table's sort does.
    std::sort(entries.begin(), entries.end());
    m_entries = std::move(entries);
    EntryTable& table = AppState.EntryTable;
    table.Count = static_cast<LONG>(m_entries.size());
    for (std::size_t i = 0; i < m_entries.size(); ++i)
        table.Entries[i] = {m_entries[i].first.c_str(), m_entries[i].second.c_str()};
}

HWND testDialog()
{
    // Made on the first call and reused by every later test in the process.
    static const HWND dialog = [] {
        const HWND hwnd =
            WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, testDlgProc, NULLHANDLE, IDD_WORKERTEST, nullptr);
        // A steady tick, so that a wait for a condition can notice its deadline.
        WinStartTimer(AppState.AnchorBlock, hwnd, 1, TimerPeriodMs);
        return hwnd;
    }();
    return dialog;
}

// The condition is checked before each message, so the result is true at once if it already holds.
// It is false when WinGetMsg returns false, or when the deadline has passed, which is checked only
// after a message arrives.
bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    QMSG qmsg{};
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        if (!WinGetMsg(AppState.AnchorBlock, &qmsg, NULLHANDLE, 0, 0))
            return false;
        WinDispatchMsg(AppState.AnchorBlock, &qmsg);
    }
    return true;
}

// Dispatches messages until its own marker comes back; if WinGetMsg returns false first, it stops
// there.
void pumpOnce()
{
    WinPostMsg(testDialog(), PumpMessage, MPVOID(), MPVOID());
    QMSG qmsg{};
    while (WinGetMsg(AppState.AnchorBlock, &qmsg, NULLHANDLE, 0, 0)) {
        WinDispatchMsg(AppState.AnchorBlock, &qmsg);
        if (qmsg.msg == PumpMessage)
            return;
    }
}

std::vector<std::string> listItems()
{
    const HWND list = AppState.AbbrevListWindow;
    const LONG count = static_cast<LONG>(LONGFROMMR(WinSendMsg(list, LM_QUERYITEMCOUNT, MPVOID(), MPVOID())));
    std::vector<std::string> items;
    for (LONG i = 0; i < count; ++i) {
        // Each text comes back with at most 255 characters plus its terminator.
        char text[256] = {};
        WinSendMsg(list, LM_QUERYITEMTEXT, MPFROM2SHORT(static_cast<USHORT>(i), sizeof text), MPFROMP(text));
        items.emplace_back(text);
    }
    return items;
}

std::string viewText()
{
    const HWND view = AppState.ExpansionsWindow;
    const ULONG length = LONGFROMMR(WinSendMsg(view, MLM_QUERYTEXTLENGTH, MPVOID(), MPVOID()));
    // One byte more for the terminator; the string is then cut to the count copied, and a negative
    // count gives an empty string.
    std::string text(length + 1, '\0');
    const LONG copied = WinQueryWindowText(view, static_cast<LONG>(text.size()), text.data());
    text.resize(static_cast<std::size_t>(std::max<LONG>(copied, 0)));
    return text;
}

void setViewText(std::string_view text)
{
    const HWND view = AppState.ExpansionsWindow;
    const ULONG length = LONGFROMMR(WinSendMsg(view, MLM_QUERYTEXTLENGTH, MPVOID(), MPVOID()));
    // Deleting first makes the import a replacement; an empty text leaves the view empty, as SetUp
    // needs.
    WinSendMsg(view, MLM_DELETE, MPFROMLONG(0), MPFROMLONG(length));
    // MLM_SETIMPORTEXPORT takes a writable pointer, which a string_view cannot give.
    std::string buffer(text);
    IPT insertionPoint = 0;
    WinSendMsg(view, MLM_SETIMPORTEXPORT, MPFROMP(buffer.data()),
               MPFROMLONG(static_cast<ULONG>(buffer.size())));
    WinSendMsg(view, MLM_IMPORT, MPFROMP(&insertionPoint), MPFROMLONG(static_cast<ULONG>(buffer.size())));
}

void WorkersTest::SetUp()
{
    ASSERT_EQ(DosCreateEventSem(nullptr, &AppState.FillCancelEvent, 0, FALSE), NO_ERROR);
    ASSERT_EQ(DosCreateEventSem(nullptr, &AppState.SelectionEvent, 0, FALSE), NO_ERROR);
    ASSERT_EQ(DosCreateMutexSem(nullptr, &AppState.FillerLock, 0, FALSE), NO_ERROR);
    const HWND dialog = testDialog();
    ASSERT_NE(dialog, NULLHANDLE);
    WinShowWindow(dialog, TRUE);
    // Runs before any worker starts and makes the dialog the target of the wake posts.
    probe::reset(dialog);
    m_table.install({});
    StoreSharedText(AppState.CurrentLetter, "A", sizeof AppState.CurrentLetter);
    StoreSharedText(AppState.SelectedAbbreviation, "", sizeof AppState.SelectedAbbreviation);
    WinSendMsg(AppState.AbbrevListWindow, LM_DELETEALL, MPVOID(), MPVOID());
    setViewText("");
}

void WorkersTest::TearDown()
{
    EXPECT_TRUE(waitForFillers()) << "a filler did not end";
    if (m_expansionThreads > 0) {
        // Waiting until the thread is idle lets the close meet it inside its wait rather than in
        // the middle of a pass. With two fillers, the count it then waits for is 3.
        EXPECT_TRUE(waitForExpansionIdle());
        // Closing the event is how shutdown ends the expansion thread.
        DosCloseEventSem(AppState.SelectionEvent);
        EXPECT_TRUE(pumpUntil([this] {
            return probe::endedThreads() == m_fillersStarted + m_expansionThreads;
        })) << "the expansion thread did not end when its event was closed";
    } else {
        DosCloseEventSem(AppState.SelectionEvent);
    }
    DosCloseMutexSem(AppState.FillerLock);
    DosCloseEventSem(AppState.FillCancelEvent);
    // Stops the wake posts before the dialog is hidden.
    probe::reset(NULLHANDLE);
    WinShowWindow(testDialog(), FALSE);
}

void WorkersTest::changeLetter(char letter)
{
    const char text[2] = {letter, '\0'};
    // The post comes before the new letter and the new thread, so a filler still running gets a
    // stop request.
    DosPostEventSem(AppState.FillCancelEvent);
    StoreSharedText(AppState.CurrentLetter, text, sizeof AppState.CurrentLetter);
    ASSERT_NE(_beginthread(ListFillerThread, nullptr, ThreadStackSize, nullptr), -1);
    ++m_fillersStarted;
}

void WorkersTest::choose(std::string_view text)
{
    // The copy supplies the terminator that a string_view may lack.
    const std::string copy(text);
    StoreSharedText(AppState.SelectedAbbreviation, copy.c_str(), sizeof AppState.SelectedAbbreviation);
    DosPostEventSem(AppState.SelectionEvent);
}

void WorkersTest::startExpansionThread()
{
    ASSERT_NE(_beginthread(ExpansionThread, nullptr, ThreadStackSize, nullptr), -1);
    ++m_expansionThreads;
}

bool WorkersTest::waitForFillers()
{
    // Only fillers end while a test runs; the expansion thread ends in TearDown.
    return pumpUntil([this] { return probe::endedThreads() >= m_fillersStarted; });
}

bool WorkersTest::waitForExpansionIdle()
{
    return pumpUntil([] {
        // The count first: once a pass has absorbed the last post, a worker
        // seen waiting afterwards has finished that pass.
        ULONG postCount = 1;
        DosQueryEventSem(AppState.SelectionEvent, &postCount);
        return postCount == 0 && probe::workerWaiting(AppState.SelectionEvent);
    });
}

} // namespace workers_test

// The test executables carry no resources of the program: the window layer
// finds the test dialog here.
const DlgTemplate* ResQueryDialogTemplate(ULONG idDlg)
{
    // Any other dialog id gives nullptr.
    return idDlg == workers_test::IDD_WORKERTEST ? &workers_test::TestTemplate : nullptr;
}

ResourceBytes ResQueryBitmap(ULONG /*idBitmap*/)
{
    // No bitmaps: every id gives an empty result.
    return {nullptr, 0};
}
