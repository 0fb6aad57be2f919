// The expansion thread: one for the whole run, woken by SelectionEvent.
//
// The text is composed in the thread's own buffer first, so the view is
// touched by four sends per pass and gets its new content in one import.

#include "workers/workers.h"

#include "platform/doscalls.h"
#include "platform/pmwin.h"
#include "state/app_state.h"
#include "workers/shared_text.h"

#include <cstring>

namespace {

constexpr ULONG TextBufferSize = 32768;
constexpr ULONG MaxTextLength = TextBufferSize - 1;
constexpr LONG ViewQueueSize = 100;
constexpr LONG ComposePriorityDelta = 15;
constexpr char Separator[] = ".\n";

// Appends as much of text as the bound leaves room for. The separator goes
// through here too, so a full text may end in a bare full stop.
void appendBounded(char* buffer, ULONG& length, const char* text)
{
    while (length < MaxTextLength && *text != '\0')
        buffer[length++] = *text++;
    buffer[length] = '\0';
}

// Every expansion of exactly this abbreviation (letter case counts), in table
// order, each followed by ".\n". Returns the text's length.
ULONG composeExpansions(const char* selection, char* buffer)
{
    ULONG length = 0;
    buffer[0] = '\0';
    const EntryTable& table = AppState.EntryTable;
    for (LONG i = 0; i < table.Count; ++i) {
        const AbbrevEntry& entry = table.Entries[i];
        if (std::strcmp(entry.Abbreviation, selection) != 0)
            continue;
        appendBounded(buffer, length, entry.Expansion);
        appendBounded(buffer, length, Separator);
    }
    return length;
}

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
        const ULONG length = composeExpansions(selection, text);
        replaceViewText(AppState.ExpansionsWindow, text, length);
        DosSetPriority(PRTYS_THREAD, PRTYC_REGULAR, 0, 0);
    }
}
