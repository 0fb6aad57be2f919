// Many senders at once: each gets the reply to its own request, also when
// the threads send to each other; and queues are reused, not piled up, over
// thousands of threads that come and go.
#include "support.h"

#include "platform/pm/app_init.h"
#include "platform/pm/msg_queue.h"

#include <linux/hw_breakpoint.h>
#include <linux/perf_event.h>
#include <malloc.h>
#include <sched.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using namespace pmtest;

namespace {

constexpr ULONG WM_TWICE = WM_USER + 90; // answers 2 * mp1 + 1

MRESULT twice(HWND, ULONG, MPARAM mp1, MPARAM)
{
    return MRFROMLONG(2 * LONGFROMMP(mp1) + 1);
}

class SendStressTest : public WindowTest {};

// The interleaving forced: four threads send thousands of requests, each
// with its own value, to the window thread and to each other in a ring, so
// that replies cross on every queue. A reply published before its result, or
// given to the wrong request, shows as a wrong answer (and as a race under
// ThreadSanitizer).
TEST_F(SendStressTest, everySenderGetsTheAnswerToItsOwnRequest)
{
    const HWND hwnd = load(IDD_SIZEABLE);
    recorder().hook = [](HWND h, ULONG msg, MPARAM mp1, MPARAM mp2, bool* handled) -> MRESULT {
        if (msg != WM_TWICE)
            return nullptr;
        *handled = true;
        return twice(h, msg, mp1, mp2);
    };
    constexpr int Threads = 4;
    constexpr ULONG Rounds = 1500;
    std::vector<std::atomic<HMQ>> queues(Threads);
    std::atomic<int> ready{0};
    std::atomic<int> finished{0};
    std::atomic<int> wrong{0};
    std::atomic<int> answered{0};
    const HAB hab = pm::anchorBlock();
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t) {
        threads.emplace_back([&, t] {
            const HMQ hmq = WinCreateMsgQueue(hab, 10);
            queues[t] = hmq;
            ++ready;
            while (ready < Threads)
                std::this_thread::yield();
            const HMQ next = queues[(t + 1) % Threads];
            for (ULONG i = 0; i < Rounds; ++i) {
                const ULONG value = (static_cast<ULONG>(t) << 20) | i;
                const ULONG toWindow = LONGFROMMR(WinSendMsg(hwnd, WM_TWICE, MPFROMLONG(value), MPVOID()));
                const ULONG toNext = LONGFROMMR(
                    pm::sendToQueue(next, NULLHANDLE, WM_TWICE, MPFROMLONG(value + 7), MPVOID(), twice));
                wrong += (toWindow != 2 * value + 1) + (toNext != 2 * (value + 7) + 1);
                answered += 2;
            }
            // The thread before this one in the ring may still send here.
            ++finished;
            while (finished < Threads) {
                pm::serveInbox(pm::currentQueue(), pm::Linger::No);
                std::this_thread::yield();
            }
            WinDestroyMsgQueue(hmq);
        });
    }
    const bool done = runUntil([&] { return finished.load() == Threads; }, 120000);
    for (std::thread& t : threads)
        t.join();
    ASSERT_TRUE(done);
    EXPECT_EQ(answered.load(), Threads * static_cast<int>(Rounds) * 2);
    EXPECT_EQ(wrong.load(), 0);
}

// 2,000 threads take a queue and end, half of them without destroying it:
// the pool hands the same few queues round, and the heap does not grow with
// the number of threads.
TEST_F(SendStressTest, queuesOfEndedThreadsAreReused)
{
    const HAB hab = pm::anchorBlock();
    auto oneThread = [hab](int i) {
        std::thread([hab, i] {
            const HMQ hmq = WinCreateMsgQueue(hab, 10);
            ASSERT_NE(hmq, NULLHANDLE);
            if (i % 2 == 0)
                WinDestroyMsgQueue(hmq);
        }).join();
    };
    for (int i = 0; i < 50; ++i)
        oneThread(i); // warms up the thread stacks and the allocator
    const pm::QueuePoolCount before = pm::queuePoolCount();
    const std::size_t heapBefore = mallinfo2().uordblks;
    for (int i = 0; i < 2000; ++i)
        oneThread(i);
    const std::size_t heapAfter = mallinfo2().uordblks;
    const pm::QueuePoolCount after = pm::queuePoolCount();
    EXPECT_EQ(after.made, before.made);
    EXPECT_EQ(after.spare, before.spare);
    // A queue left behind per thread would add well over 1 MB here.
    EXPECT_LT(heapAfter, heapBefore + 256 * 1024) << "heap grew from " << heapBefore << " to " << heapAfter;
}

} // namespace

