// The two workers against doing their work directly on the window thread,
// measured side by side in one run, taking turns (bench/ratio_reporter.h):
//   fill_vs_direct       a fill of 200 abbreviations through ListFillerThread
//                        and the real list, vs. the same 200 searches and
//                        inserts made on the window thread in one batch;
//   expansion_vs_direct  a 32,767-character text put into the view through
//                        ExpansionThread, vs. the same four view messages
//                        sent on the window thread.
// Both sides end with the window painted. The end of a worker's work is seen
// through the platform's test hooks for _endthread and DosWaitEventSem, so
// the workers run unchanged.
#include "platform/doscalls.h"
#include "platform/pmres.h"
#include "platform/pmwin.h"
#include "platform/test_hooks.h"
#include "state/app_state.h"
#include "workers/shared_text.h"
#include "workers/workers.h"

#include "bench/ratio_reporter.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr ULONG IDD_BENCH = 901;
constexpr ULONG IDC_ABBREVLIST = 101;
constexpr ULONG IDC_EXPANSIONS = 102;
constexpr ULONG DoneMessage = WM_USER + 90;
constexpr unsigned ThreadStackSize = 65535;

constexpr DlgItemTemplate BenchItems[] = {
    {WC_FRAME, IDD_BENCH, 10, 10, 300, 140, WS_VISIBLE | WS_CLIPSIBLINGS | FS_SIZEBORDER,
     FCF_TITLEBAR | FCF_SYSMENU, "Workers"},
    {WC_COMBOBOX, IDC_ABBREVLIST, 6, 5, 125, 109, WS_VISIBLE | WS_TABSTOP | CBS_SIMPLE, 0, ""},
    {WC_MLE, IDC_EXPANSIONS, 140, 8, 154, 126,
     WS_VISIBLE | WS_TABSTOP | MLS_WORDWRAP | MLS_BORDER | MLS_VSCROLL | MLS_READONLY, 0, ""},
};
constexpr DlgTemplate BenchTemplate{IDD_BENCH, 437, static_cast<ULONG>(std::size(BenchItems)), BenchItems};

const std::thread::id mainThread = std::this_thread::get_id();
std::atomic<HWND> dialog{NULLHANDLE};

MRESULT benchDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_INITDLG:
        AppState.AbbrevListWindow = WinWindowFromID(hwnd, IDC_ABBREVLIST);
        AppState.ExpansionsWindow = WinWindowFromID(hwnd, IDC_EXPANSIONS);
        break;
    case WM_CONTROL:
    case DoneMessage:
        return nullptr;
    default:
        break;
    }
    return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

// Serves the worker's sends until it reports that its work is done.
void serveUntilDone()
{
    QMSG qmsg{};
    while (WinGetMsg(AppState.AnchorBlock, &qmsg, NULLHANDLE, 0, 0)) {
        WinDispatchMsg(AppState.AnchorBlock, &qmsg);
        if (qmsg.msg == DoneMessage)
            return;
    }
}

// Table texts; AppState.EntryTable points into them.
std::vector<std::pair<std::string, std::string>> tableTexts;

void installTable(std::vector<std::pair<std::string, std::string>> entries)
{
    tableTexts = std::move(entries);
    AppState.EntryTable.Count = static_cast<LONG>(tableTexts.size());
    for (std::size_t i = 0; i < tableTexts.size(); ++i)
        AppState.EntryTable.Entries[i] = {tableTexts[i].first.c_str(), tableTexts[i].second.c_str()};
}

void installFillTable()
{
    std::vector<std::pair<std::string, std::string>> entries;
    for (int i = 0; i < MaxEntries; ++i)
        entries.push_back({"A" + std::to_string(1000 + i), "Erklaerung " + std::to_string(i)});
    installTable(std::move(entries));
}

// 200 expansions of one abbreviation, 162 characters each: with their
// separators just over the bound, so the text is cut at 32,767.
std::string expansionOf(int i)
{
    std::string text = "Bedeutung " + std::to_string(1000 + i) + " ";
    while (text.size() < 162)
        text += "lang erklaert ";
    text.resize(162);
    return text;
}

void installExpansionTable()
{
    std::vector<std::pair<std::string, std::string>> entries;
    for (int i = 0; i < MaxEntries; ++i)
        entries.push_back({"X", expansionOf(i)});
    installTable(std::move(entries));
}

std::string composedText()
{
    std::string text;
    for (int i = 0; i < MaxEntries; ++i)
        text += expansionOf(i) + ".\n";
    text.resize(32767);
    return text;
}

// One fill of the list through ListFillerThread, painted.
void fillThroughWorker()
{
    DosPostEventSem(AppState.FillCancelEvent);
    StoreSharedText(AppState.CurrentLetter, "A", sizeof AppState.CurrentLetter);
    _beginthread(ListFillerThread, nullptr, ThreadStackSize, nullptr);
    serveUntilDone();
    WinUpdateWindow(dialog);
}

