// The multi-line edit as the expansion view: import through the transfer
// buffer, delete, length, code page 437, copying, and the font menu.
#include "harness.h"

#include "platform/pm/control_mle.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QFontDialog>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <cstring>
#include <string>

namespace {

// The style the expansion view is added with: read-only and word-wrapping, with a border and both
// scroll bars.
constexpr ULONG viewStyle =
    WS_VISIBLE | WS_TABSTOP | WS_GROUP | MLS_WORDWRAP | MLS_BORDER | MLS_VSCROLL | MLS_HSCROLL | MLS_READONLY;

class MleTest : public ControlTest {
protected:
    void SetUp() override
    {
        ControlTest::SetUp();
        hwnd = h->add(WC_MLE, ID_VIEW, viewStyle, "", QRect(220, 10, 300, 300));
        view = h->widget<pm::MultiLineEdit>(hwnd);
        ASSERT_NE(view, nullptr);
    }
    // The expansion thread's four messages, in its order.
    ULONG replaceText(const std::string& text, IPT* advanced = nullptr)
    {
        // The buffer is a member so the text stays alive between MLM_SETIMPORTEXPORT, which hands
        // over the pointer, and MLM_IMPORT, which reads from it.
        m_buffer = text;
        const auto length = LONGFROMMR(h->send(hwnd, MLM_QUERYTEXTLENGTH));
        // Deletes the whole current length so that only the new text remains.
        h->send(hwnd, MLM_DELETE, MPFROMLONG(0), MPFROMLONG(length));
        h->send(hwnd, MLM_SETIMPORTEXPORT, MPFROMP(m_buffer.data()),
                MPFROMLONG(static_cast<ULONG>(m_buffer.size())));
        IPT ipt = 0;
        // With the point at 0, the text goes in at the start. The reply is the number of bytes
        // imported, and ipt is moved past them.
        const ULONG imported = LONGFROMMR(
            h->send(hwnd, MLM_IMPORT, MPFROMP(&ipt), MPFROMLONG(static_cast<ULONG>(m_buffer.size()))));
        if (advanced)
            *advanced = ipt;
        return imported;
    }
    LONG length() { return static_cast<LONG>(LONGFROMMR(h->send(hwnd, MLM_QUERYTEXTLENGTH))); }

