#include "platform/doscalls.h"
#include "wait_until.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// What a started thread reports back; guarded by its mutex.
struct Report {
    std::mutex mutex;
    std::vector<void*> args;
    int ended = 0;
    bool ranPastEnd = false;
};

void recordArg(void* arg)
{
    auto* pair = static_cast<std::pair<Report*, void*>*>(arg);
    std::lock_guard lock(pair->first->mutex);
    pair->first->args.push_back(pair->second);
}

TEST(BeginThread, runsTheEntryWithItsArgumentAndGivesDistinctPositiveIds)
{
    Report report;
    int tokens[8];
    std::vector<std::pair<Report*, void*>> args;
    for (int& t : tokens)
        args.emplace_back(&report, &t);
    std::set<int> ids;
    for (auto& a : args) {
        const int id = _beginthread(recordArg, nullptr, 65535, &a);
        EXPECT_GT(id, 0);
        ids.insert(id);
    }
    EXPECT_EQ(ids.size(), args.size());
    ASSERT_TRUE(waitUntil([&] {
        std::lock_guard lock(report.mutex);
        return report.args.size() == args.size();
    }));
    std::lock_guard lock(report.mutex);
    for (int& t : tokens)
        EXPECT_EQ(std::count(report.args.begin(), report.args.end(), &t), 1);
}

TEST(BeginThread, refusesAMissingEntry)
{
    EXPECT_EQ(_beginthread(nullptr, nullptr, 65535, nullptr), -1);
}

// Signals the end of its thread when the thread's storage is torn down.
struct EndWatch {
    Report* report = nullptr;
    ~EndWatch()
    {
        if (report != nullptr) {
            std::lock_guard lock(report->mutex);
            ++report->ended;
        }
    }
};
thread_local EndWatch t_endWatch;

void endEarly(void* arg)
{
    auto* report = static_cast<Report*>(arg);
    t_endWatch.report = report;
    _endthread();
    std::lock_guard lock(report->mutex);
    report->ranPastEnd = true;
}

TEST(EndThread, endsTheCallingThreadWithoutReturning)
{
    Report report;
    ASSERT_GT(_beginthread(endEarly, nullptr, 65535, &report), 0);
    ASSERT_TRUE(waitUntil([&] {
        std::lock_guard lock(report.mutex);
        return report.ended == 1;
    }));
    std::lock_guard lock(report.mutex);
    EXPECT_FALSE(report.ranPastEnd);
}

// The expansion thread keeps a 32 KiB text buffer and more on the stack it
// asks for (65,535 bytes); this must hold in sanitizer builds too.
void useMostOfTheStack(void* arg)
{
    volatile char buffer[60000];
    std::memset(const_cast<char*>(buffer), 'x', sizeof buffer);
    auto* report = static_cast<Report*>(arg);
    std::lock_guard lock(report->mutex);
    report->args.push_back(reinterpret_cast<void*>(static_cast<std::uintptr_t>(buffer[59999])));
}

TEST(BeginThread, requestedStackHoldsBuffersOfNearlyItsSize)
{
    Report report;
    ASSERT_GT(_beginthread(useMostOfTheStack, nullptr, 65535, &report), 0);
    ASSERT_TRUE(waitUntil([&] {
        std::lock_guard lock(report.mutex);
        return !report.args.empty();
    }));
    std::lock_guard lock(report.mutex);
    EXPECT_EQ(report.args.front(), reinterpret_cast<void*>(std::uintptr_t{'x'}));
}

int threadNice()
{
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    EXPECT_EQ(errno, 0);
    return nice;
}

// What one entry saw when it started: the thread's nice value and how often
// its thread-local storage had been used before.
struct StartSeen {
    std::mutex mutex;
    std::vector<std::pair<int, int>> niceAndUses;
};
thread_local int t_uses = 0;

void lowerOwnPriority(void* arg)
{
    auto* seen = static_cast<StartSeen*>(arg);
    const int nice = threadNice();
    const int uses = t_uses++;
    DosSetPriority(PRTYS_THREAD, PRTYC_REGULAR, -10, 0);
    std::lock_guard lock(seen->mutex);
    seen->niceAndUses.emplace_back(nice, uses);
}

