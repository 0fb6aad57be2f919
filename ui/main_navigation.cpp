// Browsing: the end of a spin, typing into the list's entry field, a choice
// in the list, and the window's commands.
#include "platform/doscalls.h"
#include "state/app_state.h"
#include "ui/ids.h"
#include "ui/main_window.h"
#include "ui/ui.h"
#include "workers/shared_text.h"

#include <cstring>

namespace {

// The type-ahead folds case the way the C library does in its default
// locale: only a to z. The window layer moves the process to the user's
// locale, where toupper() would also fold bytes above 127.
unsigned char upperCase(unsigned char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

// Every change of letter hands over in this order: the running filler is
// asked to stop before the letter it could still read changes.
void switchLetter(char letter)
{
    DosPostEventSem(AppState.FillCancelEvent);
    const char text[2] = {letter, '\0'};
    StoreSharedText(AppState.CurrentLetter, text, sizeof AppState.CurrentLetter);
}

void onEndSpin()
{
    if (AppState.LetterListCount == 0)
        return;
    char value[2] = {};
    WinSendMsg(AppState.LetterSpinWindow, SPBM_QUERYVALUE, MPFROMP(value),
               MPFROM2SHORT(2, SPBQ_ALWAYSUPDATE));
    value[1] = '\0';
    if (value[0] == '\0' || std::strcmp(value, AppState.CurrentLetter) == 0)
        return;
    switchLetter(value[0]);
    WinSendMsg(AppState.AbbrevListWindow, EM_SETSEL, MPFROM2SHORT(0, 255), MPVOID());
    WinSendMsg(AppState.AbbrevListWindow, EM_CLEAR, MPVOID(), MPVOID());
    StartListFiller();
}

void onEntryFieldChange()
{
    char text[SelectionBufferSize] = {};
    WinQueryWindowText(AppState.AbbrevListWindow, sizeof text, text);
    const unsigned char c = upperCase(static_cast<unsigned char>(text[0]));
    if (c == static_cast<unsigned char>(AppState.CurrentLetter[0]) || c == '\0')
        return;

    const LONG n = AppState.LetterListCount;
    LONG cur = -1;
    for (LONG i = 0; i < n; ++i) {
        if (std::strcmp(AppState.LetterList[i], AppState.CurrentLetter) == 0) {
            cur = i;
            break;
        }
    }
    if (cur < 0)
        return;
    LONG steps = 0;
    for (LONG k = 1; k < n; ++k) {
        if (static_cast<unsigned char>(AppState.LetterList[(cur + k) % n][0]) == c) {
            steps = k;
            break;
        }
    }
    if (steps == 0)
        return;

    WinSendMsg(AppState.LetterSpinWindow, SPBM_SPINUP, MPFROMSHORT(static_cast<USHORT>(steps)), MPVOID());
    switchLetter(static_cast<char>(c));
    StartListFiller();
}

void onListSelect(HWND hwnd)
{
    const auto index = static_cast<SHORT>(
        SHORT1FROMMR(WinSendDlgItemMsg(hwnd, IDC_ABBREVLIST, LM_QUERYSELECTION, MPVOID(), MPVOID())));
    // No item selected: nothing was chosen, and the view keeps what it shows.
    if (index < 0)
        return;
    char text[SelectionBufferSize] = {};
    WinSendDlgItemMsg(hwnd, IDC_ABBREVLIST, LM_QUERYITEMTEXT,
                      MPFROM2SHORT(static_cast<USHORT>(index), sizeof text), MPFROMP(text));
    text[sizeof text - 1] = '\0';
    // The text must be in place before the expansion thread is woken.
    StoreSharedText(AppState.SelectedAbbreviation, text, sizeof AppState.SelectedAbbreviation);
    DosPostEventSem(AppState.SelectionEvent);
}

} // namespace

void HandleMainControl(HWND hwnd, MPARAM mp1)
{
    // After WM_CLOSE the letter strings are gone; the window only waits for
    // the message loop to end.
    if (LetterStringsFreed())
        return;
    const USHORT id = SHORT1FROMMP(mp1);
    const USHORT code = SHORT2FROMMP(mp1);
    if (id == IDC_LETTERSPIN && code == SPBN_ENDSPIN)
        onEndSpin();
    else if (id == IDC_ABBREVLIST && code == CBN_EFCHANGE)
        onEntryFieldChange();
    else if (id == IDC_ABBREVLIST && code == CBN_LBSELECT)
        onListSelect(hwnd);
}

BOOL HandleMainCommand(HWND hwnd, MPARAM mp1)
{
    switch (SHORT1FROMMP(mp1)) {
    case DID_CANCEL:
        WinPostMsg(hwnd, WM_CLOSE, MPVOID(), MPVOID());
        return TRUE;
    case IDM_PRODUCTINFO:
        ShowLogo(FALSE);
        return FALSE;
    default:
        return FALSE;
    }
}
