// The workers' use of the list and the view: every message sent from another
// thread, carried out by the window thread while it runs its event loop.
#include "harness.h"

#include "platform/pm/control_combobox.h"
#include "platform/pm/control_mle.h"

#include <QEventLoop>
#include <QListWidget>
#include <QTimer>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

extern HAB g_testAnchorBlock;

namespace {

using CrossThreadTest = ControlTest;

SHORT shortResult(MRESULT mr)
{
    return static_cast<SHORT>(SHORT1FROMMR(mr));
}

// Forces the interleaving of a real fill: the worker's searches and inserts
// wait on a window thread that is inside QEventLoop::exec.
TEST_F(CrossThreadTest, aWorkerFillsTheListAndReplacesTheViewsText)
{
    const HWND list = h->add(WC_COMBOBOX, ID_LIST, CBS_SIMPLE, "", QRect(10, 10, 200, 300));
    const HWND view = h->add(WC_MLE, ID_VIEW, MLS_READONLY | MLS_WORDWRAP, "", QRect(220, 10, 300, 300));
    // Not shown: painting would bring in Qt's own image-conversion threads,
    // whose hand-offs ThreadSanitizer cannot see in Debian's Qt.

    // Every abbreviation twice, the second time in other letter case: the
    // search must find the first and keep the second out.
    std::vector<std::string> texts;
    for (int i = 0; i < 200; ++i)
        texts.push_back("K" + std::to_string(i) + "\x84");
    const std::string expansions = "erste.\nzweite \x15.\n";

    QEventLoop loop;
    std::atomic<int> inserted{0};
    std::atomic<ULONG> imported{0};
    std::thread worker([&] {
        const HMQ hmq = WinCreateMsgQueue(g_testAnchorBlock, 10);
        WinSendMsg(list, LM_DELETEALL, nullptr, nullptr);
        for (const std::string& text : texts) {
            for (const std::string& variant : {text, "k" + text.substr(1, text.size() - 2) + "\x8E"}) {
                const MRESULT found =
                    WinSendMsg(list, LM_SEARCHSTRING, MPFROM2SHORT(0, static_cast<USHORT>(LIT_FIRST)),
                               MPFROMP(variant.c_str()));
                if (shortResult(found) == LIT_NONE) {
                    WinSendMsg(list, LM_INSERTITEM, MPFROMSHORT(static_cast<USHORT>(LIT_END)),
                               MPFROMP(variant.c_str()));
                    ++inserted;
                }
            }
        }
        std::string buffer = expansions;
        const ULONG length = LONGFROMMR(WinSendMsg(view, MLM_QUERYTEXTLENGTH, nullptr, nullptr));
        WinSendMsg(view, MLM_DELETE, MPFROMLONG(0), MPFROMLONG(length));
        WinSendMsg(view, MLM_SETIMPORTEXPORT, MPFROMP(buffer.data()),
                   MPFROMLONG(static_cast<ULONG>(buffer.size())));
        IPT ipt = 0;
        imported = LONGFROMMR(
            WinSendMsg(view, MLM_IMPORT, MPFROMP(&ipt), MPFROMLONG(static_cast<ULONG>(buffer.size()))));
        WinDestroyMsgQueue(hmq);
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    loop.exec();
    worker.join();

    EXPECT_EQ(inserted.load(), 200);
    EXPECT_EQ(imported.load(), expansions.size());
    auto* box = h->widget<pm::ComboBox>(list);
    ASSERT_EQ(box->list()->count(), 200);
    EXPECT_EQ(box->list()->item(0)->text(), QStringLiteral(u"K0ä"));
    EXPECT_EQ(box->list()->item(199)->text(), QStringLiteral(u"K199ä"));
    EXPECT_EQ(h->widget<pm::MultiLineEdit>(view)->toPlainText(), QStringLiteral(u"erste.\nzweite §.\n"));
    EXPECT_TRUE(h->notifications.empty());
}

} // namespace
