// Sends from a worker into a shown list against the same work done on the
// window thread, measured side by side in one run, taking turns
// (bench/ratio_reporter.h):
//   send_vs_direct  a worker with a message queue empties the real combobox
//                   and sends 200 LM_SEARCHSTRING + LM_INSERTITEM pairs into
//                   it, vs. the same emptying, searches and inserts sent on
//                   the window thread.
// Both sides end with one turn of the message loop and the list painted.
#include "platform/pmres.h"
#include "platform/pmwin.h"

#include "bench/ratio_reporter.h"

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr ULONG IDD_BENCH = 902;
constexpr ULONG IDC_LIST = 101;
constexpr ULONG DoneMessage = WM_USER + 91;
constexpr int Pairs = 200;

constexpr DlgItemTemplate BenchItems[] = {
    {WC_FRAME, IDD_BENCH, 10, 10, 300, 140, WS_VISIBLE | WS_CLIPSIBLINGS | FS_SIZEBORDER,
     FCF_TITLEBAR | FCF_SYSMENU, "Senden"},
    {WC_COMBOBOX, IDC_LIST, 6, 5, 125, 109, WS_VISIBLE | WS_TABSTOP | CBS_SIMPLE, 0, ""},
};
constexpr DlgTemplate BenchTemplate{IDD_BENCH, 437, static_cast<ULONG>(std::size(BenchItems)), BenchItems};

HWND dialog = NULLHANDLE;
HWND list = NULLHANDLE;
std::vector<std::string> items;

MRESULT benchDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

// What either side does for one item: look for it, insert it when missing.
void searchAndInsert(const std::string& text)
{
    const auto found = static_cast<SHORT>(SHORT1FROMMR(
        WinSendMsg(list, LM_SEARCHSTRING, MPFROM2SHORT(0, USHORT(LIT_FIRST)), MPFROMP(text.c_str()))));
    if (found == LIT_NONE)
        WinSendMsg(list, LM_INSERTITEM, MPFROMSHORT(USHORT(LIT_END)), MPFROMP(text.c_str()));
}

// A worker with its own queue that fills the list each time it is asked.
class Worker {
public:
    Worker(HAB hab) : m_thread([this, hab] { run(hab); }) {}

    void fill()
    {
        {
            std::lock_guard lock(m_mutex);
            ++m_requested;
        }
        m_cv.notify_one();
    }

private:
    void run(HAB hab)
    {
        WinCreateMsgQueue(hab, 10);
        int done = 0;
        for (;;) {
            {
                std::unique_lock lock(m_mutex);
                m_cv.wait(lock, [&] { return m_requested > done; });
            }
            // Empties the list first, as a fill does, so that the list is
            // emptied and filled in one stream of sends.
            WinSendMsg(list, LM_DELETEALL, MPVOID(), MPVOID());
            for (const std::string& text : items)
                searchAndInsert(text);
            ++done;
            WinPostMsg(dialog, DoneMessage, MPVOID(), MPVOID());
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_cv;
    int m_requested = 0;
    std::thread m_thread;
};

Worker* worker = nullptr;

// Both sides end the same way: the message loop runs until the done message
// arrives (painting what the loop paints), then the list is painted, so that
// the difference between them is the cost of carrying the sends across.
void runLoopUntilDoneAndPaint()
{
    QMSG qmsg;
    while (WinGetMsg(0, &qmsg, NULLHANDLE, 0, 0) && qmsg.msg != DoneMessage)
        WinDispatchMsg(0, &qmsg);
    WinUpdateWindow(list);
}

void sendFromWorker()
{
    worker->fill(); // posts the done message after its last send
    runLoopUntilDoneAndPaint();
}

void directOnWindowThread()
{
    WinSendMsg(list, LM_DELETEALL, MPVOID(), MPVOID());
    for (const std::string& text : items)
        searchAndInsert(text);
    WinPostMsg(dialog, DoneMessage, MPVOID(), MPVOID());
    runLoopUntilDoneAndPaint();
}

void BM_Send(benchmark::State& state)
{
    pairbench::measurePair(state, sendFromWorker, directOnWindowThread);
}

BENCHMARK(BM_Send)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

} // namespace

const DlgTemplate* ResQueryDialogTemplate(ULONG idDlg)
{
    return idDlg == IDD_BENCH ? &BenchTemplate : nullptr;
}

ResourceBytes ResQueryBitmap(ULONG)
{
    return {nullptr, 0};
}

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    const HAB hab = WinInitialize(0);
    if (hab == NULLHANDLE)
        return 1;
    WinCreateMsgQueue(hab, 100);
    dialog = WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, benchDlgProc, NULLHANDLE, IDD_BENCH, nullptr);
    list = WinWindowFromID(dialog, IDC_LIST);
    if (list == NULLHANDLE)
        return 1;
    WinUpdateWindow(dialog);
    for (int i = 0; i < Pairs; ++i) {
        char text[16];
        std::snprintf(text, sizeof text, "ABK%03d", i);
        items.emplace_back(text);
    }
    worker = new Worker(hab); // runs until the process ends

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("send_vs_direct", "BM_Send");
    std::fflush(stdout);
    // The worker waits for its next fill; the process ends without it.
    std::_Exit(0);
}
