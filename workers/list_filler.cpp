// The list filler: one thread per fill of the abbreviation list.
//
// FillerLock lets only one filler write the list at a time; FillCancelEvent
// is how a newcomer (and the window, before it starts one) asks the owner to
// stop. The owner resets the event before it looks at the letter, so every
// stop request that is older than its fill is void, and it checks the event
// before every table entry, so a newer letter takes over within one entry.

#include "workers/workers.h"

#include "platform/doscalls.h"
#include "platform/pmwin.h"
#include "state/app_state.h"
#include "workers/shared_text.h"

namespace {

constexpr ULONG FirstTryMilliseconds = 10;
constexpr LONG FillerQueueSize = 10;
constexpr LONG FillerPriorityDelta = -10;

void takeFillerLock()
{
    if (WinRequestMutexSem(AppState.FillerLock, FirstTryMilliseconds) == NO_ERROR)
        return;
    // Another filler is writing the list for an older letter: ask it to stop
    // and queue up behind it.
    DosPostEventSem(AppState.FillCancelEvent);
    if (WinRequestMutexSem(AppState.FillerLock, SEM_INDEFINITE_WAIT) != NO_ERROR) {
        // An untimed request only fails once the lock has been closed, that
        // is at shutdown: without the lock this filler must not touch the list.
        _endthread();
    }
}

bool stopRequested()
{
    ULONG postCount = 0;
    // A query that fails means the event is gone (shutdown): stop as well.
    return DosQueryEventSem(AppState.FillCancelEvent, &postCount) != NO_ERROR || postCount != 0;
}

void fillList(HWND list, char letter)
{
    WinSendMsg(list, LM_DELETEALL, MPVOID(), MPVOID());
    const EntryTable& table = AppState.EntryTable;
    for (LONG i = 0; i < table.Count; ++i) {
        if (stopRequested())
            return;
        const char* abbreviation = table.Entries[i].Abbreviation;
        if (abbreviation[0] != letter)
            continue;
        // The search ignores letter case, so of two abbreviations that differ
        // only in case the first in table order keeps the place.
        const MRESULT found =
            WinSendMsg(list, LM_SEARCHSTRING, MPFROM2SHORT(0, LIT_FIRST), MPFROMP(abbreviation));
        if (static_cast<SHORT>(SHORT1FROMMR(found)) == LIT_NONE)
            WinSendMsg(list, LM_INSERTITEM, MPFROMSHORT(LIT_END), MPFROMP(abbreviation));
    }
}

} // namespace

void ListFillerThread(void* /*arg*/)
{
    takeFillerLock();

    ULONG postCount = 0;
    DosResetEventSem(AppState.FillCancelEvent, &postCount);

    char letter[2];
    LoadSharedText(letter, AppState.CurrentLetter, sizeof letter);

    const HMQ queue = WinCreateMsgQueue(AppState.AnchorBlock, FillerQueueSize);
    DosSetPriority(PRTYS_THREAD, PRTYC_REGULAR, FillerPriorityDelta, 0);

    fillList(AppState.AbbrevListWindow, letter[0]);

    WinDestroyMsgQueue(queue);
    DosReleaseMutexSem(AppState.FillerLock);
    DosResetEventSem(AppState.FillCancelEvent, &postCount);
    _endthread();
}
