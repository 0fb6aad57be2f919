/*
 * Exercises the private mutex semaphore calls (create, request, release and close) from the owning
 * thread and from other threads. Each fixture test starts with a fresh, unowned mutex. TearDown
 * closes it unless the test already closed it and cleared the handle. Cross-thread helpers run in
 * short-lived threads that release anything they win, so ownership by the main thread is the only
 * state that outlives a helper. startWaiter uses the kernel's waiter count to learn that a waiter
 * is asleep before the test releases or closes the mutex.
 */
#include "platform/doscalls.h"
#include "platform/kernel/handle_table.h"
#include "wait_until.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

class MutexSem : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(DosCreateMutexSem(nullptr, &m_hmtx, 0, FALSE), NO_ERROR); }
    void TearDown() override
    {
        // A test that closes the mutex itself sets the handle to NULLHANDLE, so the mutex is never
        // closed twice.
        if (m_hmtx != NULLHANDLE)
            DosCloseMutexSem(m_hmtx);
    }

    APIRET requestFromOtherThread(ULONG timeout)
    {
        // 12345 marks a result the thread has not written yet; join() makes the thread's write
        // visible to the read below.
        APIRET rc = 12345;
        std::thread([&] {
            rc = DosRequestMutexSem(m_hmtx, timeout);
            // Releasing inside the same thread keeps an ended thread from owning the mutex, which
            // would block every later request.
            if (rc == NO_ERROR)
                DosReleaseMutexSem(m_hmtx);
        }).join();
        return rc;
    }

    // Starts a thread that requests without limit and returns once it sleeps.
    std::thread startWaiter(std::atomic<APIRET>* result, std::atomic<APIRET>* releaseResult)
    {
        std::thread waiter([this, result, releaseResult] {
            result->store(DosRequestMutexSem(m_hmtx, SEM_INDEFINITE_WAIT));
            if (releaseResult != nullptr)
                releaseResult->store(DosReleaseMutexSem(m_hmtx));
        });
        // The count must reach 1 so the thread is known to sleep in its request before the caller
        // releases or closes. Otherwise the release could come first and the wake-up path would go
        // untested. The thread is returned even if the wait fails, so the caller can still join
        // it.
        EXPECT_TRUE(waitUntil([this] { return kernel::semaphoreWaiterCount(m_hmtx) == 1; }));
        return waiter;
    }

    HMTX m_hmtx = NULLHANDLE;
};

// The logo guard: a second take by its holder must fail, and at once, so a
// non-recursive answer for every kind of timeout.
TEST_F(MutexSem, ownersRequestFailsAtOnceWhateverTheTimeout)
{
    ASSERT_EQ(DosRequestMutexSem(m_hmtx, SEM_IMMEDIATE_RETURN), NO_ERROR);
    // The owner's second request fails for immediate, 10 ms and unlimited timeouts alike, so it
    // never blocks on itself.
    for (ULONG timeout : {SEM_IMMEDIATE_RETURN, 10u, SEM_INDEFINITE_WAIT})
        EXPECT_EQ(DosRequestMutexSem(m_hmtx, timeout), ERROR_TOO_MANY_SEM_REQUESTS) << timeout;
    // The failed requests did not stack up: one release frees it for others.
    EXPECT_EQ(DosReleaseMutexSem(m_hmtx), NO_ERROR);
    // Another thread can take the mutex at once only if the single release freed it fully.
    EXPECT_EQ(requestFromOtherThread(SEM_IMMEDIATE_RETURN), NO_ERROR);
}

