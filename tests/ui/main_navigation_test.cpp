// Browsing through the real main window: the letters offered, spinning,
// typing into the entry field and choosing from the list.
#include "window_fixture.h"

#include "ui/ids.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTest>
#include <QWheelEvent>

#include <cstring>

#include <ostream>

namespace {

// Two abbreviations for each of the letters 0, A and Z, out of order on
// purpose: the list shows them in table order.
const Records ZeroAZ = {
    {"Z2", "zwei"}, {"0A", "null a"}, {"AB", "ab"}, {"Z1", "eins"}, {"AA", "aa"}, {"AB", "ab zwei"},
};

QStringList letterList()
{
    QStringList letters;
    for (LONG i = 0; i < AppState.LetterListCount; ++i)
        letters << QString::fromLatin1(AppState.LetterList[i]);
    return letters;
}

struct StartCase {
    const char* name;
    Records records;
    QStringList letters;
    QString startLetter; // shown by the spin button
    const char* current; // CurrentLetter
    QStringList firstList;
};

// Failure messages show the case by its name.
void PrintTo(const StartCase& c, std::ostream* os)
{
    *os << c.name;
}

class StartLetterTest : public MainWindowTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(StartLetterTest, SpinStandsOnTheStartLetterAndTheListShowsIt)
{
    const StartCase& c = GetParam();
    LoadTestDatabase(c.records);
    OpenMainWindow();
    EXPECT_EQ(letterList(), c.letters);
    EXPECT_EQ(SpinText(), c.startLetter);
    EXPECT_STREQ(AppState.CurrentLetter, c.current);
    ExpectListSoon(c.firstList);
}

INSTANTIATE_TEST_SUITE_P(
    Letters, StartLetterTest,
    ::testing::Values(
        StartCase{
            "DigitBeforeA", {{"K1", "k"}, {"3D", "drei"}, {"AB", "ab"}}, {"3", "A", "K"}, "A", "A", {"AB"}},
        StartCase{"AFirst", {{"BC", "bc"}, {"AB", "ab"}, {"AC", "ac"}}, {"A", "B"}, "A", "A", {"AB", "AC"}},
        // No abbreviation begins with A: the first letter there is.
        StartCase{"NoA", {{"KL", "kl"}, {"BC", "bc"}, {"B2", "b"}}, {"B", "K"}, "B", "B", {"B2", "BC"}},
        // Abbreviations that begin with no letter of the alphabet are never
        // offered; the current letter stays A, which lists nothing.
        StartCase{"OnlyLowerCase", {{"abc", "x"}}, {}, "", "A", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MainWindowTest, EmptyDatabaseOffersNothingAndIgnoresSpinAndTyping)
{
    LoadTestDatabase({});
    OpenMainWindow();
    ExpectListSoon({});
    EXPECT_EQ(AppState.LetterListCount, 0);
    ClickSpinArrow(true);
    TypeIntoEntryField("b");
    PumpFor(50);
    EXPECT_STREQ(AppState.CurrentLetter, "A");
    ExpectListSoon({});
}

TEST_F(MainWindowTest, TitleCountsEntriesInThePluralEvenForOne)
{
    LoadTestDatabase({{"AB", "ab"}});
    const HWND hwnd = OpenMainWindow();
    char title[64] = {};
    WinQueryWindowText(hwnd, sizeof title, title);
    EXPECT_STREQ(title, "Tirvosa, 1 Eintr\x84"
                        "ge");
    EXPECT_EQ(Widget(hwnd)->windowTitle(), QString::fromUtf8("Tirvosa, 1 Einträge"));
}

struct TypeCase {
    const char* name;
    const char* startLetter; // reached by typing first, from A
    const char* typed;       // the whole text of the entry field afterwards
    const char* letter;      // the letter shown then
};

// Failure messages show the case by its name.
void PrintTo(const TypeCase& c, std::ostream* os)
{
    *os << c.name;
}

class TypeAheadTest : public MainWindowTest, public ::testing::WithParamInterface<TypeCase> {};

// The spin button must land on the same letter as CurrentLetter: a wrong
// number of steps shows up as a spin button on another letter.
TEST_P(TypeAheadTest, FirstCharacterPicksTheLetter)
{
    const TypeCase& c = GetParam();
    LoadTestDatabase(ZeroAZ);
    OpenMainWindow();
    ExpectListSoon({"AA", "AB"});
    if (std::strcmp(c.startLetter, "A") != 0) {
        TypeIntoEntryField(c.startLetter);
        ASSERT_STREQ(AppState.CurrentLetter, c.startLetter);
        EntryField()->selectAll();
    }
    TypeIntoEntryField(QString::fromLatin1(c.typed));
    EXPECT_STREQ(AppState.CurrentLetter, c.letter);
    EXPECT_EQ(SpinText(), QString::fromLatin1(c.letter));
    // The entry field keeps what was typed.
    EXPECT_EQ(EntryField()->text(), QString::fromLatin1(c.typed));
    const QStringList expected = std::strcmp(c.letter, "0") == 0   ? QStringList{"0A"}
                                 : std::strcmp(c.letter, "A") == 0 ? QStringList{"AA", "AB"}
                                                                   : QStringList{"Z1", "Z2"};
    ExpectListSoon(expected);
}

INSTANTIATE_TEST_SUITE_P(Typing, TypeAheadTest,
                         ::testing::Values(TypeCase{"ZeroFromZWrapsOneStep", "Z", "0", "0"},
                                           TypeCase{"LowerZFromZeroTakesTwoSteps", "0", "z", "Z"},
                                           TypeCase{"OnlyTheFirstCharacterCounts", "A", "z0", "Z"},
                                           TypeCase{"LetterWithoutAbbreviations", "A", "q", "A"},
                                           TypeCase{"OutsideTheAlphabet", "A", "!", "A"},
                                           TypeCase{"SameLetterAgain", "Z", "z", "Z"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MainWindowTest, TypingKThenLMovesOnceAndKeepsTheLowerCaseText)
{
    LoadTestDatabase({{"AB", "ab"}, {"KL", "kl"}, {"LM", "lm"}, {"K2", "k"}});
    OpenMainWindow();
    ExpectListSoon({"AB"});
    TypeIntoEntryField("k");
    EXPECT_STREQ(AppState.CurrentLetter, "K");
    EXPECT_EQ(SpinText(), "K");
    ExpectListSoon({"K2", "KL"});
    TypeIntoEntryField("l");
    EXPECT_EQ(EntryField()->text(), "kl");
    EXPECT_STREQ(AppState.CurrentLetter, "K");
    ExpectListSoon({"K2", "KL"});
}

TEST_F(MainWindowTest, DeletingTheTextChangesNothing)
{
    LoadTestDatabase(ZeroAZ);
    OpenMainWindow();
    TypeIntoEntryField("z");
    ExpectListSoon({"Z1", "Z2"});
    QTest::keyClick(EntryField(), Qt::Key_Backspace);
    EXPECT_EQ(EntryField()->text(), "");
    EXPECT_STREQ(AppState.CurrentLetter, "Z");
    EXPECT_EQ(SpinText(), "Z");
    ExpectListSoon({"Z1", "Z2"});
}

TEST_F(MainWindowTest, SpinEndingOnAnotherLetterRefillsAndEmptiesTheEntryField)
{
    LoadTestDatabase(ZeroAZ);
    OpenMainWindow();
    ExpectListSoon({"AA", "AB"});
    TypeIntoEntryField("q"); // begins nothing: letter stays A
    ASSERT_EQ(EntryField()->text(), "q");
    ClickSpinArrow(true);
    EXPECT_STREQ(AppState.CurrentLetter, "Z");
    EXPECT_EQ(SpinText(), "Z");
    EXPECT_EQ(EntryField()->text(), "");
    ExpectListSoon({"Z1", "Z2"});
    // The last letter wraps to the first.
    ClickSpinArrow(true);
    EXPECT_STREQ(AppState.CurrentLetter, "0");
    ExpectListSoon({"0A"});
    ClickSpinArrow(false);
    EXPECT_STREQ(AppState.CurrentLetter, "Z");
    ExpectListSoon({"Z1", "Z2"});
}

TEST_F(MainWindowTest, SpinningAwayAndBackBeforeLettingGoChangesNothing)
{
    LoadTestDatabase(ZeroAZ);
    OpenMainWindow();
    ExpectListSoon({"AA", "AB"});
    TypeIntoEntryField("q");
    SpinKey(QEvent::KeyPress, Qt::Key_Up);     // A -> Z
    SpinKey(QEvent::KeyPress, Qt::Key_Down);   // Z -> A, the up key still held
    SpinKey(QEvent::KeyRelease, Qt::Key_Down); // the end of the spin, back on A
    SpinKey(QEvent::KeyRelease, Qt::Key_Up);
    EXPECT_EQ(SpinText(), "A");
    EXPECT_STREQ(AppState.CurrentLetter, "A");
    EXPECT_EQ(EntryField()->text(), "q");
    ExpectListSoon({"AA", "AB"});

    // Several steps with keys held over each other: one change, at the end.
    SpinKey(QEvent::KeyPress, Qt::Key_Up);   // A -> Z
    SpinKey(QEvent::KeyPress, Qt::Key_Down); // Z -> A
    SpinKey(QEvent::KeyRelease, Qt::Key_Up); // not the key that spins now
    SpinKey(QEvent::KeyPress, Qt::Key_Up);   // A -> Z
    EXPECT_STREQ(AppState.CurrentLetter, "A");
    SpinKey(QEvent::KeyRelease, Qt::Key_Up); // the end of the spin, on Z
    SpinKey(QEvent::KeyRelease, Qt::Key_Down);
    EXPECT_STREQ(AppState.CurrentLetter, "Z");
    EXPECT_EQ(EntryField()->text(), "");
    ExpectListSoon({"Z1", "Z2"});
}

TEST_F(MainWindowTest, ChoosingAnItemShowsAllItsExpansions)
{
    LoadTestDatabase(ZeroAZ);
    OpenMainWindow();
    ExpectListSoon({"AA", "AB"});
    QListWidget* list = AbbrevList();
    const QRect item = list->visualItemRect(list->item(1));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, item.center());
    EXPECT_STREQ(AppState.SelectedAbbreviation, "AB");
    EXPECT_TRUE(PumpUntil([] { return ExpansionView()->toPlainText() == "ab.\nab zwei.\n"; }))
        << ExpansionView()->toPlainText().toStdString();

    // A change of letter keeps the view as it is.
    ClickSpinArrow(true);
    ExpectListSoon({"Z1", "Z2"});
    EXPECT_EQ(ExpansionView()->toPlainText(), "ab.\nab zwei.\n");
}

TEST_F(MainWindowTest, ALongItemIsHandedOnCutTo79Characters)
{
    const std::string longAbbreviation = "A" + std::string(99, 'x');
    LoadTestDatabase({{longAbbreviation, "lang"}});
    OpenMainWindow();
    ExpectListSoon({QString::fromStdString(longAbbreviation)});
    QListWidget* list = AbbrevList();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                      list->visualItemRect(list->item(0)).center());
    EXPECT_EQ(std::string(AppState.SelectedAbbreviation), longAbbreviation.substr(0, 79));
}

// The letters A, B, K and L, so that counting from a stale letter lands on
// another one that exists.
const Records ABKL = {{"AB", "ab"}, {"BC", "bc"}, {"KL", "kl"}, {"LM", "lm"}};

void WheelNotch(QWidget* widget, int delta)
{
    const QPointF centre = widget->rect().center();
    QWheelEvent wheel(centre, widget->mapToGlobal(centre), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &wheel);
}

// A letter typed while a wheel spin waits for its pause: the wheel's letter
// is taken first and the typed one counted from it, so the late end of the
// wheel spin cannot confirm a third letter afterwards.
TEST_F(MainWindowTest, TypingRightAfterTheWheelShowsTheTypedLetter)
{
    LoadTestDatabase(ABKL);
    OpenMainWindow();
    ExpectListSoon({"AB"});
    WheelNotch(LetterSpin(), 120); // A -> B, the spin not ended yet
    ASSERT_EQ(SpinText(), "B");
    TypeIntoEntryField("k");
    PumpFor(700); // past the wheel's pause
    EXPECT_EQ(SpinText(), "K");
    EXPECT_STREQ(AppState.CurrentLetter, "K");
    ExpectListSoon({"KL"});
}

// Typing into the spin button: a letter or digit that begins abbreviations
// is a spin to it; anything else leaves letter, list and entry field alone.
TEST_F(MainWindowTest, TypingIntoTheSpinButtonMovesToTheLetter)
{
    struct Step {
        const char* typed;
        const char* letter;
        QStringList items;
        QString entry; // the entry field afterwards
    };
    const Step steps[] = {
        {"z", "Z", {"Z1", "Z2"}, ""},  {"q", "Z", {"Z1", "Z2"}, "q"}, // begins nothing
        {"!", "Z", {"Z1", "Z2"}, "q"},                                // not a letter
        {"0", "0", {"0A"}, ""},        {"0", "0", {"0A"}, "q"},       // already there
        {"A", "A", {"AA", "AB"}, ""},
    };
    LoadTestDatabase(ZeroAZ);
    OpenMainWindow();
    ExpectListSoon({"AA", "AB"});
    LetterSpin()->setFocus();
    for (const Step& s : steps) {
        SCOPED_TRACE(s.typed);
        // The end of a spin empties the entry field; text there shows whether
        // one happened.
        EntryField()->setText("q");
        QTest::keyClicks(LetterSpin(), QString::fromLatin1(s.typed));
        EXPECT_EQ(SpinText(), QString::fromLatin1(s.letter));
        EXPECT_STREQ(AppState.CurrentLetter, s.letter);
        EXPECT_EQ(EntryField()->text(), s.entry);
        ExpectListSoon(s.items);
    }
}

// Typing into the list picks the first item that begins with the text typed
// in quick succession, and the choice reaches the view as a click's does.
TEST_F(MainWindowTest, TypingIntoTheListChoosesTheFirstItemThatBeginsWithIt)
{
    struct Step {
        const char* typed; // keys in quick succession, after a pause
        const char* chosen;
        const char* view;
    };
    const Step steps[] = {
        {"ab", "AB", "ab.\nab zwei.\n"},
        {"abc", "ABC", "abc.\n"},
        {"a", "AA", "aa.\n"},
        {"ac", "AC", "ac.\n"},
        {"x", "AC", "ac.\n"},             // begins nothing: the choice stays
        {"abx", "AB", "ab.\nab zwei.\n"}, // the longest prefix found stays chosen
    };
    LoadTestDatabase({{"AC", "ac"}, {"ABC", "abc"}, {"AB", "ab"}, {"AA", "aa"}, {"AB", "ab zwei"}});
    OpenMainWindow();
    ExpectListSoon({"AA", "AB", "ABC", "AC"});
    AbbrevList()->setFocus();
    for (const Step& s : steps) {
        SCOPED_TRACE(s.typed);
        PumpFor(QApplication::keyboardInputInterval() + 100);
        QTest::keyClicks(AbbrevList(), QString::fromLatin1(s.typed));
        const QList<QListWidgetItem*> selected = AbbrevList()->selectedItems();
        ASSERT_EQ(selected.size(), 1);
        EXPECT_EQ(selected.front()->text(), QString::fromLatin1(s.chosen));
        EXPECT_STREQ(AppState.SelectedAbbreviation, s.chosen);
        EXPECT_TRUE(PumpUntil([&] { return ExpansionView()->toPlainText() == QString::fromLatin1(s.view); }))
            << ExpansionView()->toPlainText().toStdString();
    }
}

} // namespace

namespace {

// The entry field's limit counts characters: a paste that reaches it in the
// middle of a character outside the 16-bit range takes the whole character
// or none of it, never half of one.
TEST_F(MainWindowTest, PasteCutAtTheTextLimitKeepsWholeCharacters)
{
    LoadTestDatabase(ZeroAZ);
    OpenMainWindow();
    ExpectListSoon({"AA", "AB"});
    const QString outsideTheBmp = QString::fromUtf8("\xF0\x9F\x98\x80"); // one character, two UTF-16 units
    for (int before : {31, 30}) {
        SCOPED_TRACE(before);
        QGuiApplication::clipboard()->setText(QString(before, QLatin1Char('q')) + outsideTheBmp + "xyz");
        EntryField()->setFocus();
        QTest::keySequence(EntryField(), QKeySequence::Paste);
        const QString text = EntryField()->text();
        ASSERT_FALSE(text.isEmpty());
        EXPECT_FALSE(text.back().isHighSurrogate()) << "half a character left at the end";
        EXPECT_TRUE(text.isValidUtf16());
        ClickSpinArrow(true);
        EXPECT_EQ(EntryField()->text(), "");
    }
}

} // namespace