    HWND hwnd = NULLHANDLE;
    pm::MultiLineEdit* view = nullptr;
    std::string m_buffer;
};

TEST_F(MleTest, importStartsANewLineAtEveryLineFeed)
{
    IPT ipt = -1;
    // "Erste.\nZweite.\n" is 15 bytes, so the point ends at 15, and the trailing line feed opens a
    // third, empty block.
    EXPECT_EQ(replaceText("Erste.\nZweite.\n", &ipt), 15u);
    EXPECT_EQ(ipt, 15);
    EXPECT_EQ(length(), 15);
    EXPECT_EQ(view->document()->blockCount(), 3);
    EXPECT_EQ(view->toPlainText(), "Erste.\nZweite.\n");
}

TEST_F(MleTest, replacingTheTextLeavesOnlyTheNewOne)
{
    replaceText("lang und lang.\nnoch mehr.\n");
    replaceText("kurz.\n");
    EXPECT_EQ(view->toPlainText(), "kurz.\n");
    replaceText("");
    EXPECT_EQ(length(), 0);
    EXPECT_EQ(view->toPlainText(), "");
}

TEST_F(MleTest, importInsertsAtThePointAndAdvancesIt)
{
    replaceText("ac");
    char piece[] = "b\nb";
    h->send(hwnd, MLM_SETIMPORTEXPORT, MPFROMP(piece), MPFROMLONG(3));
    IPT ipt = 1;
    // At point 1 in "ac", the three bytes "b\nb" go between a and c, and the point moves to 1 + 3
    // = 4.
    EXPECT_EQ(LONGFROMMR(h->send(hwnd, MLM_IMPORT, MPFROMP(&ipt), MPFROMLONG(3))), 3u);
    EXPECT_EQ(ipt, 4);
    EXPECT_EQ(view->toPlainText(), "ab\nbc");
    // A point past the end appends.
    ipt = 99;
    h->send(hwnd, MLM_IMPORT, MPFROMP(&ipt), MPFROMLONG(1));
    EXPECT_EQ(view->toPlainText(), "ab\nbcb");
    // The text "ab\nbc" held 5 characters, so appending one byte leaves the point at 6.
    EXPECT_EQ(ipt, 6);
}

TEST_F(MleTest, importReadsNoFurtherThanTheProgramHandedOver)
{
    char buffer[] = "abc\0def";
    h->send(hwnd, MLM_SETIMPORTEXPORT, MPFROMP(buffer), MPFROMLONG(2));
    IPT ipt = 0;
    // More asked than the transfer buffer holds: cut to the buffer.
    EXPECT_EQ(LONGFROMMR(h->send(hwnd, MLM_IMPORT, MPFROMP(&ipt), MPFROMLONG(50))), 2u);
    EXPECT_EQ(view->toPlainText(), "ab");
    // A NUL ends the text.
    h->send(hwnd, MLM_SETIMPORTEXPORT, MPFROMP(buffer), MPFROMLONG(sizeof buffer));
    ipt = 0;
    // Copying stops at the NUL after "abc", which goes in at point 0 before "ab".
    EXPECT_EQ(LONGFROMMR(h->send(hwnd, MLM_IMPORT, MPFROMP(&ipt), MPFROMLONG(sizeof buffer))), 3u);
    EXPECT_EQ(view->toPlainText(), "abcab");
    // No transfer buffer or no insertion point: nothing.
    EXPECT_EQ(LONGFROMMR(h->send(hwnd, MLM_IMPORT, nullptr, MPFROMLONG(3))), 0u);
    h->send(hwnd, MLM_SETIMPORTEXPORT, nullptr, MPFROMLONG(0));
    EXPECT_EQ(LONGFROMMR(h->send(hwnd, MLM_IMPORT, MPFROMP(&ipt), MPFROMLONG(3))), 0u);
    EXPECT_EQ(view->toPlainText(), "abcab");
}

TEST_F(MleTest, crLfImportsAsOneLineBreak)
{
    IPT ipt = 0;
    // Five bytes are imported, but CR LF becomes one break, giving two blocks. The lone CR at the
    // end shows as its code page 437 glyph ♪.
    EXPECT_EQ(replaceText("a\r\nb\r", &ipt), 5u);
    EXPECT_EQ(view->document()->blockCount(), 2);
    EXPECT_EQ(ipt, length());
    EXPECT_EQ(view->toPlainText(), QStringLiteral(u"a\nb♪"));
}

TEST_F(MleTest, deleteRemovesARangeWithinTheText)
{
    replaceText("abc\ndef");
    struct Case {
        LONG start;
        LONG count;
        ULONG deleted;
        const char* left;
    };
    // The cases run in order on the same text, each starting from what the one before left. For
    // example, start 2 and count 3 on "abc\ndef" removes c, the line feed and d. Start 3 with
    // count 100 on "abef" finds only f.
    const Case cases[] = {
        {2, 3, 3, "abef"},  // across the line break
        {3, 100, 1, "abe"}, // a count past the end is cut
        {50, 2, 0, "abe"},  // a start past the end deletes nothing
        {0, 0, 0, "abe"},   {0, 3, 3, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LONGFROMMR(h->send(hwnd, MLM_DELETE, MPFROMLONG(static_cast<ULONG>(c.start)),
                                     MPFROMLONG(static_cast<ULONG>(c.count)))),
                  c.deleted);
        EXPECT_EQ(view->toPlainText().toStdString(), c.left);
    }
}

TEST_F(MleTest, showsCodePage437AndGivesItBack)
{
    replaceText("Stra\xE1"
                "e \x15"
                " 3 \x84.\n");
    EXPECT_EQ(view->toPlainText(), QStringLiteral(u"Straße § 3 ä.\n"));
    char buffer[64];
    // The 14 bytes are S t r a ß e, space, §, space, 3, space, ä, period and line feed; the line
    // feed comes back as a line feed.
    EXPECT_EQ(
        LONGFROMMR(h->send(hwnd, pm::WM_PM_QUERYWINDOWTEXT, MPFROMLONG(sizeof buffer), MPFROMP(buffer))),
        14u);
    EXPECT_STREQ(buffer, "Stra\xE1"
                         "e \x15"
                         " 3 \x84.\n");
    // 0xFF, the no-break space, keeps its byte.
    h->send(hwnd, pm::WM_PM_SETWINDOWTEXT,
            MPFROMP("a\xFF"
                    "b\nc"));
    h->send(hwnd, pm::WM_PM_QUERYWINDOWTEXT, MPFROMLONG(sizeof buffer), MPFROMP(buffer));
    EXPECT_STREQ(buffer, "a\xFF"
                         "b\nc");
}

TEST_F(MleTest, theUserCanSelectAllAndCopy)
{
    replaceText("Erste.\nZweite.\n");
    // The dialog is shown so that the view can take focus and keys. The clipboard is cleared so
    // that the text found there comes from this copy.
    h->show();
    view->setFocus();
    QApplication::clipboard()->clear();
    QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "Erste.\nZweite.\n");
    // Still read-only.
    QTest::keyClicks(view, "x");
    EXPECT_EQ(view->toPlainText(), "Erste.\nZweite.\n");
}

