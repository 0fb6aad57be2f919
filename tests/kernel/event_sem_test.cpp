/*
 * Exercises the event semaphore calls: creation, posting with its count, resetting that reports
 * the old count, waits with and without a timeout, and the fate of closed, stale and foreign
 * handles. The fixture creates a reset semaphore before each test and closes it afterwards unless
 * the test has cleared the handle itself. Tests that need a sleeping waiter use startWaiter, which
 * returns only once the kernel counts one waiter on the handle. Only then is the post or close
 * issued, so the waking path is what gets tested.
 */
#include "platform/doscalls.h"
#include "platform/kernel/handle_table.h"
#include "wait_until.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

class EventSem : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(DosCreateEventSem(nullptr, &m_hev, 0, FALSE), NO_ERROR); }
    void TearDown() override
    {
        if (m_hev != NULLHANDLE)
            DosCloseEventSem(m_hev);
    }

    ULONG count()
    {
        // 12345 is not a count any test produces, so a query that writes nothing shows up as a
        // mismatch.
        ULONG n = 12345;
        EXPECT_EQ(DosQueryEventSem(m_hev, &n), NO_ERROR);
        return n;
    }

    // Starts a thread that waits without limit and returns once it sleeps.
    std::thread startWaiter(std::atomic<APIRET>* result)
    {
        std::thread waiter([this, result] { result->store(DosWaitEventSem(m_hev, SEM_INDEFINITE_WAIT)); });
        // Without this the post could come before the thread blocks, and the test would only show
        // a wait on an already posted semaphore.
        EXPECT_TRUE(waitUntil([this] { return kernel::semaphoreWaiterCount(m_hev) == 1; }));
        return waiter;
    }

    HEV m_hev = NULLHANDLE;
};

// Holds how many posts to make, the code expected from the last of them, and the code expected
// from the reset that follows.
struct ResetCase {
    int posts;
    APIRET postRcLast;
    APIRET resetRc;
};

class EventSemReset : public EventSem, public ::testing::WithParamInterface<ResetCase> {};

TEST_P(EventSemReset, reportsTheCountItHad)
{
    const ResetCase c = GetParam();
    APIRET lastPost = NO_ERROR;
    for (int i = 0; i < c.posts; ++i)
        lastPost = DosPostEventSem(m_hev);
    EXPECT_EQ(lastPost, c.postRcLast);
    EXPECT_EQ(count(), static_cast<ULONG>(c.posts));

    ULONG had = 12345;
    EXPECT_EQ(DosResetEventSem(m_hev, &had), c.resetRc);
    EXPECT_EQ(had, static_cast<ULONG>(c.posts));
    EXPECT_EQ(count(), 0u);
}

// With no posts the reset fails with ERROR_ALREADY_RESET and still reports 0; with 3 posts the
// second and third return ERROR_ALREADY_POSTED, yet the count reaches 3.
INSTANTIATE_TEST_SUITE_P(Counts, EventSemReset,
                         ::testing::Values(ResetCase{0, NO_ERROR, ERROR_ALREADY_RESET},
                                           ResetCase{1, NO_ERROR, NO_ERROR},
                                           ResetCase{3, ERROR_ALREADY_POSTED, NO_ERROR}));

TEST_F(EventSem, createdPostedStartsWithOnePost)
{
    HEV posted = NULLHANDLE;
    ASSERT_EQ(DosCreateEventSem(nullptr, &posted, 0, TRUE), NO_ERROR);
    ULONG n = 0;
    EXPECT_EQ(DosQueryEventSem(posted, &n), NO_ERROR);
    EXPECT_EQ(n, 1u);
    EXPECT_EQ(DosWaitEventSem(posted, SEM_IMMEDIATE_RETURN), NO_ERROR);
    EXPECT_EQ(DosCloseEventSem(posted), NO_ERROR);
}

TEST_F(EventSem, waitOnAPostedSemaphoreReturnsAtOnceAndKeepsTheCount)
{
    ASSERT_EQ(DosPostEventSem(m_hev), NO_ERROR);
    ASSERT_EQ(DosPostEventSem(m_hev), ERROR_ALREADY_POSTED);
    // Waits do not use up posts: after two posts, three waits all succeed and the count is still
    // 2.
    for (ULONG timeout : {SEM_IMMEDIATE_RETURN, 10u, SEM_INDEFINITE_WAIT})
        EXPECT_EQ(DosWaitEventSem(m_hev, timeout), NO_ERROR) << timeout;
    EXPECT_EQ(count(), 2u);
}

TEST_F(EventSem, waitOnAResetSemaphoreTimesOut)
{
    EXPECT_EQ(DosWaitEventSem(m_hev, SEM_IMMEDIATE_RETURN), ERROR_TIMEOUT);
    EXPECT_EQ(DosWaitEventSem(m_hev, 10), ERROR_TIMEOUT);
    EXPECT_EQ(count(), 0u);
}