// The same emptying, searches and inserts sent on the window thread, painted.
void fillDirect()
{
    const HWND list = AppState.AbbrevListWindow;
    WinSendMsg(list, LM_DELETEALL, MPVOID(), MPVOID());
    for (LONG i = 0; i < AppState.EntryTable.Count; ++i) {
        const char* abbreviation = AppState.EntryTable.Entries[i].Abbreviation;
        const MRESULT found =
            WinSendMsg(list, LM_SEARCHSTRING, MPFROM2SHORT(0, LIT_FIRST), MPFROMP(abbreviation));
        if (static_cast<SHORT>(SHORT1FROMMR(found)) == LIT_NONE)
            WinSendMsg(list, LM_INSERTITEM, MPFROMSHORT(LIT_END), MPFROMP(abbreviation));
    }
    WinUpdateWindow(dialog);
}

void BM_Fill(benchmark::State& state)
{
    installFillTable();
    pairbench::measurePair(state, fillThroughWorker, fillDirect);
    const LONG items = static_cast<LONG>(
        LONGFROMMR(WinSendMsg(AppState.AbbrevListWindow, LM_QUERYITEMCOUNT, MPVOID(), MPVOID())));
    if (items != MaxEntries)
        state.SkipWithError("the fill did not list 200 items");
}

// One pass of the expansion thread for the selected abbreviation, painted.
void expansionThroughWorker()
{
    DosPostEventSem(AppState.SelectionEvent);
    serveUntilDone();
    WinUpdateWindow(dialog);
}

void BM_Expansion(benchmark::State& state)
{
    installExpansionTable();
    StoreSharedText(AppState.SelectedAbbreviation, "X", sizeof AppState.SelectedAbbreviation);
    std::string text = composedText();
    const HWND view = AppState.ExpansionsWindow;
    const ULONG length = static_cast<ULONG>(text.size());
    // The same four view messages sent on the window thread, painted.
    const auto expansionDirect = [&] {
        IPT insertionPoint = 0;
        const ULONG old = LONGFROMMR(WinSendMsg(view, MLM_QUERYTEXTLENGTH, MPVOID(), MPVOID()));
        WinSendMsg(view, MLM_DELETE, MPFROMLONG(0), MPFROMLONG(old));
        WinSendMsg(view, MLM_SETIMPORTEXPORT, MPFROMP(text.data()), MPFROMLONG(length));
        WinSendMsg(view, MLM_IMPORT, MPFROMP(&insertionPoint), MPFROMLONG(length));
        WinUpdateWindow(dialog);
    };
    pairbench::measurePair(state, expansionThroughWorker, expansionDirect);
    if (LONGFROMMR(WinSendMsg(view, MLM_QUERYTEXTLENGTH, MPVOID(), MPVOID())) != 32767)
        state.SkipWithError("the view did not get the 32,767-character text");
}

} // namespace

namespace {

void onThreadEnd()
{
    WinPostMsg(dialog, DoneMessage, MPVOID(), MPVOID());
}

// The expansion thread's wait marks the end of its pass.
void onEventWaitBegins(HEV hev)
{
    if (std::this_thread::get_id() != mainThread && hev == AppState.SelectionEvent)
        WinPostMsg(dialog, DoneMessage, MPVOID(), MPVOID());
}

} // namespace

const DlgTemplate* ResQueryDialogTemplate(ULONG idDlg)
{
    return idDlg == IDD_BENCH ? &BenchTemplate : nullptr;
}

ResourceBytes ResQueryBitmap(ULONG /*idBitmap*/)
{
    return {nullptr, 0};
}

int main(int argc, char** argv)
{
    if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
    benchmark::Initialize(&argc, argv);
    AppState.AnchorBlock = WinInitialize(0);
    if (AppState.AnchorBlock == NULLHANDLE) {
        std::fprintf(stderr, "bench_workers: no window system\n");
        return 1;
    }
    testhooks::Hooks hooks;
    hooks.threadEnd = onThreadEnd;
    hooks.eventWaitBegins = onEventWaitBegins;
    testhooks::set(hooks);
    WinCreateMsgQueue(AppState.AnchorBlock, 100);
    DosCreateEventSem(nullptr, &AppState.FillCancelEvent, 0, FALSE);
    DosCreateEventSem(nullptr, &AppState.SelectionEvent, 0, FALSE);
    DosCreateMutexSem(nullptr, &AppState.FillerLock, 0, FALSE);
    dialog = WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, benchDlgProc, NULLHANDLE, IDD_BENCH, nullptr);
    if (dialog == NULLHANDLE) {
        std::fprintf(stderr, "bench_workers: the dialog could not be made\n");
        return 1;
    }
    WinUpdateWindow(dialog);

    // The one expansion thread, as in the program; its first wait reports
    // too, so take that report before measuring.
    _beginthread(ExpansionThread, nullptr, ThreadStackSize, nullptr);
    serveUntilDone();

    benchmark::RegisterBenchmark("fill", BM_Fill)->UseRealTime()->MinTime(2.0);
    benchmark::RegisterBenchmark("expansion", BM_Expansion)->UseRealTime()->MinTime(2.0);

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("fill_vs_direct", "fill");
    reporter.printRatio("expansion_vs_direct", "expansion");
    std::fflush(stdout);
    // The expansion thread still waits: end without static destructors.
    std::_Exit(0);
}