namespace {

// The interleaving forced: three threads send to a fourth without pause while
// the fourth gives its queue back and takes one anew, 300 times, half of them
// by ending a thread without WinDestroyMsgQueue. Each send gets its own answer
// or 0, never another request's answer, and none hangs.
TEST_F(SendStressTest, sendsToAQueueThatComesAndGoesGetTheirAnswerOrZero)
{
    const HAB hab = pm::anchorBlock();
    std::atomic<HMQ> target{NULLHANDLE};
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::atomic<int> answered{0};
    std::atomic<int> refused{0};
    std::vector<std::thread> senders;
    for (int t = 0; t < 3; ++t) {
        senders.emplace_back([&, t] {
            const HMQ hmq = WinCreateMsgQueue(hab, 10);
            for (ULONG i = 0; !stop; ++i) {
                const ULONG value = (static_cast<ULONG>(t) << 20) | (i & 0xFFFFF);
                const ULONG got = LONGFROMMR(
                    pm::sendToQueue(target, NULLHANDLE, WM_TWICE, MPFROMLONG(value), MPVOID(), twice));
                if (got == 0)
                    ++refused;
                else if (got != 2 * value + 1)
                    ++wrong;
                else
                    ++answered;
            }
            WinDestroyMsgQueue(hmq);
        });
    }
    for (int round = 0; round < 300; ++round) {
        std::thread([&, round] {
            const HMQ hmq = WinCreateMsgQueue(hab, 10);
            target = hmq;
            // Serves until some sender has found this queue (bounded), so
            // that every round answers as well as refuses.
            int served = 0;
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
            for (int k = 0; k < 20 || (served == 0 && std::chrono::steady_clock::now() < until); ++k) {
                served += pm::serveInbox(pm::currentQueue(), pm::Linger::No);
                std::this_thread::yield();
            }
            if (round % 2 == 0)
                WinDestroyMsgQueue(hmq);
        }).join();
    }
    stop = true;
    for (std::thread& t : senders)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_GT(answered.load(), 0);
    EXPECT_GT(refused.load(), 0);
}

} // namespace

namespace {

// A sender that finds itself on its target's core leaves it: the move has
// happened when the call returns, and the thread may go anywhere afterwards.
TEST(MoveOffCore, leavesTheCoreAndKeepsEveryCoreAllowed)
{
    std::thread([] {
        cpu_set_t allowed;
        ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
        if (CPU_COUNT(&allowed) < 2)
            GTEST_SKIP() << "needs two cores";
        const int here = sched_getcpu();
        ASSERT_TRUE(CPU_ISSET(here, &allowed));

        const int landed = pm::moveOffCore(here);
        EXPECT_NE(landed, here);
        EXPECT_TRUE(landed >= 0 && CPU_ISSET(landed, &allowed)) << landed;
        cpu_set_t after;
        ASSERT_EQ(sched_getaffinity(0, sizeof after, &after), 0);
        EXPECT_TRUE(CPU_EQUAL(&after, &allowed));

        // Held to one core, there is nowhere to go.
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(here, &one);
        ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
        EXPECT_EQ(pm::moveOffCore(here), -1);
        EXPECT_EQ(sched_getcpu(), here);
    }).join();
}

} // namespace

