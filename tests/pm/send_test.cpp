// Sends across threads: carried out on the window thread in whatever loop it
// runs, refused to threads without a queue and to dead targets, and never
// holding the window away from its event loop for long.
#include "support.h"

#include "platform/doscalls.h"
#include "platform/pm/app_init.h"
#include "platform/pm/msg_queue.h"
#include "platform/test_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QListWidget>
#include <QMessageBox>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <thread>

using namespace pmtest;

namespace {

constexpr ULONG WM_ECHO = WM_USER + 50; // answers mp1 + 1 and notes the thread

class SendTest : public WindowTest {
protected:
    // The hook runs on whichever thread serves the message, so comparing against the id taken
    // here, on the test thread, shows whether a send was marshalled to the window thread.
    void SetUp() override
    {
        WindowTest::SetUp();
        m_mainThread = std::this_thread::get_id();
        // Only WM_ECHO is claimed: any other message returns nullptr with handled left untouched,
        // so the recorder treats it as usual.
        recorder().hook = [this](HWND, ULONG msg, MPARAM mp1, MPARAM, bool* handled) -> MRESULT {
            if (msg != WM_ECHO)
                return nullptr;
            *handled = true;
            if (std::this_thread::get_id() != m_mainThread)
                m_offThread = true;
            ++m_served;
            return MRFROMLONG(LONGFROMMP(mp1) + 1);
        };
    }

    // Workers are joined before the base fixture tears down, so none is still sending. Tests that
    // join a worker themselves clear m_threads, because joining an already-joined std::thread
    // throws.
    void TearDown() override
    {
        for (std::thread& t : m_threads)
            t.join();
        WindowTest::TearDown();
    }

    // Starts a thread with a message queue of its own.
    template <typename F> void startWorker(F body)
    {
        // The anchor block is read on the calling thread and copied into the worker. body runs
        // between queue creation and destruction, so each of its sends comes from a thread that
        // has a queue.
        const HAB hab = pm::anchorBlock();
        m_threads.emplace_back([hab, body] {
            const HMQ hmq = WinCreateMsgQueue(hab, 10);
            body();
            WinDestroyMsgQueue(hmq);
        });
    }

    // Counts sends blocked on the window thread's queue, letting a test know a worker is already
    // waiting inside WinSendMsg.
    static std::size_t waitingSends() { return pm::waitingRequests(pm::windowQueue()); }

    std::thread::id m_mainThread;
    // Set by the hook when any WM_ECHO is served off the main thread. m_served counts every
    // WM_ECHO served.
    bool m_offThread = false;
    int m_served = 0;
    std::vector<std::thread> m_threads;
};

TEST_F(SendTest, workerSendIsCarriedOutOnTheWindowThread)
{
    const HWND hwnd = load(IDD_SIZEABLE);
    std::atomic<ULONG> result{0};
    std::atomic<bool> done{false};
    startWorker([&] {
        result = LONGFROMMR(WinSendMsg(hwnd, WM_ECHO, MPFROMLONG(41), MPVOID()));
        done = true;
    });
    // runUntil pumps the main thread's events, which is where the worker's blocked send gets
    // served: 41 comes back as 42.
    ASSERT_TRUE(runUntil([&] { return done.load(); }));
    EXPECT_EQ(result.load(), 42u);
    EXPECT_EQ(m_served, 1);
    EXPECT_FALSE(m_offThread);
}

TEST_F(SendTest, threadWithoutQueueCannotSend)
{
    const HWND hwnd = load(IDD_SIZEABLE);
    MRESULT result = MRFROMLONG(99);
    // Nothing serves the main thread meanwhile: the call must not wait.
    std::thread([&] { result = WinSendMsg(hwnd, WM_ECHO, MPFROMLONG(1), MPVOID()); }).join();
    EXPECT_EQ(result, nullptr);
    EXPECT_EQ(m_served, 0);
}

TEST_F(SendTest, staleHandleFromAWorkerFailsAtOnce)
{
    const HWND hwnd = load(IDD_SIZEABLE);
    WinDestroyWindow(hwnd);
    // Flushes deferred deletes so the window is really gone before the worker sends to its handle.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    std::atomic<bool> done{false};
    MRESULT result = MRFROMLONG(99);
    startWorker([&] {
        result = WinSendMsg(hwnd, WM_ECHO, MPFROMLONG(1), MPVOID());
        done = true;
    });
    // Joined without pumping events: if the send waited for the window thread, this join would
    // never return.
    m_threads.back().join();
    m_threads.clear();
    EXPECT_TRUE(done);
    EXPECT_EQ(result, nullptr);
}

TEST_F(SendTest, sendsAreServedInsideTheMessageBox)
{
    const HWND hwnd = load(IDD_SIZEABLE);
    std::atomic<int> answered{0};
    std::atomic<bool> done{false};
    bool doneWhenClicked = false;
    // The worker starts only once the box is up, so every send meets its loop.
    QTimer click;
    // Ticks every 5 ms and does nothing until the box is up. The first tick with the box up starts
    // the worker, and a later tick clicks Ok only after the worker is done. Every one of the 50
    // sends is therefore answered while WinMessageBox is still blocking.
    QObject::connect(&click, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        if (m_threads.empty()) {
            startWorker([&] {
                for (ULONG i = 0; i < 50; ++i)
                    answered += LONGFROMMR(WinSendMsg(hwnd, WM_ECHO, MPFROMLONG(i), MPVOID())) == i + 1;
                done = true;
            });
            return;
        }
        if (done) {
            doneWhenClicked = true;
            box->button(QMessageBox::Ok)->click();
        }
    });
    click.start(5);
    EXPECT_EQ(WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, "Fehler beim Lesen der Datenbank-Datei: 2",
                            "Tirvosa/PM", 0, MB_OK | MB_ERROR),
              MBID_OK);
    // Shows the box closed only after the whole stream was answered inside its loop.
    EXPECT_TRUE(doneWhenClicked);
    EXPECT_EQ(answered.load(), 50);
}

