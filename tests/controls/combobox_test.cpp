// The simple combobox: list messages, the entry field, and what the user's
// typing and choosing reports to the owner.
#include "harness.h"

#include "platform/pm/control_combobox.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>

#include <string>
#include <utility>
#include <vector>

namespace {

// The same style as the abbreviation list in the main dialog template.
constexpr ULONG comboStyle = WS_VISIBLE | WS_TABSTOP | WS_GROUP | CBS_SIMPLE;

// Results such as LIT_NONE and LIT_ERROR are negative. Reading the low word as a signed SHORT lets
// them compare with those constants.
SHORT shortResult(MRESULT mr)
{
    return static_cast<SHORT>(SHORT1FROMMR(mr));
}

// Each test gets a fresh combobox created through the harness under ID_LIST. box is the widget
// behind that handle, so a test can reach the entry field and list directly, or drive them with
// simulated input.
class ComboBoxTest : public ControlTest {
protected:
    void SetUp() override
    {
        ControlTest::SetUp();
        list = h->add(WC_COMBOBOX, ID_LIST, comboStyle, "", QRect(10, 10, 200, 300));
        box = h->widget<pm::ComboBox>(list);
        // ASSERT in SetUp ends the test early when the handle does not lead to a pm::ComboBox,
        // since every test dereferences box.
        ASSERT_NE(box, nullptr);
    }
    // The position travels as USHORT bits, so negative special values such as LIT_END or
    // LIT_SORTASCENDING reach the control intact.
    SHORT insert(const char* text, SHORT where = LIT_END)
    {
        return shortResult(
            h->send(list, LM_INSERTITEM, MPFROMSHORT(static_cast<USHORT>(where)), MPFROMP(text)));
    }
    SHORT search(USHORT flags, SHORT start, const char* text)
    {
        return shortResult(
            h->send(list, LM_SEARCHSTRING, MPFROM2SHORT(flags, static_cast<USHORT>(start)), MPFROMP(text)));
    }
    std::string itemText(SHORT index)
    {
        // 100 bytes is more than any item these tests insert, so the text comes back whole.
        char buffer[100];
        h->send(list, LM_QUERYITEMTEXT, MPFROM2SHORT(static_cast<USHORT>(index), sizeof buffer),
                MPFROMP(buffer));
        return buffer;
    }
    std::vector<std::string> items()
    {
        std::vector<std::string> all;
        // The count arrives as a LONG. It is narrowed to SHORT to match the item index type used
        // in the loop.
        const auto n = static_cast<SHORT>(LONGFROMMR(h->send(list, LM_QUERYITEMCOUNT)));
        for (SHORT i = 0; i < n; ++i)
            all.push_back(itemText(i));
        return all;
    }
    std::string entryText()
    {
        char buffer[80];
        // Reads the entry field, not a list item, through the window-text query.
        h->send(list, pm::WM_PM_QUERYWINDOWTEXT, MPFROMLONG(sizeof buffer), MPFROMP(buffer));
        return buffer;
    }
    // A viewport point for mouse clicks. It is meaningful only after h->show() has laid the list
    // out.
    QPoint itemCentre(int row) { return box->list()->visualItemRect(box->list()->item(row)).center(); }