namespace {

// A thread that gives its queue back inside a request it serves while its
// own send still waits: the queue must stay closed, and the rest of that wait
// must not serve anything from it. Thread A sends to B; B, with A's request
// in its inbox, sends to A a request that destroys A's queue, and then serves
// A's request slowly, so that A looks at its own inbox again after the
// destroy and before its reply.
std::atomic<bool> g_bServesA{false};

// The interleaving forced: A waits for B; B sends to A, and A, serving that
// inside its wait, gives its queue up; B's answer to A comes only after
// that. A still gets its own answer, and its queue stays closed meanwhile.
TEST(SendCore, aQueueDestroyedInsideAServedRequestStaysClosed)
{
    g_bServesA = false;
    const HAB hab = pm::anchorBlock();
    std::atomic<HMQ> queueA{NULLHANDLE}, queueB{NULLHANDLE};
    std::atomic<bool> bReady{false};
    std::atomic<ULONG> answerToA{0};
    std::atomic<bool> aDone{false};
    std::thread b([&] {
        queueB = WinCreateMsgQueue(hab, 10);
        bReady = true;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (pm::waitingRequests(pm::currentQueue()) == 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
        pm::sendToQueue(queueA, NULLHANDLE, 0, MPVOID(), MPVOID(),
                        [](HWND, ULONG, MPARAM, MPARAM) -> MRESULT {
                            WinDestroyMsgQueue(pm::currentQueue()->handle.load());
                            // B must be serving A's request before it gets
                            // this answer, or it would end without serving.
                            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
                            while (!g_bServesA && std::chrono::steady_clock::now() < until)
                                std::this_thread::yield();
                            return MRFROMLONG(1);
                        });
        WinDestroyMsgQueue(queueB);
    });
    std::thread a([&] {
        queueA = WinCreateMsgQueue(hab, 10);
        while (!bReady)
            std::this_thread::yield();
        answerToA = LONGFROMMR(pm::sendToQueue(queueB, NULLHANDLE, 0, MPFROMLONG(20), MPVOID(),
                                               [](HWND h, ULONG m, MPARAM mp1, MPARAM mp2) -> MRESULT {
                                                   g_bServesA = true;
                                                   std::this_thread::sleep_for(std::chrono::milliseconds(50));
                                                   return twice(h, m, mp1, mp2);
                                               }));
        aDone = true;
    });
    a.join();
    b.join();
    EXPECT_TRUE(aDone.load());
    EXPECT_EQ(answerToA.load(), 41u);
}

} // namespace

namespace {

// Stops the calling thread for 100 ms at its first write to a watched byte
// after which `when` holds (any write, without one): a hardware watchpoint
// traps each of its writes there.
std::atomic<const void*> g_watched{nullptr};
std::atomic<bool (*)()> g_pauseWhen{nullptr};
std::atomic<bool> g_paused{false};

void pauseAtWrite(int, siginfo_t*, void*)
{
    bool (*when)() = g_pauseWhen.load();
    if (!g_watched.load() || g_paused.load() || (when && !when()))
        return;
    g_paused = true;
    const timespec pause{0, 100 * 1000 * 1000};
    nanosleep(&pause, nullptr);
}

class WriteWatch {
public:
    WriteWatch(const void* byte, bool (*when)(), unsigned type = HW_BREAKPOINT_W)
    {
        struct sigaction action {};
        action.sa_sigaction = pauseAtWrite;
        action.sa_flags = SA_SIGINFO;
        sigaction(SIGTRAP, &action, &m_old);
        g_paused = false;
        g_pauseWhen = when;
        g_watched = byte;
        perf_event_attr attr{};
        attr.type = PERF_TYPE_BREAKPOINT;
        attr.size = sizeof attr;
        attr.bp_type = type;
        attr.bp_addr = reinterpret_cast<std::uintptr_t>(byte);
        attr.bp_len = HW_BREAKPOINT_LEN_1;
        attr.sample_period = 1;
        attr.exclude_kernel = 1;
        attr.exclude_hv = 1;
        attr.sigtrap = 1;
        attr.remove_on_exec = 1;
        m_fd = static_cast<int>(syscall(SYS_perf_event_open, &attr, 0, -1, -1, PERF_FLAG_FD_CLOEXEC));
    }
    ~WriteWatch()
    {
        if (m_fd >= 0)
            close(m_fd);
        g_watched = nullptr;
        sigaction(SIGTRAP, &m_old, nullptr);
    }
    bool armed() const { return m_fd >= 0; }
    WriteWatch(const WriteWatch&) = delete;
    WriteWatch& operator=(const WriteWatch&) = delete;

private:
    int m_fd = -1;
    struct sigaction m_old {};
};

std::atomic<pm::ThreadQueue*> g_lineOwner{nullptr};

std::atomic<bool> g_ownerRan{false};
std::atomic<bool> g_senderReturned{false};

// The interleaving forced: the sender writes its request into the owner's
// line and stops right after storing Asked; the owner, watching, takes the
// request up, and what it runs gives the queue up and keeps running. The
// sender then finds the queue closed while its request is being carried
// out: it must wait for that answer, and the line must end up free.
TEST(SendCore, aLineRequestCarriedOutWhileItsQueueIsGivenUpGetsItsAnswer)
{
#if defined(__SANITIZE_THREAD__)
    // ThreadSanitizer keeps the watched line's state inside its runtime,
    // which the trap handler would enter again.
    GTEST_SKIP() << "the trap would land inside ThreadSanitizer's runtime";
#endif
    g_ownerRan = false;
    g_senderReturned = false;
    const HAB hab = pm::anchorBlock();
    std::atomic<HMQ> ownerHandle{NULLHANDLE};
    std::atomic<pm::ThreadQueue*> ownerQueue{nullptr};
    std::thread owner([&] {
        const HMQ hmq = WinCreateMsgQueue(hab, 10);
        ownerQueue = pm::currentQueue();
        ownerHandle = hmq;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!g_ownerRan && std::chrono::steady_clock::now() < until)
            pm::serveInbox(pm::currentQueue(), pm::Linger::No);
        if (pm::currentQueue())
            WinDestroyMsgQueue(hmq);
    });
    while (ownerHandle == NULLHANDLE)
        std::this_thread::yield();

