// WM_INITDLG of the main window: system menu, letters, title, saved settings,
// then the two workers.
#include "platform/doscalls.h"
#include "state/app_state.h"
#include "ui/ids.h"
#include "ui/main_window.h"
#include "workers/shared_text.h"
#include "workers/workers.h"

#include <cstdio>
#include <cstdlib>

namespace {

void addProductInfoItem(HWND hwnd)
{
    const HWND sysMenu = WinWindowFromID(hwnd, FID_SYSMENU);
    const USHORT firstId = SHORT1FROMMR(WinSendMsg(sysMenu, MM_ITEMIDFROMPOSITION, MPFROMSHORT(0), MPVOID()));
    MENUITEM item{};
    WinSendMsg(sysMenu, MM_QUERYITEM, MPFROM2SHORT(firstId, FALSE), MPFROMP(&item));
    const HWND pullDown = item.hwndSubMenu;

    MENUITEM separator{MIT_END, MIS_SEPARATOR, 0, 0, NULLHANDLE, 0};
    WinSendMsg(pullDown, MM_INSERTITEM, MPFROMP(&separator), MPVOID());
    MENUITEM productInfo{MIT_END, MIS_TEXT, 0, static_cast<USHORT>(IDM_PRODUCTINFO), NULLHANDLE, 0};
    WinSendMsg(pullDown, MM_INSERTITEM, MPFROMP(&productInfo), MPFROMP("Produktinformation..."));
}

void buildLetterList()
{
    AppState.LetterListCount = 0;
    for (int p = 0; p < LetterCount; ++p) {
        if (AppState.LetterFlags[p] == 0)
            continue;
        auto* letter = static_cast<char*>(std::malloc(2));
        // A letter that gets no memory is left out of the spin button: the
        // list stays made of valid strings.
        if (letter == nullptr)
            continue;
        letter[0] = LetterAlphabet[p];
        letter[1] = '\0';
        AppState.LetterList[AppState.LetterListCount++] = letter;
    }
    MarkLetterStringsAllocated();
}

// The index that the spin button has to stand on at start: "A" when some
// abbreviation begins with it, otherwise the first letter there is. The
// current letter follows, so that it is always one of the list's letters.
LONG chooseStartLetter()
{
    const LONG count = AppState.LetterListCount;
    for (LONG j = 0; j < count; ++j) {
        if (AppState.LetterList[j][0] == 'A') {
            StoreSharedText(AppState.CurrentLetter, "A", sizeof AppState.CurrentLetter);
            return j;
        }
    }
    // An empty list keeps "A": nothing begins with it, so the first fill
    // lists nothing, and spinning and typing have nothing to work on.
    StoreSharedText(AppState.CurrentLetter, count > 0 ? AppState.LetterList[0] : "A",
                    sizeof AppState.CurrentLetter);
    return 0;
}

void setTitle(HWND hwnd)
{
    char title[64];
    std::snprintf(title, sizeof title,
                  "Tirvosa, %d Eintr\x84"
                  "ge",
                  static_cast<int>(AppState.EntryTable.Count));
    WinSetWindowText(hwnd, title);
}

} // namespace

void StartListFiller()
{
    AppState.ListFillerThreadId = _beginthread(ListFillerThread, nullptr, WorkerStackSize, nullptr);
}

MRESULT InitMainWindow(HWND hwnd, MPARAM mp1, MPARAM mp2)
{
    addProductInfoItem(hwnd);
    buildLetterList();
    const LONG start = chooseStartLetter();

    AppState.LetterSpinWindow = WinWindowFromID(hwnd, IDC_LETTERSPIN);
    WinSendMsg(AppState.LetterSpinWindow, SPBM_SETARRAY, MPFROMP(AppState.LetterList),
               MPFROMSHORT(static_cast<USHORT>(AppState.LetterListCount)));
    if (start > 0)
        WinSendMsg(AppState.LetterSpinWindow, SPBM_SPINUP, MPFROMSHORT(static_cast<USHORT>(start)), MPVOID());

    setTitle(hwnd);
    AppState.ExpansionsWindow = WinWindowFromID(hwnd, IDC_EXPANSIONS);
    AppState.AbbrevListWindow = WinWindowFromID(hwnd, IDC_ABBREVLIST);

    RestoreFont();
    TakeMinimumSize(hwnd);
    RestoreWindowPos(hwnd);

    StartListFiller();
    AppState.ExpansionThreadId = _beginthread(ExpansionThread, nullptr, WorkerStackSize, nullptr);
    return WinDefDlgProc(hwnd, WM_INITDLG, mp1, mp2);
}