    HWND list = NULLHANDLE;
    pm::ComboBox* box = nullptr;
};

TEST_F(ComboBoxTest, searchStringFindsByWholeTextPrefixOrSubstring)
{
    // ä = 0x84, Ä = 0x8E, ö = 0x94, Ö = 0x99
    for (const char* text : {"ABC", "abd", "\x8Epfel", "Abc", "XYZ", "k\x94ln", "ab"})
        insert(text);

    struct Case {
        const char* what;
        USHORT flags;
        SHORT start;
        const char* text;
        SHORT expected;
    };
    // Searching begins after the start index, wraps round, and examines the start index last. With
    // start 0, "abc" finds "Abc" at 3 before "ABC" at 0. A whole-text search for "AB" skips "ABC"
    // and "abd" and finds "ab" at 6.
    const Case cases[] = {
        {"whole text, exact case", 0, LIT_FIRST, "ABC", 0},
        {"whole text ignores ASCII case", 0, LIT_FIRST, "abc", 0},
        {"whole text ignores the case of umlauts", 0, LIT_FIRST, "\x84PFEL", 2},
        {"lower-case umlaut in the item", 0, LIT_FIRST, "K\x99LN", 5},
        {"a prefix is no whole-text match", 0, LIT_FIRST, "AB", 6},
        {"nothing equal", 0, LIT_FIRST, "ABCD", LIT_NONE},
        {"case-sensitive skips other cases", LSS_CASESENSITIVE, LIT_FIRST, "Abc", 3},
        {"case-sensitive umlaut", LSS_CASESENSITIVE, LIT_FIRST, "\x84pfel", LIT_NONE},
        {"prefix", LSS_PREFIX, LIT_FIRST, "x", 4},
        {"prefix, case-sensitive", LSS_PREFIX | LSS_CASESENSITIVE, LIT_FIRST, "ab", 1},
        {"substring", LSS_SUBSTRING, LIT_FIRST, "\x94L", 5},
        {"substring, nothing", LSS_SUBSTRING, LIT_FIRST, "q", LIT_NONE},
        {"starts after the given index", 0, 0, "abc", 3},
        {"wraps round to the given index", 0, 3, "abc", 0},
        {"the given index itself is searched last", 0, 1, "ABD", 1},
        {"an index past the end is an error", 0, 7, "abc", LIT_ERROR},
        {"a negative index other than LIT_FIRST is an error", 0, -2, "abc", LIT_ERROR},
    };
    for (const Case& c : cases)
        EXPECT_EQ(search(c.flags, c.start, c.text), c.expected) << c.what;
}

TEST_F(ComboBoxTest, searchInAnEmptyListFindsNothing)
{
    EXPECT_EQ(search(0, LIT_FIRST, "A"), LIT_NONE);
    // A null search text is an error, reported differently from a search that finds nothing.
    EXPECT_EQ(
        shortResult(h->send(list, LM_SEARCHSTRING, MPFROM2SHORT(0, static_cast<USHORT>(LIT_FIRST)), nullptr)),
        LIT_ERROR);
}

TEST_F(ComboBoxTest, insertItemPlacesTextsAndReturnsTheirIndex)
{
    EXPECT_EQ(insert("m"), 0);
    EXPECT_EQ(insert("z"), 1);
    // Inserting at an index shifts later items down. "q" at 2 lands between "m" and "z".
    EXPECT_EQ(insert("a", 0), 0);
    EXPECT_EQ(insert("q", 2), 2);
    EXPECT_EQ(insert("end", 99), 4); // an index past the end appends
    EXPECT_EQ(items(), (std::vector<std::string>{"a", "m", "q", "z", "end"}));
    // Neither a null text nor a negative index that is not a special value adds an item; the count
    // stays 5.
    EXPECT_EQ(insert(nullptr), LIT_ERROR);
    EXPECT_EQ(insert("x", -4), LIT_ERROR);
    EXPECT_EQ(LONGFROMMR(h->send(list, LM_QUERYITEMCOUNT)), 5u);
    EXPECT_EQ(box->list()->count(), 5);
}

TEST_F(ComboBoxTest, sortedInsertsIgnoreCaseAndKeepEqualsInArrivalOrder)
{
    for (const char* text : {"b", "D", "a", "C", "B"})
        insert(text, LIT_SORTASCENDING);
    // The comparison ignores case, and a new item goes after existing equals: "B" follows the
    // earlier "b".
    EXPECT_EQ(items(), (std::vector<std::string>{"a", "b", "B", "C", "D"}));

    h->send(list, LM_DELETEALL);
    for (const char* text : {"b", "D", "a", "C"})
        insert(text, LIT_SORTDESCENDING);
    EXPECT_EQ(items(), (std::vector<std::string>{"D", "C", "b", "a"}));
}

TEST_F(ComboBoxTest, deleteAllEmptiesTheList)
{
    insert("one");
    insert("two");
    h->send(list, LM_DELETEALL);
    EXPECT_EQ(LONGFROMMR(h->send(list, LM_QUERYITEMCOUNT)), 0u);
    EXPECT_EQ(box->list()->count(), 0);
    EXPECT_EQ(search(0, LIT_FIRST, "one"), LIT_NONE);
}

TEST_F(ComboBoxTest, queryItemTextIsCutToTheBuffer)
{
    insert("abcdefgh");
    struct Case {
        USHORT size;
        LONG copied;
        const char* text;
    };
    // The size includes the terminator and the returned count excludes it. Size 9 is just enough
    // for all 8 letters; size 1 copies nothing but still terminates.
    const Case cases[] = {
        {100, 8, "abcdefgh"}, {9, 8, "abcdefgh"}, {8, 7, "abcdefg"}, {2, 1, "a"}, {1, 0, ""}};
    for (const Case& c : cases) {
        char buffer[128];
        std::fill(std::begin(buffer), std::end(buffer), 'x');
        EXPECT_EQ(LONGFROMMR(h->send(list, LM_QUERYITEMTEXT, MPFROM2SHORT(0, c.size), MPFROMP(buffer))),
                  static_cast<ULONG>(c.copied));
        EXPECT_STREQ(buffer, c.text) << "size " << c.size;
        // Checks the byte just past the stated size, so an off-by-one write would show here.
        EXPECT_EQ(buffer[c.size], 'x') << "wrote past the buffer of size " << c.size;
    }
    char buffer[10] = "old";
    // An index past the end copies nothing and returns 0, but still empties the buffer.
    EXPECT_EQ(LONGFROMMR(h->send(list, LM_QUERYITEMTEXT, MPFROM2SHORT(5, sizeof buffer), MPFROMP(buffer))),
              0u);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(LONGFROMMR(h->send(list, LM_QUERYITEMTEXTLENGTH, MPFROMSHORT(0))), 8u);
    EXPECT_EQ(shortResult(h->send(list, LM_QUERYITEMTEXTLENGTH, MPFROMSHORT(1))), LIT_ERROR);
}

TEST_F(ComboBoxTest, itemsShowTheirCodePage437Letters)
{
    insert("Stra\xE1"
           "e \x15"
           " \x84\x94\x81");
    // The bytes appear in the list as Unicode letters and come back from the query unchanged, so
    // the conversion goes both ways.
    EXPECT_EQ(box->list()->item(0)->text(), QStringLiteral(u"Straße § äöü"));
    EXPECT_EQ(itemText(0), "Stra\xE1"
                           "e \x15"
                           " \x84\x94\x81");
}

TEST_F(ComboBoxTest, typingReportsEveryChangeOfTheEntryField)
{
    h->show();
    box->entryField()->setFocus();
    QTest::keyClicks(box->entryField(), "ab");
    // One CBN_EFCHANGE per typed character, carrying the control's ID.
    EXPECT_EQ(h->notifications,
              (std::vector<Notification>{{ID_LIST, CBN_EFCHANGE}, {ID_LIST, CBN_EFCHANGE}}));
    EXPECT_EQ(entryText(), "ab");
}

TEST_F(ComboBoxTest, typedTextComesBackAsCodePage437)
{
    h->show();
    box->entryField()->setFocus();
    // As a keyboard layout delivers them: the text with the key press.
    for (const QChar c : QStringLiteral(u"ä€ß")) {
        QTest::sendKeyEvent(QTest::Click, box->entryField(), Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
    EXPECT_EQ(box->entryField()->text(), QStringLiteral(u"ä€ß"));
    // The euro sign has no code page 437 byte and comes back as '?'.
    EXPECT_EQ(entryText(), "\x84?\xE1");
}

TEST_F(ComboBoxTest, setSelAndClearEmptyTheEntryFieldAndReportIt)
{
    h->send(list, pm::WM_PM_SETWINDOWTEXT, MPFROMP("kl"));
    // Cleared so that only the messages below count.
    h->notifications.clear();
    h->send(list, EM_SETSEL, MPFROM2SHORT(0, 255));
    // Selecting alone changes no text and so reports nothing; EM_CLEAR then deletes the selection
    // and reports it once.
    EXPECT_TRUE(h->notifications.empty());
    h->send(list, EM_CLEAR);
    EXPECT_EQ(entryText(), "");
    EXPECT_EQ(h->notifications, (std::vector<Notification>{{ID_LIST, CBN_EFCHANGE}}));
}

// The program empties the field with EM_SETSEL(0, 255) + EM_CLEAR: whatever
// way text comes in, the field never holds more than that clears.
TEST_F(ComboBoxTest, entryFieldStopsAtItsTextLimitAndClearsWhole)
{
    const std::string longText(300, 'K');
    const std::string limited(pm::EntryFieldTextLimit, 'K');
    enum class Way { Typing, Pasting, WindowText };
    const std::pair<const char*, Way> ways[] = {
        {"typing", Way::Typing}, {"pasting", Way::Pasting}, {"window text", Way::WindowText}};
    h->show();
    for (const auto& [name, way] : ways) {
        SCOPED_TRACE(name);
        // The field is reused across the three ways, so it is emptied first.
        h->send(list, pm::WM_PM_SETWINDOWTEXT, MPFROMP(""));
        box->entryField()->setFocus();
        switch (way) {
        case Way::Typing:
            QTest::keyClicks(box->entryField(), QString::fromStdString(longText));
            break;
        case Way::Pasting:
            QGuiApplication::clipboard()->setText(QString::fromStdString(longText));
            QTest::keySequence(box->entryField(), QKeySequence::Paste);
            break;
        case Way::WindowText:
            h->send(list, pm::WM_PM_SETWINDOWTEXT, MPFROMP(longText.c_str()));
            break;
        }
        EXPECT_EQ(box->entryField()->text().toStdString(), limited);
        h->send(list, EM_SETSEL, MPFROM2SHORT(0, 255));
        h->send(list, EM_CLEAR);
        EXPECT_EQ(box->entryField()->text().toStdString(), "");
    }
}

// The limit counts whole characters, those outside the 16-bit range too,
// and what does not fit is dropped from what was inserted, never from the
// text already there.
TEST_F(ComboBoxTest, entryFieldLimitCountsWholeCharacters)
{
    const QString wide = QString::fromUtf8("\xF0\x9F\x98\x80"); // one character, two UTF-16 units
    struct Case {
        const char* name;
        QString before;
        int cursor;
        QString pasted;
        QString expected;
    };
    const QString full(pm::EntryFieldTextLimit, QLatin1Char('k'));
    // In the last case the field holds 30 characters with two places left. The wide character and
    // "a" fit at cursor 5, and "b" is dropped.
    const Case cases[] = {
        {"wide characters only", "", 0, wide.repeated(40), wide.repeated(pm::EntryFieldTextLimit)},
        {"one place left, a wide character", full.left(31), 31, wide + "x", full.left(31) + wide},
        {"into the middle of a full field", full, 5, "ab", full},
        {"into the middle, two places left", full.left(30), 5, wide + "ab",
         full.left(5) + wide + "a" + full.left(25)},
    };
    h->show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        box->entryField()->setText(c.before);
        box->entryField()->setFocus();
        box->entryField()->setCursorPosition(c.cursor);
        QGuiApplication::clipboard()->setText(c.pasted);
        QTest::keySequence(box->entryField(), QKeySequence::Paste);
        EXPECT_EQ(box->entryField()->text(), c.expected);
    }
}

TEST_F(ComboBoxTest, clearWithoutSelectionDeletesNothing)
{
    h->send(list, pm::WM_PM_SETWINDOWTEXT, MPFROMP("abc"));
    // An empty selection (1, 1) deletes nothing and sends no notification. (1, 2) then removes
    // just "b".
    h->send(list, EM_SETSEL, MPFROM2SHORT(1, 1));
    h->notifications.clear();
    h->send(list, EM_CLEAR);
    EXPECT_EQ(entryText(), "abc");
    EXPECT_TRUE(h->notifications.empty());

    h->send(list, EM_SETSEL, MPFROM2SHORT(1, 2));
    h->send(list, EM_CLEAR);
    EXPECT_EQ(entryText(), "ac");
}

TEST_F(ComboBoxTest, windowTextIsTheEntryFieldCutToTheBuffer)
{
    h->send(list, pm::WM_PM_SETWINDOWTEXT, MPFROMP("K\x84se"));
    EXPECT_EQ(box->entryField()->text(), QStringLiteral(u"Käse"));
    char buffer[3];
    // A 3-byte buffer holds two bytes plus the terminator, and the return is 2.
    EXPECT_EQ(
        LONGFROMMR(h->send(list, pm::WM_PM_QUERYWINDOWTEXT, MPFROMLONG(sizeof buffer), MPFROMP(buffer))), 2u);
    EXPECT_STREQ(buffer, "K\x84");
}

TEST_F(ComboBoxTest, clickingAnItemReportsTheChoiceOnce)
{
    for (const char* text : {"AB", "ABC", "ADAC"})
        insert(text);
    h->show();
    QTest::mouseClick(box->list()->viewport(), Qt::LeftButton, {}, itemCentre(1));
    EXPECT_EQ(h->notifications, (std::vector<Notification>{{ID_LIST, CBN_LBSELECT}}));
    // With LIT_FIRST, LM_QUERYSELECTION returns the first selected index.
    EXPECT_EQ(shortResult(h->send(list, LM_QUERYSELECTION, MPFROMSHORT(static_cast<USHORT>(LIT_FIRST)))), 1);
    EXPECT_EQ(itemText(1), "ABC");
}

TEST_F(ComboBoxTest, keyboardChoiceReportsEachNewSelection)
{
    for (const char* text : {"AB", "ABC", "ADAC"})
        insert(text);
    h->show();
    box->list()->setFocus();
    // The click selects row 0 so that each Down moves the selection on by one. The notifications
    // are then cleared to count only the keys.
    QTest::mouseClick(box->list()->viewport(), Qt::LeftButton, {}, itemCentre(0));
    h->notifications.clear();
    QTest::keyClick(box->list(), Qt::Key_Down);
    QTest::keyClick(box->list(), Qt::Key_Down);
    EXPECT_EQ(h->count(CBN_LBSELECT), 2);
    EXPECT_EQ(shortResult(h->send(list, LM_QUERYSELECTION)), 2);
}

TEST_F(ComboBoxTest, theArrowKeysLeadFromTheEntryFieldIntoTheList)
{
    h->show();
    box->entryField()->setFocus();
    QTest::keyClick(box->entryField(), Qt::Key_Down); // an empty list: nothing to go to
    EXPECT_TRUE(box->entryField()->hasFocus());
    for (const char* text : {"AB", "ABC", "ADAC"})
        insert(text);
    // With items present, Down moves focus into the list and selects item 0. That selection counts
    // as one of the two CBN_LBSELECT reports, and the entry field reports no change.
    QTest::keyClick(box->entryField(), Qt::Key_Down);
    EXPECT_TRUE(box->list()->hasFocus());
    EXPECT_EQ(shortResult(h->send(list, LM_QUERYSELECTION)), 0);
    QTest::keyClick(box->list(), Qt::Key_Down);
    EXPECT_EQ(shortResult(h->send(list, LM_QUERYSELECTION)), 1);
    EXPECT_EQ(h->count(CBN_LBSELECT), 2);
    EXPECT_EQ(h->count(CBN_EFCHANGE), 0);
}

TEST_F(ComboBoxTest, messagesThatChangeTheListReportNoChoice)
{
    for (const char* text : {"AB", "ABC"})
        insert(text);
    h->show();
    QTest::mouseClick(box->list()->viewport(), Qt::LeftButton, {}, itemCentre(0));
    h->notifications.clear();

    // Inserting at 0 moves the selected "AB" to index 1. Selecting by message and LM_DELETEALL
    // report nothing, and afterwards no item is selected.
    insert("AAA", 0); // moves the selected item
    EXPECT_EQ(h->send(list, LM_SELECTITEM, MPFROMSHORT(2), MPFROMLONG(TRUE)), MRFROMLONG(TRUE));
    EXPECT_EQ(shortResult(h->send(list, LM_QUERYSELECTION)), 2);
    h->send(list, LM_DELETEALL);
    EXPECT_TRUE(h->notifications.empty());
    EXPECT_EQ(shortResult(h->send(list, LM_QUERYSELECTION)), LIT_NONE);
}

TEST_F(ComboBoxTest, selectItemChecksItsIndex)
{
    insert("AB");
    // Index 3 is past the single item, so the call returns FALSE. Deselecting with FALSE still
    // returns TRUE and leaves no selection.
    EXPECT_EQ(h->send(list, LM_SELECTITEM, MPFROMSHORT(3), MPFROMLONG(TRUE)), MRFROMLONG(FALSE));
    EXPECT_EQ(h->send(list, LM_SELECTITEM, MPFROMSHORT(0), MPFROMLONG(TRUE)), MRFROMLONG(TRUE));
    EXPECT_EQ(h->send(list, LM_SELECTITEM, MPFROMSHORT(0), MPFROMLONG(FALSE)), MRFROMLONG(TRUE));
    EXPECT_EQ(shortResult(h->send(list, LM_QUERYSELECTION)), LIT_NONE);
}

} // namespace
