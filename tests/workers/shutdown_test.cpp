// Closing the program while the workers are busy: each scenario runs in a
// child process that brings up the window system, starts the workers, leaves
// its message loop in the middle of their work and shuts down in the
// program's order, without stopping or awaiting a worker. The parent only
// looks at how the child ended, within a bounded wait.
#include "tests/workers/workers_fixture.h"

#include "platform/doscalls.h"
#include "workers/shared_text.h"
#include "workers/workers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace workers_test {
namespace {

constexpr int OrderlyEnd = 42;

struct Scenario {
    const char* name;
    int fillers;         // started one after another; all but the first queue on the lock
    bool expansion;      // a choice with a text at the bound is being imported
    ULONG quitAtMessage; // a worker's send after which the window thread is told to quit
    int quitAtCount;
};

Entries bigTable()
{
    Entries entries;
    for (int i = 0; i < 199; ++i)
        entries.push_back({"A" + std::to_string(1000 + i), "Erklaerung " + std::to_string(i)});
    entries.push_back({"LANG", std::string(40000, 'x')});
    return entries;
}

// Runs in the child; never returns.
[[noreturn]] void runScenario(const Scenario& s)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    AppState.AnchorBlock = WinInitialize(0);
    if (AppState.AnchorBlock == NULLHANDLE)
        std::_Exit(2);
    const HMQ queue = WinCreateMsgQueue(AppState.AnchorBlock, 100);
    DosCreateEventSem(nullptr, &AppState.FillCancelEvent, 0, FALSE);
    DosCreateEventSem(nullptr, &AppState.SelectionEvent, 0, FALSE);
    DosCreateMutexSem(nullptr, &AppState.FillerLock, 0, FALSE);
    DosCreateMutexSem(nullptr, &AppState.LogoLock, 0, FALSE);
    const HWND dialog = testDialog();
    probe::reset(dialog);
    TableStore table;
    table.install(bigTable());

    std::atomic<int> seen{0};
    probe::setSendHook([&](const probe::WorkerSend& sent) {
        if (sent.msg == s.quitAtMessage && ++seen == s.quitAtCount)
            WinPostMsg(dialog, WM_QUIT, MPVOID(), MPVOID());
    });
    for (int i = 0; i < s.fillers; ++i) {
        DosPostEventSem(AppState.FillCancelEvent);
        StoreSharedText(AppState.CurrentLetter, "A", sizeof AppState.CurrentLetter);
        _beginthread(ListFillerThread, nullptr, ThreadStackSize, nullptr);
    }
    if (s.expansion) {
        _beginthread(ExpansionThread, nullptr, ThreadStackSize, nullptr);
        StoreSharedText(AppState.SelectedAbbreviation, "LANG", sizeof AppState.SelectedAbbreviation);
        DosPostEventSem(AppState.SelectionEvent);
    }

    QMSG qmsg{};
    while (WinGetMsg(AppState.AnchorBlock, &qmsg, NULLHANDLE, 0, 0))
        WinDispatchMsg(AppState.AnchorBlock, &qmsg);

    DosCloseMutexSem(AppState.FillerLock);
    DosCloseMutexSem(AppState.LogoLock);
    DosCloseEventSem(AppState.FillCancelEvent);
    DosCloseEventSem(AppState.SelectionEvent);
    WinDestroyMsgQueue(queue);
    const BOOL terminated = WinTerminate(AppState.AnchorBlock);
    std::fflush(nullptr);
    // As the program ends: no static destructors while workers may still run.
    std::_Exit(terminated ? OrderlyEnd : 3);
}

void PrintTo(const Scenario& s, std::ostream* os)
{
    *os << s.name;
}

class ShutdownTest : public ::testing::TestWithParam<Scenario> {};

TEST_P(ShutdownTest, programEndsCleanlyWhileWorkersAreBusy)
{
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0)
        runScenario(GetParam());

    int status = 0;
    pid_t done = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while ((done = waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (done == 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        FAIL() << "the program did not end within 60 s";
    }
    ASSERT_EQ(done, child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), OrderlyEnd);
}

INSTANTIATE_TEST_SUITE_P(
    Scenarios, ShutdownTest,
    ::testing::Values(Scenario{"WhileAFillRuns", 1, false, LM_INSERTITEM, 60},
                      Scenario{"WhileFillersQueueOnTheLock", 3, false, LM_SEARCHSTRING, 30},
                      Scenario{"WhileTheViewIsWritten", 0, true, MLM_IMPORT, 1},
                      Scenario{"WhileBothWork", 2, true, LM_INSERTITEM, 100}),
    [](const ::testing::TestParamInfo<Scenario>& info) { return std::string(info.param.name); });

} // namespace
} // namespace workers_test

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