// Threads are started ahead of time so that a start does not wait for the
// scheduler: a thread made that way must still be a fresh one, at the
// priority the process runs at, even when the entry before lowered its own.
TEST(BeginThread, everyEntryGetsAFreshThreadAtTheBasePriority)
{
    errno = 0;
    const int base = getpriority(PRIO_PROCESS, 0);
    ASSERT_EQ(errno, 0);
    StartSeen seen;
    constexpr std::size_t Entries = 6;
    for (std::size_t i = 0; i < Entries; ++i) {
        ASSERT_GT(_beginthread(lowerOwnPriority, nullptr, 65535, &seen), 0);
        ASSERT_TRUE(waitUntil([&] {
            std::lock_guard lock(seen.mutex);
            return seen.niceAndUses.size() == i + 1;
        }));
    }
    std::lock_guard lock(seen.mutex);
    for (std::size_t i = 0; i < Entries; ++i) {
        EXPECT_EQ(seen.niceAndUses[i].first, base) << "entry " << i;
        EXPECT_EQ(seen.niceAndUses[i].second, 0) << "entry " << i;
    }
}

void useThreeMegabytesOfStack(void* arg)
{
    constexpr std::size_t Size = 3 * 1024 * 1024;
    volatile char buffer[Size];
    std::memset(const_cast<char*>(buffer), 'y', Size);
    auto* report = static_cast<Report*>(arg);
    std::lock_guard lock(report->mutex);
    report->args.push_back(reinterpret_cast<void*>(static_cast<std::uintptr_t>(buffer[Size - 1])));
}

// A thread waiting with a small stack must not be given an entry that asks
// for more.
TEST(BeginThread, aBiggerStackThanTheWaitingThreadsIsHonoured)
{
    Report report;
    std::pair<Report*, void*> first{&report, nullptr};
    ASSERT_GT(_beginthread(recordArg, nullptr, 65535, &first), 0);
    ASSERT_TRUE(waitUntil([&] {
        std::lock_guard lock(report.mutex);
        return report.args.size() == 1;
    }));
    ASSERT_GT(_beginthread(useThreeMegabytesOfStack, nullptr, 4 * 1024 * 1024, &report), 0);
    ASSERT_TRUE(waitUntil([&] {
        std::lock_guard lock(report.mutex);
        return report.args.size() == 2;
    }));
    std::lock_guard lock(report.mutex);
    EXPECT_EQ(report.args.back(), reinterpret_cast<void*>(std::uintptr_t{'y'}));
}

struct PriorityStep {
    ULONG priorityClass;
    LONG delta;
    int niceChange; // expected nice relative to the thread's start
};

// Each row is a sequence of calls made by one fresh thread, as the workers
// make them. Raising a priority may be refused without privileges: the call
// then reports ERROR_ACCESS_DENIED and the nice value stays as it was.
TEST(SetPriority, regularClassLevelsMapOntoTheThreadsNiceValue)
{
    const std::vector<std::vector<PriorityStep>> sequences = {
        {{PRTYC_REGULAR, -10, 6}},                           // the list filler
        {{PRTYC_REGULAR, 15, -9}, {PRTYC_REGULAR, 0, 0}},    // the expansion thread's pass
        {{PRTYC_NOCHANGE, -3, 1}, {PRTYC_NOCHANGE, -3, 3}},  // deltas add up without a class
        {{PRTYC_REGULAR, -31, 20}, {PRTYC_NOCHANGE, -5, 20}} // the level stays within the class
    };
    for (std::size_t row = 0; row < sequences.size(); ++row) {
        std::thread([&] {
            const int start = threadNice();
            for (const PriorityStep& step : sequences[row]) {
                const int before = threadNice();
                const APIRET rc = DosSetPriority(PRTYS_THREAD, step.priorityClass, step.delta, 0);
                const int expected = std::clamp(start + step.niceChange, -20, 19);
                if (rc == NO_ERROR)
                    EXPECT_EQ(threadNice(), expected) << "row " << row << " delta " << step.delta;
                else {
                    EXPECT_EQ(rc, ERROR_ACCESS_DENIED) << "row " << row;
                    EXPECT_LT(expected, before) << "only a raise may be refused, row " << row;
                    EXPECT_EQ(threadNice(), before);
                }
            }
        }).join();
    }
}

TEST(SetPriority, refusesWhatItCannotDo)
{
    struct Case {
        ULONG scope, priorityClass;
        LONG delta;
        ULONG id;
    };
    const Case cases[] = {
        {PRTYS_PROCESS, PRTYC_REGULAR, 0, 0}, // only threads
        {PRTYS_THREAD, PRTYC_REGULAR, 0, 5},  // only the calling thread
        {PRTYS_THREAD, 9, 0, 0},              // no such class
        {PRTYS_THREAD, PRTYC_REGULAR, 32, 0}, // delta out of range
        {PRTYS_THREAD, PRTYC_REGULAR, -32, 0},
    };
    std::thread([&] {
        const int before = threadNice();
        for (const Case& c : cases)
            EXPECT_EQ(DosSetPriority(c.scope, c.priorityClass, c.delta, c.id), ERROR_INVALID_PARAMETER);
        EXPECT_EQ(threadNice(), before);
    }).join();
}