// The list filler's first try: another thread holds the lock for longer than
// the 10 ms it waits.
TEST_F(MutexSem, otherThreadsTimedRequestTimesOutWhileHeld)
{
    ASSERT_EQ(DosRequestMutexSem(m_hmtx, SEM_INDEFINITE_WAIT), NO_ERROR);
    // Immediate return and a short wait both report ERROR_TIMEOUT while the mutex is held
    // elsewhere.
    EXPECT_EQ(requestFromOtherThread(SEM_IMMEDIATE_RETURN), ERROR_TIMEOUT);
    EXPECT_EQ(requestFromOtherThread(10), ERROR_TIMEOUT);
    EXPECT_EQ(DosReleaseMutexSem(m_hmtx), NO_ERROR);
    EXPECT_EQ(requestFromOtherThread(10), NO_ERROR);
}

// A waiter sleeps in an unlimited request until the holder releases.
TEST_F(MutexSem, indefiniteRequestGetsTheMutexAfterRelease)
{
    ASSERT_EQ(DosRequestMutexSem(m_hmtx, SEM_INDEFINITE_WAIT), NO_ERROR);
    std::atomic<APIRET> got{12345};
    std::atomic<APIRET> released{12345};
    std::thread waiter = startWaiter(&got, &released);
    // The waiter is proven asleep, so its result still holds the sentinel while main owns the
    // mutex.
    EXPECT_EQ(got.load(), 12345u);
    EXPECT_EQ(DosReleaseMutexSem(m_hmtx), NO_ERROR);
    waiter.join();
    EXPECT_EQ(got.load(), NO_ERROR);
    EXPECT_EQ(released.load(), NO_ERROR);
}

TEST_F(MutexSem, releaseByANonOwnerChangesNothing)
{
    // A mutex nobody has requested refuses a release with ERROR_NOT_OWNER.
    EXPECT_EQ(DosReleaseMutexSem(m_hmtx), ERROR_NOT_OWNER);
    ASSERT_EQ(DosRequestMutexSem(m_hmtx, SEM_IMMEDIATE_RETURN), NO_ERROR);
    APIRET rc = 12345;
    std::thread([&] { rc = DosReleaseMutexSem(m_hmtx); }).join();
    EXPECT_EQ(rc, ERROR_NOT_OWNER);
    // The refused release from the other thread left main's ownership intact, so other threads
    // still time out.
    EXPECT_EQ(requestFromOtherThread(SEM_IMMEDIATE_RETURN), ERROR_TIMEOUT);
    EXPECT_EQ(DosReleaseMutexSem(m_hmtx), NO_ERROR);
    // Ownership does not count up: after the one real release, a second release is refused.
    EXPECT_EQ(DosReleaseMutexSem(m_hmtx), ERROR_NOT_OWNER);
}

TEST(MutexSemCreate, createdOwnedBelongsToTheCreator)
{
    HMTX h = NULLHANDLE;
    // TRUE creates the mutex already owned by the calling thread.
    ASSERT_EQ(DosCreateMutexSem(nullptr, &h, 0, TRUE), NO_ERROR);
    APIRET other = 12345;
    std::thread([&] { other = DosRequestMutexSem(h, SEM_IMMEDIATE_RETURN); }).join();
    EXPECT_EQ(other, ERROR_TIMEOUT);
    // An owner by creation is refused a second request just as an owner by request is.
    EXPECT_EQ(DosRequestMutexSem(h, SEM_IMMEDIATE_RETURN), ERROR_TOO_MANY_SEM_REQUESTS);
    EXPECT_EQ(DosReleaseMutexSem(h), NO_ERROR);
    EXPECT_EQ(DosCloseMutexSem(h), NO_ERROR);
}