// A waiter is asleep when another thread posts: it wakes and the count stays.
TEST_F(EventSem, postWakesASleepingWaiter)
{
    std::atomic<APIRET> result{12345};
    std::thread waiter = startWaiter(&result);
    EXPECT_EQ(DosPostEventSem(m_hev), NO_ERROR);
    waiter.join();
    EXPECT_EQ(result.load(), NO_ERROR);
    EXPECT_EQ(count(), 1u);
}

// Post and reset both happen before the sleeping waiter runs again: the post
// released it all the same. The waiter usually runs first, so the race is
// repeated until the reset has won it many times.
TEST_F(EventSem, postFollowedByResetStillReleasesTheWaiter)
{
    for (int round = 0; round < 100; ++round) {
        std::atomic<APIRET> result{12345};
        std::thread waiter = startWaiter(&result);
        ULONG had = 0;
        EXPECT_EQ(DosPostEventSem(m_hev), NO_ERROR);
        EXPECT_EQ(DosResetEventSem(m_hev, &had), NO_ERROR);
        // The 12345 sentinel shows whether the waiter has returned at all, and the 5-second bound
        // keeps a lost wake-up from hanging the loop.
        const bool released = waitUntil([&] { return result.load() != 12345u; }, std::chrono::seconds(5));
        if (!released)
            DosPostEventSem(m_hev); // let the stuck waiter go before failing
        waiter.join();
        ASSERT_TRUE(released) << "round " << round;
        EXPECT_EQ(result.load(), NO_ERROR);
        // The reset above already cleared the count, so a second reset must find nothing; a reset
        // that succeeded here would mean something posted again after it.
        ASSERT_EQ(DosResetEventSem(m_hev, &had), ERROR_ALREADY_RESET);
    }
}

// The semaphore is closed while a thread sleeps on it without limit.
TEST_F(EventSem, closeWakesAWaiterWithInvalidHandle)
{
    std::atomic<APIRET> result{12345};
    std::thread waiter = startWaiter(&result);
    EXPECT_EQ(DosCloseEventSem(m_hev), NO_ERROR);
    waiter.join();
    EXPECT_EQ(result.load(), ERROR_INVALID_HANDLE);
    // Cleared so that TearDown does not close a handle this test has already closed.
    m_hev = NULLHANDLE;
}

TEST_F(EventSem, everyCallRefusesAClosedHandleEvenWhenItsSlotIsReused)
{
    const HEV stale = m_hev;
    ASSERT_EQ(DosCloseEventSem(stale), NO_ERROR);
    ASSERT_EQ(DosCreateEventSem(nullptr, &m_hev, 0, FALSE), NO_ERROR);
    // Even if the new semaphore takes the freed slot, its handle must differ, so that calls
    // through the old value can be told apart.
    EXPECT_NE(m_hev, stale);

    ULONG n = 0;
    EXPECT_EQ(DosPostEventSem(stale), ERROR_INVALID_HANDLE);
    EXPECT_EQ(DosResetEventSem(stale, &n), ERROR_INVALID_HANDLE);
    EXPECT_EQ(DosQueryEventSem(stale, &n), ERROR_INVALID_HANDLE);
    EXPECT_EQ(DosWaitEventSem(stale, SEM_INDEFINITE_WAIT), ERROR_INVALID_HANDLE);
    EXPECT_EQ(DosCloseEventSem(stale), ERROR_INVALID_HANDLE);
    // The stale calls did not reach the new semaphore.
    EXPECT_EQ(count(), 0u);
}

TEST(EventSemHandles, madeUpAndForeignHandlesAreRefused)
{
    HMTX mutex = NULLHANDLE;
    ASSERT_EQ(DosCreateMutexSem(nullptr, &mutex, 0, FALSE), NO_ERROR);
    // Covers the null handle, values that never came from a create call, and a live mutex handle,
    // which must not pass as an event semaphore.
    for (HEV h : {HEV{NULLHANDLE}, HEV{0xFFFFFFFFu}, HEV{0x40000FFFu}, HEV{12345u}, HEV{mutex}}) {
        ULONG n = 0;
        EXPECT_EQ(DosPostEventSem(h), ERROR_INVALID_HANDLE) << h;
        EXPECT_EQ(DosQueryEventSem(h, &n), ERROR_INVALID_HANDLE) << h;
        EXPECT_EQ(DosWaitEventSem(h, 0), ERROR_INVALID_HANDLE) << h;
        EXPECT_EQ(DosCloseEventSem(h), ERROR_INVALID_HANDLE) << h;
    }
    EXPECT_EQ(DosCloseMutexSem(mutex), NO_ERROR);
}

TEST(EventSemCreate, onlyPrivateUnnamedSemaphoresAreMade)
{
    HEV h = NULLHANDLE;
    // A name, the shared flag and a missing output pointer are each refused, and h is left
    // untouched.
    EXPECT_EQ(DosCreateEventSem("\\SEM32\\X", &h, 0, FALSE), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(DosCreateEventSem(nullptr, &h, DC_SEM_SHARED, FALSE), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(DosCreateEventSem(nullptr, nullptr, 0, FALSE), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(h, NULLHANDLE);
}

} // namespace