TEST_F(SendTest, loadingADialogServesSendsThatWaitForIt)
{
    const HWND target = load(IDD_SIZEABLE);
    std::atomic<bool> go{false};
    std::atomic<ULONG> result{0};
    // The worker spins until go, which is set only from inside WM_INITDLG of the dialog being
    // loaded.
    startWorker([&] {
        while (!go)
            std::this_thread::yield();
        result = LONGFROMMR(WinSendMsg(target, WM_ECHO, MPFROMLONG(7), MPVOID()));
    });
    // The previous hook is kept and called for every message, so WM_ECHO is still answered. The 5
    // s limit only keeps a send that never queues from hanging the load.
    auto echo = recorder().hook;
    recorder().hook = [&](HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2, bool* handled) -> MRESULT {
        if (msg == WM_INITDLG) {
            // Hold the load until the worker's send waits for this thread.
            go = true;
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (waitingSends() == 0 && std::chrono::steady_clock::now() < until)
                std::this_thread::yield();
        }
        return echo(hwnd, msg, mp1, mp2, handled);
    };
    ASSERT_NE(load(IDD_BARE), NULLHANDLE);
    // No event loop has run since: the load itself served the send.
    EXPECT_EQ(m_served, 1);
    m_threads.back().join();
    m_threads.clear();
    // 7 was sent, so 8 comes back.
    EXPECT_EQ(result.load(), 8u);
}

TEST_F(SendTest, destroyedWindowQueueReleasesWaitingSenders)
{
    const HWND hwnd = load(IDD_SIZEABLE);
    std::atomic<bool> firstDone{false};
    MRESULT first = MRFROMLONG(99), second = MRFROMLONG(99);
    startWorker([&] {
        first = WinSendMsg(hwnd, WM_ECHO, MPFROMLONG(1), MPVOID());
        firstDone = true;
        second = WinSendMsg(hwnd, WM_ECHO, MPFROMLONG(2), MPVOID());
    });
    // Waits until the first send is blocked on the window queue. After 5 s the test goes on
    // regardless.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (waitingSends() == 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
    const HMQ mainQueue = pm::currentQueue()->handle;
    // Destroying the queue must release the waiting first send, and the second send, made after
    // the queue is gone, must fail too. Neither reaches the hook.
    ASSERT_TRUE(WinDestroyMsgQueue(mainQueue));
    m_threads.back().join();
    m_threads.clear();
    EXPECT_TRUE(firstDone);
    EXPECT_EQ(first, nullptr);
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(m_served, 0);
    // Gives the main thread a new queue before TearDown runs.
    ASSERT_NE(WinCreateMsgQueue(pm::anchorBlock(), 100), NULLHANDLE);
}

TEST_F(SendTest, longStreamOfSendsLetsTheEventLoopRun)
{
    const HWND hwnd = load(IDD_SIZEABLE);
    // Long enough to outlast one turn of serving in a row (12 ms) even when
    // a send costs only a microsecond or two.
    constexpr int kSends = 20000;
    int servedWhenTimerFired = -1;
    auto echo = recorder().hook;
    recorder().hook = [&](HWND h, ULONG msg, MPARAM mp1, MPARAM mp2, bool* handled) -> MRESULT {
        // A zero timer started within the stream fires only when the window
        // thread is back in its event loop.
        if (msg == WM_ECHO && m_served == 0)
            QTimer::singleShot(0, [&] { servedWhenTimerFired = m_served; });
        return echo(h, msg, mp1, mp2, handled);
    };
    std::atomic<bool> done{false};
    startWorker([&] {
        for (int i = 0; i < kSends; ++i)
            WinSendMsg(hwnd, WM_ECHO, MPFROMLONG(ULONG(i)), MPVOID());
        done = true;
    });
    // A longer limit than usual, for 20000 round trips.
    ASSERT_TRUE(runUntil([&] { return done.load(); }, 60000));
    EXPECT_EQ(m_served, kSends);
    EXPECT_GT(servedWhenTimerFired, 0);
    EXPECT_LT(servedWhenTimerFired, kSends);
}