TEST(MutexSemCreate, onlyPrivateUnnamedSemaphoresAreMade)
{
    HMTX h = NULLHANDLE;
    // A name, the shared flag and a null handle pointer are each rejected, and h stays NULLHANDLE
    // throughout.
    EXPECT_EQ(DosCreateMutexSem("\\SEM32\\X", &h, 0, FALSE), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(DosCreateMutexSem(nullptr, &h, DC_SEM_SHARED, FALSE), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(DosCreateMutexSem(nullptr, nullptr, 0, FALSE), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(h, NULLHANDLE);
}

// Shutdown closes the lock while a filler sleeps in its unlimited request.
TEST_F(MutexSem, closeWakesAnIndefiniteRequestWithAnError)
{
    ASSERT_EQ(DosRequestMutexSem(m_hmtx, SEM_INDEFINITE_WAIT), NO_ERROR);
    std::atomic<APIRET> got{12345};
    std::thread waiter = startWaiter(&got, nullptr);
    // Close succeeds even though main owns the mutex and a thread waits on it.
    EXPECT_EQ(DosCloseMutexSem(m_hmtx), NO_ERROR);
    waiter.join();
    EXPECT_EQ(got.load(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(DosReleaseMutexSem(m_hmtx), ERROR_INVALID_HANDLE);
    // Cleared so TearDown does not close the handle again.
    m_hmtx = NULLHANDLE;
}

TEST_F(MutexSem, closedHandleIsRefusedEvenWhenItsSlotIsReused)
{
    const HMTX stale = m_hmtx;
    ASSERT_EQ(DosCloseMutexSem(stale), NO_ERROR);
    ASSERT_EQ(DosCreateMutexSem(nullptr, &m_hmtx, 0, FALSE), NO_ERROR);
    // The new mutex gets a different handle value, so the stale one can be told apart.
    EXPECT_NE(m_hmtx, stale);
    EXPECT_EQ(DosRequestMutexSem(stale, SEM_IMMEDIATE_RETURN), ERROR_INVALID_HANDLE);
    EXPECT_EQ(DosReleaseMutexSem(stale), ERROR_INVALID_HANDLE);
    EXPECT_EQ(DosCloseMutexSem(stale), ERROR_INVALID_HANDLE);
    EXPECT_EQ(requestFromOtherThread(SEM_IMMEDIATE_RETURN), NO_ERROR);
}

TEST(MutexSemHandles, madeUpAndForeignHandlesAreRefused)
{
    HEV event = NULLHANDLE;
    ASSERT_EQ(DosCreateEventSem(nullptr, &event, 0, FALSE), NO_ERROR);
    // The list covers null, made-up values and an event handle; a handle of another semaphore kind
    // is refused by the mutex calls.
    for (HMTX h : {HMTX{NULLHANDLE}, HMTX{0xFFFFFFFFu}, HMTX{0x80000FFFu}, HMTX{12345u}, HMTX{event}}) {
        EXPECT_EQ(DosRequestMutexSem(h, SEM_IMMEDIATE_RETURN), ERROR_INVALID_HANDLE) << h;
        EXPECT_EQ(DosReleaseMutexSem(h), ERROR_INVALID_HANDLE) << h;
        EXPECT_EQ(DosCloseMutexSem(h), ERROR_INVALID_HANDLE) << h;
    }
    EXPECT_EQ(DosCloseEventSem(event), NO_ERROR);
}

// Threads contend without pause; the plain counter is only correct (and
// ThreadSanitizer only quiet) if the mutex really excludes them.
TEST_F(MutexSem, excludesContendingThreads)
{
    constexpr int kThreads = 4;
    constexpr int kRounds = 2000;
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRounds; ++i) {
                // Unlimited and 10 ms requests are mixed so both paths contend; an expired timed
                // request just retries.
                const ULONG timeout = (i + t) % 3 == 0 ? SEM_INDEFINITE_WAIT : 10;
                while (DosRequestMutexSem(m_hmtx, timeout) != NO_ERROR) {
                }
                // Reading and writing in separate steps makes any lapse in exclusion show up as a
                // lost increment.
                const long seen = counter;
                counter = seen + 1;
                // An ASSERT inside the lambda returns only from the lambda, ending that thread's
                // rounds.
                ASSERT_EQ(DosReleaseMutexSem(m_hmtx), NO_ERROR);
            }
        });
    }
    for (auto& t : threads)
        t.join();
    // 4 threads times 2000 rounds gives 8000.
    EXPECT_EQ(counter, long{kThreads} * kRounds);
}

} // namespace