    ULONG got = 0;
    bool armed = false;
    std::thread sender([&] {
        const HMQ hmq = WinCreateMsgQueue(hab, 10);
        {
            g_lineOwner = ownerQueue.load();
            const WriteWatch watch(&ownerQueue.load()->line.stage,
                                   [] { return g_lineOwner.load()->line.stage.load() == pm::Stage::Asked; });
            armed = watch.armed();
            got = LONGFROMMR(pm::sendToQueue(
                ownerHandle, NULLHANDLE, 0, MPVOID(), MPVOID(), [](HWND, ULONG, MPARAM, MPARAM) -> MRESULT {
                    g_ownerRan = true;
                    WinDestroyMsgQueue(pm::currentQueue()->handle.load());
                    // Still running when the sender looks again.
                    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
                    while (!g_senderReturned && std::chrono::steady_clock::now() < until)
                        std::this_thread::yield();
                    return MRFROMLONG(7);
                }));
            g_senderReturned = true;
        }
        WinDestroyMsgQueue(hmq);
    });
    sender.join();
    owner.join();
    if (!armed)
        GTEST_SKIP() << "no hardware watchpoint here";
    ASSERT_TRUE(g_ownerRan.load());
    EXPECT_EQ(got, 7u) << "answered 0 although carried out";
    EXPECT_EQ(ownerQueue.load()->line.stage.load(), pm::Stage::Free) << "the line stays taken for good";
}

// The interleaving forced: the sender claims the owner's line and finds the
// queue open, then stops before its request is in; the owner gives the queue
// up meanwhile. The owner must not leave the line behind as it is: the
// request that comes in afterwards would wait for an answer for good.
TEST(SendCore, aLineClaimedBeforeItsQueueIsGivenUpIsAnsweredWithZero)
{
#if defined(__SANITIZE_THREAD__)
    // ThreadSanitizer keeps the watched line's state inside its runtime,
    // which the trap handler would enter again.
    GTEST_SKIP() << "the trap would land inside ThreadSanitizer's runtime";
#endif
    const HAB hab = pm::anchorBlock();
    std::atomic<pm::ThreadQueue*> ownerQueue{nullptr};
    std::atomic<HMQ> ownerHandle{NULLHANDLE};
    std::atomic<bool> ownerClosed{false};
    std::thread owner([&] {
        const HMQ hmq = WinCreateMsgQueue(hab, 10);
        ownerQueue = pm::currentQueue();
        ownerHandle = hmq;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (ownerQueue.load()->line.stage.load() != pm::Stage::Claimed &&
               std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
        WinDestroyMsgQueue(hmq);
        ownerClosed = true;
    });
    while (ownerHandle == NULLHANDLE)
        std::this_thread::yield();

    std::atomic<bool> returned{false};
    ULONG got = 1;
    bool armed = false;
    std::thread sender([&] {
        const HMQ hmq = WinCreateMsgQueue(hab, 10);
        {
            // The first field written after the sender looked at the inbox.
            const WriteWatch watch(&ownerQueue.load()->line.hwnd, nullptr);
            armed = watch.armed();
            got = LONGFROMMR(pm::sendToQueue(ownerHandle, NULLHANDLE, 0, MPVOID(), MPVOID(),
                                             [](HWND, ULONG, MPARAM, MPARAM) { return MRFROMLONG(7); }));
        }
        returned = true;
        WinDestroyMsgQueue(hmq);
    });
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!returned && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!returned) {
        // Stuck for good: the test fails, the process goes on.
        sender.detach();
        owner.detach();
        FAIL() << "the send waits for an answer nobody gives";
    }
    sender.join();
    owner.join();
    if (!armed)
        GTEST_SKIP() << "no hardware watchpoint here";
    EXPECT_TRUE(ownerClosed.load());
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(ownerQueue.load()->line.stage.load(), pm::Stage::Free);
}

} // namespace

