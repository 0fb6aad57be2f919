// The order in which sends reach window procedures, pinned by tables: what
// the window thread sends to its own windows runs at once and alone; what
// other threads send runs on the window thread, in the loops it waits in,
// in the order it was sent.
#include "sequence.h"
#include "support.h"

#include "platform/pm/app_init.h"
#include "platform/pm/msg_queue.h"
#include "platform/test_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QListWidget>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

using namespace pmtest;

namespace {

constexpr ULONG WM_TAG = WM_USER + 70; // answers mp1 + 1
constexpr ULONG IDC_LIST = 101;

MPARAM tag(ULONG n)
{
    return MPFROMLONG(n);
}

class SequenceTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        recordClass(WC_TESTCONTROL);
        recordClass(WC_COMBOBOX);
        nameThread(On::Main);
        sequenceLog().clear();
    }

    void TearDown() override
    {
        for (std::thread& t : m_threads)
            t.join();
        recordWindows({});
        sequenceLog().clear();
        WindowTest::TearDown();
    }

    // A thread with a queue of its own, named On::Worker in the log.
    template <typename F> void startWorker(F body)
    {
        const HAB hab = pm::anchorBlock();
        m_threads.emplace_back([hab, body] {
            nameThread(On::Worker);
            const HMQ hmq = WinCreateMsgQueue(hab, 10);
            body();
            WinDestroyMsgQueue(hmq);
        });
    }

    void joinWorkers()
    {
        for (std::thread& t : m_threads)
            t.join();
        m_threads.clear();
    }

    // Holds the window thread until n sends from other threads wait for it.
    static bool waitForPendingSends(std::size_t n)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;) {
            {
                if (pm::waitingRequests(pm::windowQueue()) >= n)
                    return true;
            }
            if (std::chrono::steady_clock::now() > until)
                return false;
            std::this_thread::yield();
        }
    }

    // IDD_SIZEABLE with its first and last test control recorded.
    void loadTwoControls()
    {
        m_dialog = load(IDD_SIZEABLE);
        m_a = WinWindowFromID(m_dialog, ID_FIRST);
        m_b = WinWindowFromID(m_dialog, ID_LAST);
        recordWindows({m_a, m_b});
    }

    HWND m_dialog = NULLHANDLE;
    HWND m_a = NULLHANDLE;
    HWND m_b = NULLHANDLE;
    std::vector<std::thread> m_threads;
};

// Runs on whichever thread serves it and logs itself there; answers mp1 + 1.
MRESULT logHere(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    sequenceLog().add({hwnd, msg, mp1, mp2, currentThreadName(), {}});
    return MRFROMLONG(LONGFROMMP(mp1) + 1);
}

// The interleaving forced: the window thread sends to its own window while a
// worker's send waits in its inbox. The worker's must run after, in the loop.
TEST_F(SequenceTest, sameThreadSendRunsAloneWhileOtherSendsWait)
{
    loadTwoControls();
    std::atomic<bool> done{false};
    startWorker([&] {
        WinSendMsg(m_a, WM_TAG, tag(1), MPVOID());
        done = true;
    });
    ASSERT_TRUE(waitForPendingSends(1));
    WinSendMsg(m_b, WM_TAG, tag(2), MPVOID());
    WinSendMsg(m_b, WM_TAG, tag(3), MPVOID());
    sequenceLog().addMark("own sends returned");
    ASSERT_TRUE(runUntil([&] { return done.load(); }));
    expectSequence(
        {
            {m_b, WM_TAG, tag(2), nullptr, On::Main, {}},
            {m_b, WM_TAG, tag(3), nullptr, On::Main, {}},
            mark("own sends returned"),
            {m_a, WM_TAG, tag(1), nullptr, On::Main, {}},
        },
        sequenceLog().take(), "own sends while a worker's send waits");
}

