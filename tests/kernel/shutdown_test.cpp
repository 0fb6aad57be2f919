// The program ends while its workers still wait on semaphores, and closes the
// semaphores under them first. Each case runs in a copy of this test program,
// started with --scenario=NAME, whose exit status must come back in time.
#include "platform/doscalls.h"
#include "platform/kernel/handle_table.h"
#include "wait_until.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

constexpr int kExitedCleanly = 7;
constexpr int kWrongResult = 3;

HEV g_event = NULLHANDLE;
HMTX g_mutex = NULLHANDLE;
std::atomic<APIRET> g_waitResult{12345};
std::atomic<APIRET> g_requestResult{12345};

void eventWaiter(void*)
{
    g_waitResult = DosWaitEventSem(g_event, SEM_INDEFINITE_WAIT);
}

void mutexWaiter(void*)
{
    g_requestResult = DosRequestMutexSem(g_mutex, SEM_INDEFINITE_WAIT);
}

void sleeper(void*)
{
    DosSleep(60000);
}

// Both kinds of waiter asleep: the event's and the mutex's (held by main).
bool startWaiters()
{
    if (DosCreateEventSem(nullptr, &g_event, 0, FALSE) != NO_ERROR ||
        DosCreateMutexSem(nullptr, &g_mutex, 0, TRUE) != NO_ERROR)
        return false;
    if (_beginthread(eventWaiter, nullptr, 65535, nullptr) <= 0 ||
        _beginthread(mutexWaiter, nullptr, 65535, nullptr) <= 0)
        return false;
    return waitUntil([] {
        return kernel::semaphoreWaiterCount(g_event) == 1 && kernel::semaphoreWaiterCount(g_mutex) == 1;
    });
}

int runScenario(const std::string& name)
{
    if (name == "return-while-waiting")
        return startWaiters() ? kExitedCleanly : kWrongResult;
    if (name == "exit-while-waiting") {
        if (!startWaiters())
            return kWrongResult;
        std::exit(kExitedCleanly);
    }
    if (name == "close-then-return") {
        // The shutdown order of the program: locks first, then the events.
        if (!startWaiters())
            return kWrongResult;
        DosCloseMutexSem(g_mutex);
        DosCloseEventSem(g_event);
        const bool woke = waitUntil([] { return g_waitResult != 12345u && g_requestResult != 12345u; });
        return woke && g_waitResult == ERROR_INVALID_HANDLE && g_requestResult == ERROR_INVALID_HANDLE
                   ? kExitedCleanly
                   : kWrongResult;
    }
    if (name == "return-while-sleeping") {
        if (_beginthread(sleeper, nullptr, 65535, nullptr) <= 0)
            return kWrongResult;
        DosSleep(20);
        return kExitedCleanly;
    }
    return kWrongResult;
}

// Runs this program with the scenario; the exit status, or -1 when it did not
// end in time (it is then killed).
int runChild(const std::string& scenario)
{
    const std::string arg = "--scenario=" + scenario;
    char* argv[] = {const_cast<char*>("shutdown_test"), const_cast<char*>(arg.c_str()), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv, environ) != 0)
        return -2;
    int status = 0;
    const bool ended =
        waitUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, std::chrono::seconds(30));
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

class ProcessEnd : public ::testing::TestWithParam<const char*> {};

TEST_P(ProcessEnd, endsWithItsOwnCodeInTime)
{
    EXPECT_EQ(runChild(GetParam()), kExitedCleanly);
}

INSTANTIATE_TEST_SUITE_P(Scenarios, ProcessEnd,
                         ::testing::Values("return-while-waiting", "exit-while-waiting", "close-then-return",
                                           "return-while-sleeping"),
                         [](const auto& info) {
                             std::string name = info.param;
                             for (char& c : name)
                                 c = c == '-' ? '_' : c;
                             return name;
                         });

} // namespace

int main(int argc, char** argv)
{
    constexpr const char kPrefix[] = "--scenario=";
    if (argc == 2 && std::strncmp(argv[1], kPrefix, sizeof kPrefix - 1) == 0)
        return runScenario(argv[1] + sizeof kPrefix - 1);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