TEST(Sleep, returnsAfterTheTime)
{
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(DosSleep(0), NO_ERROR);
    EXPECT_EQ(DosSleep(20), NO_ERROR);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(20));
}

} // namespace

namespace {

struct NiceSeen {
    std::mutex mutex;
    std::vector<int> nices;
};

void recordNice(void* arg)
{
    auto* seen = static_cast<NiceSeen*>(arg);
    const int nice = threadNice();
    std::lock_guard lock(seen->mutex);
    seen->nices.push_back(nice);
}

// A thread started from a thread at the base priority runs at the base
// priority, whichever thread started the entry before it. Here a thread that
// lowered its own priority starts an entry with a larger stack than any
// before (so no thread waits that could take it); the entry after that,
// started from this thread, must not inherit the lowered priority.
TEST(BeginThread, anEntryDoesNotInheritThePriorityOfAnEarlierEntrysStarter)
{
    errno = 0;
    const int base = getpriority(PRIO_PROCESS, 0);
    ASSERT_EQ(errno, 0);
    NiceSeen seen;
    std::thread([&] {
        ASSERT_EQ(DosSetPriority(PRTYS_THREAD, PRTYC_REGULAR, -10, 0), NO_ERROR);
        ASSERT_GT(_beginthread(recordNice, nullptr, 16 * 1024 * 1024, &seen), 0);
        ASSERT_TRUE(waitUntil([&] {
            std::lock_guard lock(seen.mutex);
            return seen.nices.size() == 1;
        }));
    }).join();
    ASSERT_GT(_beginthread(recordNice, nullptr, 65535, &seen), 0);
    ASSERT_TRUE(waitUntil([&] {
        std::lock_guard lock(seen.mutex);
        return seen.nices.size() == 2;
    }));
    std::lock_guard lock(seen.mutex);
    EXPECT_EQ(seen.nices[1], base);
}

} // namespace

namespace {

// Starts from several threads at once, small and large stacks mixed, each
// entry ending with _endthread: every entry runs exactly once.
TEST(BeginThread, aBurstFromSeveralThreadsRunsEveryEntryOnce)
{
    constexpr int Starters = 4, PerStarter = 200;
    std::atomic<int> ran{0}, failed{0};
    std::vector<std::thread> starters;
    for (int s = 0; s < Starters; ++s) {
        starters.emplace_back([&, s] {
            for (int i = 0; i < PerStarter; ++i) {
                const unsigned stack = (i + s) % 7 == 0 ? 2u * 1024 * 1024 : 65535u;
                if (_beginthread(
                        [](void* p) {
                            ++*static_cast<std::atomic<int>*>(p);
                            _endthread();
                        },
                        nullptr, stack, &ran) <= 0)
                    ++failed;
            }
        });
    }
    for (std::thread& t : starters)
        t.join();
    EXPECT_EQ(failed.load(), 0);
    EXPECT_TRUE(waitUntil([&] { return ran.load() == Starters * PerStarter - failed.load(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(ran.load(), Starters * PerStarter);
}

} // namespace

namespace {

#if defined(__SANITIZE_THREAD__)
constexpr bool kThreadSanitizer = true;
#else
constexpr bool kThreadSanitizer = false;
#endif

// A child made with fork() has only the forking thread: a thread started
// ahead of time in the parent is not there to run what the child starts.
TEST(BeginThread, anEntryStartedAfterForkRuns)
{
    if (kThreadSanitizer)
        GTEST_SKIP() << "ThreadSanitizer does not start threads after a fork";
    std::atomic<bool> ran{false};
    ASSERT_GT(
        _beginthread([](void* p) { static_cast<std::atomic<bool>*>(p)->store(true); }, nullptr, 65535, &ran),
        0);
    ASSERT_TRUE(waitUntil([&] { return ran.load(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(50)); // the next one waits by now
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        static std::atomic<bool> ranInChild{false};
        if (_beginthread([](void*) { ranInChild = true; }, nullptr, 65535, nullptr) <= 0)
            _exit(2);
        _exit(waitUntil([] { return ranInChild.load(); }, std::chrono::seconds(3)) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the entry never ran in the child";
}

} // namespace