namespace {

std::atomic<pm::ThreadQueue*> g_collector{nullptr};
std::atomic<bool> g_collected{false};
std::atomic<int> g_servedCount{0};
std::atomic<int> g_served[2];

MRESULT noteServed(HWND, ULONG, MPARAM mp1, MPARAM)
{
    const int i = g_servedCount++;
    if (i < 2)
        g_served[i] = static_cast<int>(LONGFROMMP(mp1));
    return nullptr;
}

std::atomic<HMQ> g_collectorHandle{NULLHANDLE};

void forgetServed()
{
    g_servedCount = 0;
    g_served[0] = g_served[1] = 0;
}

// "1" and "2" were carried out, in that order.
void expectServedOneThenTwo()
{
    ASSERT_EQ(g_servedCount.load(), 2);
    EXPECT_EQ(g_served[0].load(), 1) << "the later send was carried out first";
    EXPECT_EQ(g_served[1].load(), 2);
}

// On the worker, inside its outer wait: a send that has to go through the
// inbox, the worker being inside a send already.
MRESULT sendFirst(HWND, ULONG, MPARAM, MPARAM)
{
    return pm::sendToQueue(g_collectorHandle, NULLHANDLE, 0, MPFROMLONG(1), MPVOID(), noteServed);
}

// The interleaving forced: a worker, inside a send of its own, sends "1" to
// the owner, which goes through the inbox. The owner takes the inbox and
// stops right after (its write of the taken list's end); meanwhile another
// thread has the worker answer it (so "1" is known to be made), then sends
// "2" to the owner, finds the inbox just emptied and the line free, and puts
// "2" into the line. "2" was made after "1" could be known to have been
// made: the owner must carry out "1" first.
TEST(SendCore, aLineRequestPutInAfterTheInboxWasTakenComesAfterWhatWasTaken)
{
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the trap would land inside ThreadSanitizer's runtime";
#endif
    g_collected = false;
    forgetServed();
    g_collectorHandle = NULLHANDLE;
    const HAB hab = pm::anchorBlock();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    std::atomic<bool> release{false};
    bool armed = false;
    std::thread owner([&] {
        const HMQ hmq = WinCreateMsgQueue(hab, 10);
        g_collector = pm::currentQueue();
        {
            const WriteWatch watch(&pm::currentQueue()->takenLast, [] {
                if (g_collector.load()->takenLast == nullptr)
                    return false;
                g_collected = true;
                return true;
            });
            armed = watch.armed();
            g_collectorHandle = hmq;
            while (g_servedCount < 2 && std::chrono::steady_clock::now() < until)
                pm::serveInbox(pm::currentQueue(), pm::Linger::No);
        }
        WinDestroyMsgQueue(hmq);
    });
    while (g_collectorHandle == NULLHANDLE)
        std::this_thread::yield();

    // Keeps the worker inside a send: it never serves.
    std::atomic<HMQ> holderHandle{NULLHANDLE};
    std::thread holder([&] {
        const HMQ hmq = WinCreateMsgQueue(hab, 10);
        holderHandle = hmq;
        while (!release && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        WinDestroyMsgQueue(hmq);
    });
    while (holderHandle == NULLHANDLE)
        std::this_thread::yield();
    std::atomic<HMQ> workerHandle{NULLHANDLE};
    std::thread worker([&] {
        const HMQ hmq = WinCreateMsgQueue(hab, 10);
        workerHandle = hmq;
        pm::sendToQueue(holderHandle, NULLHANDLE, 0, MPVOID(), MPVOID(),
                        [](HWND, ULONG, MPARAM, MPARAM) -> MRESULT { return nullptr; });
        WinDestroyMsgQueue(hmq);
    });
    while (workerHandle == NULLHANDLE)
        std::this_thread::yield();
    std::thread first([&] {
        const HMQ hmq = WinCreateMsgQueue(hab, 10);
        pm::sendToQueue(workerHandle, NULLHANDLE, 0, MPVOID(), MPVOID(), sendFirst);
        WinDestroyMsgQueue(hmq);
    });
    bool sawCollect = false;
    std::thread second([&] {
        const HMQ hmq = WinCreateMsgQueue(hab, 10);
        while (!g_collected && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
        sawCollect = g_collected;
        if (sawCollect) {
            pm::sendToQueue(workerHandle, NULLHANDLE, 0, MPVOID(), MPVOID(),
                            [](HWND, ULONG, MPARAM, MPARAM) -> MRESULT { return nullptr; });
            pm::sendToQueue(g_collectorHandle, NULLHANDLE, 0, MPFROMLONG(2), MPVOID(), noteServed);
        }
        WinDestroyMsgQueue(hmq);
    });
    second.join();
    first.join();
    owner.join();
    release = true;
    worker.join();
    holder.join();
    if (!armed)
        GTEST_SKIP() << "no hardware watchpoint here";
    ASSERT_TRUE(sawCollect) << "the owner never took its inbox";
    expectServedOneThenTwo();
}

std::atomic<bool> g_lookArmed{false};

// The interleaving forced: the owner looks at its line, finds it free and
// stops right after that look (a read-write watch on the line's stage),
// before it takes its inbox. Meanwhile a thread puts "1" into the line and,
// waiting for its reply, answers a third thread, which then sends "2"; the
// line being taken, "2" goes through the inbox. "2" was made after "1" could
// be known to have been made: the owner must carry out "1" first.
TEST(SendCore, anInboxRequestMadeAfterALineRequestPutInDuringTheOwnersLookComesAfterIt)
{
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the trap would land inside ThreadSanitizer's runtime";
#endif
    forgetServed();
    g_collectorHandle = NULLHANDLE;
    g_lookArmed = false;
    const HAB hab = pm::anchorBlock();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    std::atomic<HMQ> lineSenderHandle{NULLHANDLE};
    std::atomic<bool> thirdReady{false};
    bool armed = false;
    std::thread owner([&] {
        const HMQ hmq = WinCreateMsgQueue(hab, 10);
        {
            // Reads count too: the first look at the line after arming is
            // takeNext's, as serveInbox begins with it.
            const WriteWatch watch(
                &pm::currentQueue()->line.stage, [] { return g_lookArmed.exchange(false); },
                HW_BREAKPOINT_RW);
            armed = watch.armed();
            g_collectorHandle = hmq;
            while ((lineSenderHandle == NULLHANDLE || !thirdReady) &&
                   std::chrono::steady_clock::now() < until)
                std::this_thread::yield();
            g_lookArmed = true;
            while (g_servedCount < 2 && std::chrono::steady_clock::now() < until)
                pm::serveInbox(pm::currentQueue(), pm::Linger::No);
        }
        WinDestroyMsgQueue(hmq);
    });
    while (g_collectorHandle == NULLHANDLE)
        std::this_thread::yield();
    bool sawPause = false;
    std::thread lineSender([&] {
        const HMQ hmq = WinCreateMsgQueue(hab, 10);
        lineSenderHandle = hmq;
        while (!g_paused && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
        sawPause = g_paused;
        // Not inside a send, the line free: "1" goes into the line.
        pm::sendToQueue(g_collectorHandle, NULLHANDLE, 0, MPFROMLONG(1), MPVOID(), noteServed);
        WinDestroyMsgQueue(hmq);
    });
    std::thread third([&] {
        const HMQ hmq = WinCreateMsgQueue(hab, 10);
        thirdReady = true;
        while (!g_paused && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
        // Answered only from the line sender's wait: "1" is in by then.
        pm::sendToQueue(lineSenderHandle, NULLHANDLE, 0, MPVOID(), MPVOID(),
                        [](HWND, ULONG, MPARAM, MPARAM) -> MRESULT { return nullptr; });
        pm::sendToQueue(g_collectorHandle, NULLHANDLE, 0, MPFROMLONG(2), MPVOID(), noteServed);
        WinDestroyMsgQueue(hmq);
    });
    third.join();
    lineSender.join();
    owner.join();
    if (!armed)
        GTEST_SKIP() << "no hardware watchpoint here";
    ASSERT_TRUE(sawPause) << "the owner never looked at its line";
    expectServedOneThenTwo();
}

std::atomic<bool> g_drawArmed{false};
std::atomic<bool> g_drawStalled{false};
std::atomic<bool> g_drawResume{false};

// The interleaving forced: "1"'s sender draws its ticket and stops right
// after (a watch on the queue's ticket counter); while it stands, more than
// half the tickets' range is drawn by other sends, which the owner carries
// out. "1" then goes into the line, and while its sender waits it answers a
// third thread, which then sends "2" through the inbox. Only then does the
// owner look. "2" was made after "1" could be known to have been made: the
// owner must carry out "1" first, however far apart their tickets are.
TEST(SendCore, aSendMadeAfterAnotherComesAfterItHoweverManyTicketsWereDrawnBetween)
{
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the trap would land inside ThreadSanitizer's runtime";
#endif
    forgetServed();
    g_collectorHandle = NULLHANDLE;
    g_collector = nullptr;
    g_drawArmed = g_drawStalled = g_drawResume = false;
    const HAB hab = pm::anchorBlock();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::atomic<bool> fillerDone{false};
    std::atomic<bool> ownerStopped{false};
    std::atomic<HMQ> firstHandle{NULLHANDLE};
    std::thread owner([&] {
        const HMQ hmq = WinCreateMsgQueue(hab, 10);
        g_collector = pm::currentQueue();
        g_collectorHandle = hmq;
        while (!fillerDone && std::chrono::steady_clock::now() < until)
            pm::serveInbox(pm::currentQueue(), pm::Linger::No);
        ownerStopped = true;
        // Looks only once "2" is in.
        while (pm::currentQueue()->inbox.load() == nullptr && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
        while (g_servedCount < 2 && std::chrono::steady_clock::now() < until)
            pm::serveInbox(pm::currentQueue(), pm::Linger::No);
        WinDestroyMsgQueue(hmq);
    });
    while (g_collectorHandle == NULLHANDLE)
        std::this_thread::yield();
    bool armed = false;
    std::thread first([&] {
        const HMQ hmq = WinCreateMsgQueue(hab, 10);
        {
            const WriteWatch watch(&g_collector.load()->tickets, [] {
                if (!g_drawArmed.exchange(false))
                    return false;
                g_drawStalled = true;
                const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(50);
                while (!g_drawResume && std::chrono::steady_clock::now() < giveUp)
                    std::this_thread::yield();
                return true;
            });
            armed = watch.armed();
            firstHandle = hmq;
            g_drawArmed = armed;
            if (armed)
                pm::sendToQueue(g_collectorHandle, NULLHANDLE, 0, MPFROMLONG(1), MPVOID(), noteServed);
        }
        WinDestroyMsgQueue(hmq);
    });
    while (firstHandle == NULLHANDLE)
        std::this_thread::yield();
    bool filled = false;
    std::thread filler([&] {
        const HMQ hmq = WinCreateMsgQueue(hab, 10);
        while (armed && !g_drawStalled && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
        filled = g_drawStalled;
        for (int i = 0; filled && i < 33000; ++i)
            pm::sendToQueue(g_collectorHandle, NULLHANDLE, 0, MPVOID(), MPVOID(),
                            [](HWND, ULONG, MPARAM, MPARAM) -> MRESULT { return nullptr; });
        fillerDone = true;
        while (!ownerStopped && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
        g_drawResume = true;
        WinDestroyMsgQueue(hmq);
    });
    std::thread third([&] {
        const HMQ hmq = WinCreateMsgQueue(hab, 10);
        while (!(g_drawResume && g_collector.load()->line.stage.load() == pm::Stage::Asked) &&
               std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
        // Answered only from "1"'s sender's wait: "1" is in by then.
        pm::sendToQueue(firstHandle, NULLHANDLE, 0, MPVOID(), MPVOID(),
                        [](HWND, ULONG, MPARAM, MPARAM) -> MRESULT { return nullptr; });
        pm::sendToQueue(g_collectorHandle, NULLHANDLE, 0, MPFROMLONG(2), MPVOID(), noteServed);
        WinDestroyMsgQueue(hmq);
    });
    filler.join();
    third.join();
    first.join();
    owner.join();
    if (!armed)
        GTEST_SKIP() << "no hardware watchpoint here";
    ASSERT_TRUE(filled) << "the first sender never drew its ticket";
    expectServedOneThenTwo();
}

} // namespace