TEST_F(MleTest, theContextMenuOpensTheFontDialogAndTheViewKeepsTheChoice)
{
    const QStringList families = QFontDatabase::families();
    ASSERT_FALSE(families.isEmpty());
    QFont wanted(families.last());
    wanted.setPixelSize(23);
    wanted.setItalic(true);

    h->show();
    bool sawFontEntry = false;
    bool sawDialog = false;
    // The menu and the dialog each run a nested event loop, so the steps are queued with zero
    // timers that fire inside them. The first finds the popup, queues a second that fills in and
    // accepts the modal font dialog, and then triggers the "Schriftart..." entry with Return. If
    // the entry is missing, the menu is closed so that sendEvent returns.
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        for (QAction* action : menu->actions()) {
            if (action->text() == QStringLiteral("Schriftart...")) {
                sawFontEntry = true;
                QTimer::singleShot(0, [&] {
                    auto* dialog = qobject_cast<QFontDialog*>(QApplication::activeModalWidget());
                    if (!dialog)
                        return;
                    sawDialog = true;
                    dialog->setCurrentFont(wanted);
                    dialog->accept();
                });
                menu->setActiveAction(action);
                QTest::keyClick(menu, Qt::Key_Return);
                return;
            }
        }
        menu->close();
    });
    const QPoint at = view->viewport()->rect().center();
    // A mouse context-menu event at the viewport's centre, carrying its global position, opens the
    // menu synchronously.
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, view->viewport()->mapToGlobal(at));
    QApplication::sendEvent(view->viewport(), &event);

    ASSERT_TRUE(sawFontEntry);
    ASSERT_TRUE(sawDialog);
    FATTRS attrs{};
    h->send(hwnd, MLM_QUERYFONT, MPFROMP(&attrs));
    // The record carries the chosen pixel size of 23 as lMaxBaselineExt.
    EXPECT_EQ(attrs.lMaxBaselineExt, 23);
    EXPECT_TRUE(attrs.fsSelection & FATTR_SEL_ITALIC);
    EXPECT_EQ(QString::fromLatin1(attrs.szFacename), view->font().family());
    EXPECT_EQ(view->font().pixelSize(), 23);
}

TEST_F(MleTest, setFontAndQueryFontGoThroughTheRecord)
{
    FATTRS attrs{};
    EXPECT_EQ(h->send(hwnd, MLM_QUERYFONT, MPFROMP(&attrs)), MRFROMLONG(TRUE));
    EXPECT_EQ(attrs.usRecordLength, 56);
    EXPECT_EQ(attrs.usCodePage, 437);
    EXPECT_GT(attrs.lMaxBaselineExt, 0);
    // Raises the height by 7 and sets bold and underline, then expects both style flags on the
    // view's font.
    attrs.lMaxBaselineExt += 7;
    attrs.fsSelection = FATTR_SEL_BOLD | FATTR_SEL_UNDERSCORE;
    EXPECT_EQ(h->send(hwnd, MLM_SETFONT, MPFROMP(&attrs)), MRFROMLONG(TRUE));
    EXPECT_TRUE(view->font().bold());
    EXPECT_TRUE(view->font().underline());
    FATTRS back{};
    h->send(hwnd, MLM_QUERYFONT, MPFROMP(&back));
    // The average width is the new font's own; the rest comes back as set.
    EXPECT_GT(back.lAveCharWidth, 0);
    // The width is measured from the new font, so it is copied over before the whole record is
    // compared.
    back.lAveCharWidth = attrs.lAveCharWidth;
    EXPECT_EQ(std::memcmp(&back, &attrs, sizeof attrs), 0);
    // Without a record, MLM_SETFONT answers FALSE.
    EXPECT_EQ(h->send(hwnd, MLM_SETFONT, nullptr), MRFROMLONG(FALSE));
}

} // namespace