// The interleaving forced: a worker sends three times while the window
// thread sits in a modal message box.
TEST_F(SequenceTest, workerSendsAreServedInsideAModalBox)
{
    loadTwoControls();
    std::atomic<bool> done{false};
    bool started = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        if (!started) {
            started = true;
            sequenceLog().addMark("box up");
            startWorker([&] {
                for (ULONG i = 1; i <= 3; ++i)
                    WinSendMsg(m_a, WM_TAG, tag(i), MPVOID());
                done = true;
            });
        } else if (done) {
            sequenceLog().addMark("box closing");
            box->button(QMessageBox::Ok)->click();
        }
    });
    poll.start(5);
    WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, "Fehler", "Tirvosa/PM", 0, MB_OK | MB_ERROR);
    poll.stop();
    sequenceLog().addMark("box returned");
    expectSequence(
        {
            mark("box up"),
            {m_a, WM_TAG, tag(1), nullptr, On::Main, {}},
            {m_a, WM_TAG, tag(2), nullptr, On::Main, {}},
            {m_a, WM_TAG, tag(3), nullptr, On::Main, {}},
            mark("box closing"),
            mark("box returned"),
        },
        sequenceLog().take(), "sends during a message box");
}

// The interleaving forced: a worker's send is being served (the window thread
// came to it from its event loop) and its procedure opens a modal message box.
// A second worker's sends must be served inside that box too, not after it.
TEST_F(SequenceTest, sendsAreServedInsideAModalBoxOpenedBySendFromAWorker)
{
    loadTwoControls();
    constexpr ULONG WM_BOX = WM_USER + 71;
    std::atomic<bool> secondDone{false};
    std::atomic<bool> firstDone{false};
    bool started = false;
    QTimer poll;
    QElapsedTimer sinceBox;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        if (!started) {
            started = true;
            sinceBox.start();
            sequenceLog().addMark("box up");
            startWorker([&] {
                for (ULONG i = 1; i <= 3; ++i)
                    WinSendMsg(m_b, WM_TAG, tag(i), MPVOID());
                secondDone = true;
            });
        } else if (secondDone || sinceBox.elapsed() > 3000) {
            sequenceLog().addMark("box closing");
            box->button(QMessageBox::Ok)->click();
        }
    });
    recorder().hook = [&](HWND, ULONG msg, MPARAM, MPARAM, bool* handled) -> MRESULT {
        if (msg != WM_BOX)
            return nullptr;
        *handled = true;
        poll.start(5);
        WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, "Fehler", "Tirvosa/PM", 0, MB_OK | MB_ERROR);
        poll.stop();
        sequenceLog().addMark("box returned");
        return nullptr;
    };
    startWorker([&] {
        WinSendMsg(m_dialog, WM_BOX, MPVOID(), MPVOID());
        firstDone = true;
    });
    // As in the program: the window thread idles in WinGetMsg, whose loop is
    // woken by the first worker's send.
    ASSERT_TRUE(runUntil([&] { return firstDone && secondDone; }, 10000));
    expectSequence(
        {
            mark("box up"),
            {m_b, WM_TAG, tag(1), nullptr, On::Main, {}},
            {m_b, WM_TAG, tag(2), nullptr, On::Main, {}},
            {m_b, WM_TAG, tag(3), nullptr, On::Main, {}},
            mark("box closing"),
            mark("box returned"),
        },
        sequenceLog().take(), "sends during a box opened by a worker's send");
}

// The interleaving forced: the window thread, inside its event loop, sends to
// a worker and sleeps for the reply; the worker's procedure posts to a window
// of the window thread before it answers. Once the send returns, the event
// loop must hand that posted message out, without waiting for another event.
TEST_F(SequenceTest, aMessagePostedWhileTheWindowThreadWaitsForAReplyIsDispatched)
{
    loadTwoControls();
    constexpr ULONG WM_POSTED = WM_USER + 72;
    static std::atomic<HWND> postTo{NULLHANDLE};
    postTo = m_dialog;
    struct Worker {
        // On the worker, while the window thread sleeps in its wait.
        static MRESULT postThenAnswer(HWND, ULONG, MPARAM, MPARAM)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            WinPostMsg(postTo, WM_POSTED, MPVOID(), MPVOID());
            return MRFROMLONG(1);
        }
    };
    std::atomic<HMQ> workerQueue{NULLHANDLE};
    std::atomic<bool> stop{false};
    const HAB hab = pm::anchorBlock();
    m_threads.emplace_back([&, hab] {
        const HMQ hmq = WinCreateMsgQueue(hab, 10);
        workerQueue = hmq;
        while (!stop) {
            pm::serveInbox(pm::currentQueue(), pm::Linger::No);
            std::this_thread::yield();
        }
        WinDestroyMsgQueue(hmq);
    });
    while (workerQueue == NULLHANDLE)
        std::this_thread::yield();
    bool posted = false;
    recorder().hook = [&](HWND, ULONG msg, MPARAM, MPARAM, bool* handled) -> MRESULT {
        if (msg == WM_POSTED) {
            *handled = true;
            posted = true;
        }
        return nullptr;
    };
    MRESULT answer = nullptr;
    QTimer::singleShot(0, [&] {
        answer = pm::sendToQueue(workerQueue, NULLHANDLE, WM_TAG, MPVOID(), MPVOID(), Worker::postThenAnswer);
    });
    const bool dispatched = runUntil([&] { return posted; }, 2000);
    // The worker reads stop and workerQueue from this frame: it must end
    // before they go.
    stop = true;
    m_threads.back().join();
    m_threads.pop_back();
    EXPECT_EQ(answer, MRFROMLONG(1));
    EXPECT_TRUE(dispatched) << "the posted message waits in the queue, and nothing wakes the loop for it";
}