TEST_F(SendTest, workerFillsTheRealListAndSearchesIt)
{
    const HWND dlg = load(IDD_REAL);
    const HWND list = WinWindowFromID(dlg, 101);
    ASSERT_NE(list, NULLHANDLE);
    std::atomic<bool> done{false};
    std::vector<SHORT> found;
    startWorker([&] {
        const char* items[] = {"ABC", "abd",
                               "\x8E"
                               "rger",
                               "ABC"};
        // Each string is searched from the first item and appended at the end only if absent.
        // "ABC", "abd" and the third string are each missing and get inserted. The second "ABC" is
        // then found at index 0, leaving three items.
        for (const char* text : items) {
            const auto at = static_cast<SHORT>(SHORT1FROMMR(
                WinSendMsg(list, LM_SEARCHSTRING, MPFROM2SHORT(0, USHORT(LIT_FIRST)), MPFROMP(text))));
            found.push_back(at);
            if (at == LIT_NONE)
                WinSendMsg(list, LM_INSERTITEM, MPFROMSHORT(USHORT(LIT_END)), MPFROMP(text));
        }
        done = true;
    });
    ASSERT_TRUE(runUntil([&] { return done.load(); }));
    EXPECT_EQ(found, (std::vector<SHORT>{LIT_NONE, LIT_NONE, LIT_NONE, 0}));
    auto* listWidget = TestWidgetFromHwnd(list)->findChild<QListWidget*>();
    ASSERT_NE(listWidget, nullptr);
    ASSERT_EQ(listWidget->count(), 3);
    // Checks the text the widget shows for the third inserted string.
    EXPECT_EQ(listWidget->item(2)->text(), QStringLiteral("Ärger"));
}

TEST_F(SendTest, postsFromAWorkerArriveInOrder)
{
    const HWND hwnd = load(IDD_SIZEABLE);
    startWorker([hwnd] {
        for (ULONG i = 0; i < 100; ++i)
            WinPostMsg(hwnd, WM_USER + 60, MPFROMLONG(i), MPVOID());
    });
    // Messages are taken straight from the queue with WinGetMsg, with no Qt loop running. Filters
    // of 0, 0 accept every message, and mp1 must count up from 0 in posting order. The worker is
    // joined in TearDown.
    for (ULONG i = 0; i < 100; ++i) {
        QMSG m{};
        ASSERT_TRUE(WinGetMsg(0, &m, NULLHANDLE, 0, 0));
        EXPECT_EQ(m.msg, WM_USER + 60);
        EXPECT_EQ(LONGFROMMP(m.mp1), i);
    }
}

TEST_F(SendTest, mutexWaitOnTheWindowThreadServesSends)
{
    const HWND hwnd = load(IDD_SIZEABLE);
    HMTX mutex = NULLHANDLE;
    // An unnamed mutex, created unowned.
    ASSERT_EQ(DosCreateMutexSem(nullptr, &mutex, 0, FALSE), NO_ERROR);
    std::atomic<bool> owned{false};
    std::atomic<ULONG> result{0};
    // The worker holds the mutex until its send is answered, which needs the
    // window thread, which waits for that mutex.
    startWorker([&] {
        DosRequestMutexSem(mutex, SEM_INDEFINITE_WAIT);
        owned = true;
        result = LONGFROMMR(WinSendMsg(hwnd, WM_ECHO, MPFROMLONG(1), MPVOID()));
        DosReleaseMutexSem(mutex);
    });
    while (!owned)
        std::this_thread::yield();
    // Without serving sends while it waits, this request would deadlock: the worker keeps the
    // mutex until its send is answered. Once served, the worker gets 2 back and releases the
    // mutex, so this request succeeds within the 10000 limit.
    EXPECT_EQ(WinRequestMutexSem(mutex, 10000), NO_ERROR);
    EXPECT_EQ(result.load(), 2u);
    // Releases the ownership taken above before the mutex is closed.
    DosReleaseMutexSem(mutex);
    m_threads.back().join();
    m_threads.clear();
    DosCloseMutexSem(mutex);
}

} // namespace
