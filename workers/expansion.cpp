// The expansion thread: one for the whole run, woken by SelectionEvent.
//
// The text is composed in the thread's own buffer first, so the view is
// touched by four sends per pass and gets its new content in one import.

#include "workers/workers.h"

#include "platform/doscalls.h"
#include "platform/pmwin.h"
#include "state/app_state.h"
#include "workers/shared_text.h"

namespace {

constexpr ULONG TextBufferSize = MaxExpansionsTextLength + 1;
constexpr LONG ViewQueueSize = 100;
constexpr LONG ComposePriorityDelta = 15;

void replaceViewText(HWND view, char* text, ULONG length)
{
    IPT insertionPoint = 0;
    const HMQ queue = WinCreateMsgQueue(AppState.AnchorBlock, ViewQueueSize);
    const ULONG oldLength = LONGFROMMR(WinSendMsg(view, MLM_QUERYTEXTLENGTH, MPVOID(), MPVOID()));
    WinSendMsg(view, MLM_DELETE, MPFROMLONG(static_cast<ULONG>(insertionPoint)), MPFROMLONG(oldLength));
    WinSendMsg(view, MLM_SETIMPORTEXPORT, MPFROMP(text), MPFROMLONG(length));
    WinSendMsg(view, MLM_IMPORT, MPFROMP(&insertionPoint), MPFROMLONG(length));
    WinDestroyMsgQueue(queue);
}

} // namespace

void ExpansionThread(void* /*arg*/)
{
    char selection[SelectionBufferSize];
    char text[TextBufferSize];
    for (;;) {
        // The wait only fails once shutdown has closed the event; ending here
        // keeps the thread from spinning against a window thread that no
        // longer serves its sends.
        if (DosWaitEventSem(AppState.SelectionEvent, SEM_INDEFINITE_WAIT) != NO_ERROR)
            _endthread();
        // Reset before the copy: a choice written after this point posts
        // again and is served by the next pass.
        ULONG postCount = 0;
        DosResetEventSem(AppState.SelectionEvent, &postCount);
        LoadSharedText(selection, AppState.SelectedAbbreviation, sizeof selection);

        DosSetPriority(PRTYS_THREAD, PRTYC_REGULAR, ComposePriorityDelta, 0);
        const ULONG length = ComposeExpansions(AppState.EntryTable, selection, text);
        replaceViewText(AppState.ExpansionsWindow, text, length);
        DosSetPriority(PRTYS_THREAD, PRTYC_REGULAR, 0, 0);
    }
}