// The interleaving forced: a worker's send arrives while WinLoadDlg is in
// the new dialog's WM_INITDLG; the load serves it before it returns, with no
// event loop in between.
TEST_F(SequenceTest, workerSendIsServedInsideWinLoadDlg)
{
    loadTwoControls();
    std::atomic<bool> go{false};
    startWorker([&] {
        while (!go)
            std::this_thread::yield();
        WinSendMsg(m_a, WM_TAG, tag(7), MPVOID());
    });
    recorder().hook = [&](HWND hwnd, ULONG msg, MPARAM, MPARAM, bool*) -> MRESULT {
        if (msg == WM_INITDLG && hwnd != m_dialog) {
            sequenceLog().addMark("WM_INITDLG");
            go = true;
            EXPECT_TRUE(waitForPendingSends(1));
        }
        return nullptr;
    };
    ASSERT_NE(load(IDD_BARE), NULLHANDLE);
    sequenceLog().addMark("WinLoadDlg returned");
    joinWorkers();
    expectSequence(
        {
            mark("WM_INITDLG"),
            {m_a, WM_TAG, tag(7), nullptr, On::Main, {}},
            mark("WinLoadDlg returned"),
        },
        sequenceLog().take(), "a send during WinLoadDlg");
}

// The interleaving forced: the second worker waits for the window thread,
// which does not answer yet; the first worker sends "ping" to it, and ping,
// run on the second worker, sends "pong" back to the first, which is itself
// waiting for ping's reply. Each wait serves what is sent to its thread.
TEST_F(SequenceTest, twoThreadsThatSendToEachOtherDoNotDeadlock)
{
    loadTwoControls();
    constexpr ULONG Ping = WM_USER + 80;
    constexpr ULONG Pong = WM_USER + 81;
    static std::atomic<HMQ> firstQueue{NULLHANDLE};
    struct Bounce {
        // On the second worker: log, then send pong back to the first.
        static MRESULT ping(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
        {
            logHere(hwnd, msg, mp1, mp2);
            const ULONG back =
                LONGFROMMR(pm::sendToQueue(firstQueue, NULLHANDLE, Pong, tag(10), MPVOID(), logHere));
            return MRFROMLONG(back * 100);
        }
    };

    const HAB hab = pm::anchorBlock();
    std::atomic<HMQ> secondQueue{NULLHANDLE};
    std::atomic<bool> secondDone{false};
    m_threads.emplace_back([&, hab] {
        nameThread(On::Other);
        const HMQ hmq = WinCreateMsgQueue(hab, 10);
        secondQueue = hmq;
        WinSendMsg(m_a, WM_TAG, tag(1), MPVOID());
        secondDone = true;
        WinDestroyMsgQueue(hmq);
    });
    ASSERT_TRUE(waitForPendingSends(1));
    ULONG pingResult = 0;
    std::thread first([&, hab] {
        nameThread(On::Worker);
        const HMQ hmq = WinCreateMsgQueue(hab, 10);
        firstQueue = hmq;
        pingResult =
            LONGFROMMR(pm::sendToQueue(secondQueue, NULLHANDLE, Ping, tag(5), MPVOID(), Bounce::ping));
        sequenceLog().addMark("ping returned");
        WinDestroyMsgQueue(hmq);
    });
    first.join(); // the window thread runs no loop meanwhile
    ASSERT_TRUE(runUntil([&] { return secondDone.load(); }));
    EXPECT_EQ(pingResult, 1100u);
    expectSequence(
        {
            {NULLHANDLE, Ping, tag(5), nullptr, On::Other, {}},
            {NULLHANDLE, Pong, tag(10), nullptr, On::Worker, {}},
            mark("ping returned"),
            {m_a, WM_TAG, tag(1), nullptr, On::Main, {}},
        },
        sequenceLog().take(), "ping and pong");
}

// The interleaving forced: a worker's send waits for the window thread, and
// the worker, serving another thread's request meanwhile, sends again. Both
// wait at once; the window thread must carry them out in the order sent,
// the outer one first.
TEST_F(SequenceTest, aSendMadeWhileTheSenderWaitsComesAfterTheSendItWaitsFor)
{
    loadTwoControls();
    constexpr ULONG Nested = WM_USER + 82;
    static HWND s_b = NULLHANDLE;
    s_b = m_b;
    struct Inner {
        // On the worker, inside its wait: log, then send to the window.
        static MRESULT send(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
        {
            logHere(hwnd, msg, mp1, mp2);
            return WinSendMsg(s_b, WM_TAG, tag(2), MPVOID());
        }
    };
    const HAB hab = pm::anchorBlock();
    std::atomic<HMQ> workerQueue{NULLHANDLE};
    std::atomic<bool> workerDone{false};
    m_threads.emplace_back([&, hab] {
        nameThread(On::Worker);
        const HMQ hmq = WinCreateMsgQueue(hab, 10);
        workerQueue = hmq;
        WinSendMsg(m_a, WM_TAG, tag(1), MPVOID());
        workerDone = true;
        WinDestroyMsgQueue(hmq);
    });
    ASSERT_TRUE(waitForPendingSends(1));
    std::atomic<bool> otherDone{false};
    m_threads.emplace_back([&, hab] {
        nameThread(On::Other);
        const HMQ hmq = WinCreateMsgQueue(hab, 10);
        pm::sendToQueue(workerQueue, NULLHANDLE, Nested, tag(5), MPVOID(), Inner::send);
        otherDone = true;
        WinDestroyMsgQueue(hmq);
    });
    ASSERT_TRUE(waitForPendingSends(2));
    ASSERT_TRUE(runUntil([&] { return workerDone && otherDone; }));
    expectSequence(
        {
            {NULLHANDLE, Nested, tag(5), nullptr, On::Worker, {}},
            {m_a, WM_TAG, tag(1), nullptr, On::Main, {}},
            {m_b, WM_TAG, tag(2), nullptr, On::Main, {}},
        },
        sequenceLog().take(), "a send made inside a send's wait");
}

// The interleaving forced: a worker waits, inside a send of its own, for a
// send it made to the window (so that one went through the inbox); while
// waiting it answers another thread, which only then sends to the window
// itself and finds the window's request line free. The first send was made
// before the second could be: the window thread must carry it out first.
TEST_F(SequenceTest, aSendMadeAfterAnotherThreadsSendWasMadeComesAfterIt)
{
    loadTwoControls();
    constexpr ULONG Nested = WM_USER + 83;
    constexpr ULONG Answered = WM_USER + 84;
    static HWND s_a = NULLHANDLE;
    s_a = m_a;
    struct Inner {
        // On the worker, inside its outer wait: log, then send to the window.
        static MRESULT send(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
        {
            logHere(hwnd, msg, mp1, mp2);
            return WinSendMsg(s_a, WM_TAG, tag(1), MPVOID());
        }
    };
    const HAB hab = pm::anchorBlock();
    std::atomic<HMQ> holderQueue{NULLHANDLE};
    std::atomic<HMQ> workerQueue{NULLHANDLE};
    std::atomic<bool> release{false};
    std::atomic<int> ended{0};
    // Keeps the worker inside a send until the end: it never serves.
    m_threads.emplace_back([&, hab] {
        const HMQ hmq = WinCreateMsgQueue(hab, 10);
        holderQueue = hmq;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!release && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        WinDestroyMsgQueue(hmq);
        ++ended;
    });
    while (holderQueue == NULLHANDLE)
        std::this_thread::yield();
    m_threads.emplace_back([&, hab] {
        nameThread(On::Worker);
        const HMQ hmq = WinCreateMsgQueue(hab, 10);
        workerQueue = hmq;
        pm::sendToQueue(holderQueue, NULLHANDLE, 0, MPVOID(), MPVOID(),
                        [](HWND, ULONG, MPARAM, MPARAM) -> MRESULT { return nullptr; });
        WinDestroyMsgQueue(hmq);
        ++ended;
    });
    while (workerQueue == NULLHANDLE)
        std::this_thread::yield();
    std::atomic<bool> firstDone{false};
    m_threads.emplace_back([&, hab] {
        const HMQ hmq = WinCreateMsgQueue(hab, 10);
        pm::sendToQueue(workerQueue, NULLHANDLE, Nested, tag(5), MPVOID(), Inner::send);
        firstDone = true;
        WinDestroyMsgQueue(hmq);
        ++ended;
    });
    const bool firstWaits = waitForPendingSends(1);
    std::atomic<bool> secondDone{false};
    if (firstWaits) {
        m_threads.emplace_back([&, hab] {
            const HMQ hmq = WinCreateMsgQueue(hab, 10);
            pm::sendToQueue(workerQueue, NULLHANDLE, Answered, tag(6), MPVOID(), logHere);
            WinSendMsg(m_b, WM_TAG, tag(2), MPVOID());
            secondDone = true;
            WinDestroyMsgQueue(hmq);
            ++ended;
        });
    }
    const bool bothWait = firstWaits && waitForPendingSends(2);
    const bool done = bothWait && runUntil([&] { return firstDone && secondDone; });
    // The threads use this body's locals: they end before it returns.
    release = true;
    const int threads = firstWaits ? 4 : 3;
    ASSERT_TRUE(runUntil([&] { return ended == threads; }, 15000));
    joinWorkers();
    ASSERT_TRUE(done) << "the sends did not both reach the window and return";
    expectSequence(
        {
            {NULLHANDLE, Nested, tag(5), nullptr, On::Worker, {}},
            {NULLHANDLE, Answered, tag(6), nullptr, On::Worker, {}},
            {m_a, WM_TAG, tag(1), nullptr, On::Main, {}},
            {m_b, WM_TAG, tag(2), nullptr, On::Main, {}},
        },
        sequenceLog().take(), "a send made after another thread's send");
}

// A send that nobody can answer returns 0 at once and reaches no procedure.
TEST_F(SequenceTest, sendsThatNobodyCanAnswerReturnZeroAtOnce)
{
    struct Case {
        const char* name;
        bool senderHasQueue;
        MRESULT (*send)(HWND live, HWND dead, HMQ goneQueue);
    };
    const Case cases[] = {
        {"to a destroyed window", true,
         [](HWND, HWND dead, HMQ) { return WinSendMsg(dead, WM_TAG, tag(1), MPVOID()); }},
        {"from a thread without a queue", false,
         [](HWND live, HWND, HMQ) { return WinSendMsg(live, WM_TAG, tag(2), MPVOID()); }},
        {"to a queue that was destroyed", true,
         [](HWND live, HWND, HMQ gone) {
             return pm::sendToQueue(gone, live, WM_TAG, tag(3), MPVOID(), logHere);
         }},
    };
    loadTwoControls();
    const HWND doomed = load(IDD_SIZEABLE);
    const HWND dead = WinWindowFromID(doomed, ID_FIRST);
    recordWindows({m_a, m_b, dead});
    WinDestroyWindow(doomed);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    HMQ gone = NULLHANDLE;
    std::thread([&] {
        gone = WinCreateMsgQueue(pm::anchorBlock(), 10);
        WinDestroyMsgQueue(gone);
    }).join();
    ASSERT_NE(gone, NULLHANDLE);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = std::make_shared<std::promise<MRESULT>>();
        std::future<MRESULT> answer = result->get_future();
        const HAB hab = pm::anchorBlock();
        // Detached: should it hang, the test fails instead of hanging too.
        const HWND live = m_a;
        std::thread([=] {
            const HMQ hmq = c.senderHasQueue ? WinCreateMsgQueue(hab, 10) : NULLHANDLE;
            result->set_value(c.send(live, dead, gone));
            if (hmq != NULLHANDLE)
                WinDestroyMsgQueue(hmq);
        }).detach();
        ASSERT_EQ(answer.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "the sender hangs";
        EXPECT_EQ(answer.get(), nullptr);
    }
    expectSequence({}, sequenceLog().take(), "sends nobody answers");
}

// The interleaving forced: the user selects an item, and while the dialog
// procedure handles that selection a filler's LM_DELETEALL waits in the
// window thread's inbox. The procedure's query of the selection and of the
// item's text must see the list as the user saw it; the filler's stream
// follows, in its own order.
TEST_F(SequenceTest, fillerStreamWaitsForTheHandlingOfAUsersSelection)
{
    m_dialog = load(IDD_REAL);
    const HWND list = WinWindowFromID(m_dialog, IDC_LIST);
    ASSERT_NE(list, NULLHANDLE);
    for (const char* text : {"alt0", "alt1", "alt2"})
        WinSendMsg(list, LM_INSERTITEM, MPFROMSHORT(USHORT(LIT_END)), MPFROMP(text));
    recordWindows({list});
    sequenceLog().clear();

    static const char* const fresh[] = {"neu0", "neu1"};
    std::atomic<bool> go{false};
    std::atomic<bool> done{false};
    startWorker([&] {
        while (!go)
            std::this_thread::yield();
        WinSendMsg(list, LM_DELETEALL, MPVOID(), MPVOID());
        for (const char* text : fresh) {
            const auto at = static_cast<SHORT>(SHORT1FROMMR(
                WinSendMsg(list, LM_SEARCHSTRING, MPFROM2SHORT(0, USHORT(LIT_FIRST)), MPFROMP(text))));
            if (at == LIT_NONE)
                WinSendMsg(list, LM_INSERTITEM, MPFROMSHORT(USHORT(LIT_END)), MPFROMP(text));
        }
        done = true;
    });

    char chosen[64] = {};
    bool handled = false;
    recorder().hook = [&](HWND hwnd, ULONG msg, MPARAM mp1, MPARAM, bool*) -> MRESULT {
        if (msg != WM_CONTROL || handled || SHORT2FROMMP(mp1) != CBN_LBSELECT)
            return nullptr;
        handled = true;
        sequenceLog().add({hwnd, msg, mp1, nullptr, On::Main, {}});
        go = true;
        EXPECT_TRUE(waitForPendingSends(1));
        const auto at = static_cast<SHORT>(
            SHORT1FROMMR(WinSendMsg(list, LM_QUERYSELECTION, MPFROMSHORT(USHORT(LIT_FIRST)), MPVOID())));
        WinSendMsg(list, LM_QUERYITEMTEXT, MPFROM2SHORT(USHORT(at), sizeof chosen), MPFROMP(chosen));
        return nullptr;
    };
    auto* view = TestWidgetFromHwnd(list)->findChild<QListWidget*>();
    ASSERT_NE(view, nullptr);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualItemRect(view->item(1)).center());
    ASSERT_TRUE(runUntil([&] { return done.load(); }));

    EXPECT_STREQ(chosen, "alt1");
    expectSequence(
        {
            {m_dialog, WM_CONTROL, MPFROM2SHORT(IDC_LIST, CBN_LBSELECT), nullptr, On::Main, {}},
            {list, LM_QUERYSELECTION, MPFROMSHORT(USHORT(LIT_FIRST)), nullptr, On::Main, {}},
            {list, LM_QUERYITEMTEXT, MPFROM2SHORT(1, sizeof chosen), MPFROMP(chosen), On::Main, {}},
            {list, LM_DELETEALL, nullptr, nullptr, On::Main, {}},
            {list, LM_SEARCHSTRING, MPFROM2SHORT(0, USHORT(LIT_FIRST)), MPFROMP(fresh[0]), On::Main, {}},
            {list, LM_INSERTITEM, MPFROMSHORT(USHORT(LIT_END)), MPFROMP(fresh[0]), On::Main, {}},
            {list, LM_SEARCHSTRING, MPFROM2SHORT(0, USHORT(LIT_FIRST)), MPFROMP(fresh[1]), On::Main, {}},
            {list, LM_INSERTITEM, MPFROMSHORT(USHORT(LIT_END)), MPFROMP(fresh[1]), On::Main, {}},
        },
        sequenceLog().take(), "a filler against the user's selection");
}

} // namespace
