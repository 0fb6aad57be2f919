// The read-only spin button: its array, wrapping, the value query, and one
// end-of-spin report per spin of the user's.
#include "harness.h"

#include "platform/pm/control_spinbutton.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStyleOptionSpinBox>
#include <QTest>
#include <QWheelEvent>
#include <QWindow>
#include <QtTest/qtestspontaneevent.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Style for the one spin button SetUp creates for every test. It includes SPBS_READONLY, and the
// tests below expect typed keys never to edit the shown text.
constexpr ULONG spinStyle = WS_VISIBLE | WS_TABSTOP | WS_GROUP | SPBS_MASTER | SPBS_READONLY | SPBS_JUSTRIGHT;

// Each test starts with a fresh control from SetUp. The helpers drive it two ways: through PM
// messages sent by h->send, or through Qt events sent straight to the widget.
class SpinButtonTest : public ControlTest {
protected:
    void SetUp() override
    {
        // The base fixture's setup runs before h is used to add the control.
        ControlTest::SetUp();
        hwnd = h->add(WC_SPINBUTTON, ID_SPIN, spinStyle, "", QRect(200, 10, 70, 28));
        spin = h->widget<pm::SpinButton>(hwnd);
        // ASSERT stops the test here if the handle does not lead to a pm::SpinButton, so later
        // tests never dereference a null spin.
        ASSERT_NE(spin, nullptr);
    }
    // The strings are kept in m_strings, and only a temporary array of pointers into them is
    // handed to SPBM_SETARRAY. The count is cast to USHORT because it travels as a short in mp2.
    void setArray(std::vector<std::string> values)
    {
        m_strings = std::move(values);
        // The pointer array dies when this function returns, so the control must copy whatever it
        // needs while SPBM_SETARRAY is handled.
        std::vector<const char*> array;
        for (const std::string& v : m_strings)
            array.push_back(v.c_str());
        h->send(hwnd, SPBM_SETARRAY, MPFROMP(array.data()), MPFROMSHORT(static_cast<USHORT>(array.size())));
    }
    std::string value()
    {
        // Two bytes hold one character plus its NUL, so a longer value such as "Anfang" comes back
        // as "A". The 'x' fill shows up as "xx" if the control writes nothing.
        char buffer[2] = {'x', 'x'};
        h->send(hwnd, SPBM_QUERYVALUE, MPFROMP(buffer), MPFROM2SHORT(sizeof buffer, SPBQ_ALWAYSUPDATE));
        // strnlen stops at 2, so a buffer left without a terminator is never read past its end.
        return std::string(buffer, strnlen(buffer, sizeof buffer));
    }
    // Asks the widget's own style where an arrow lies, so mouse tests hit the arrow whatever the
    // style's geometry. The option is filled from the widget so it matches how the widget paints.
    QPoint arrow(QStyle::SubControl which)
    {
        QStyleOptionSpinBox option;
        option.initFrom(spin);
        option.subControls = QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown | QStyle::SC_SpinBoxFrame;
        option.stepEnabled = QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
        option.buttonSymbols = spin->buttonSymbols();
        option.frame = spin->hasFrame();
        // The centre is in widget coordinates, as the QTest mouse functions expect.
        return spin->style()->subControlRect(QStyle::CC_SpinBox, &option, which, spin).center();
    }
    // Builds the key event by hand so the autoRepeat flag can be chosen. This imitates the repeats
    // of a held key.
    void key(QEvent::Type type, int key, bool autoRepeat)
    {
        QKeyEvent event(type, key, Qt::NoModifier, QString(), autoRepeat);
        QApplication::sendEvent(spin, &event);
    }

    // One upward notch (angle delta 120 on y) at the target's centre. It is sent straight to the
    // target rather than through its window.
    void wheel(QWidget* target)
    {
        const QPointF centre = target->rect().center();
        QWheelEvent event(centre, target->mapToGlobal(centre), QPoint(), QPoint(0, 120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &event);
    }

    HWND hwnd = NULLHANDLE;
    pm::SpinButton* spin = nullptr;
    // Owns the strings whose pointers setArray passed; a test may change them afterwards.
    std::vector<std::string> m_strings;
};

TEST_F(SpinButtonTest, setArrayStandsOnTheFirstValueAndKeepsItsOwnCopy)
{
    setArray({"3", "A", "K"});
    EXPECT_EQ(value(), "3");
    EXPECT_EQ(spin->text(), "3");
    // The value stays "3" even after the fixture's string changes, which shows the control kept
    // its own copy.
    m_strings[0][0] = 'X'; // the program frees its strings later
    EXPECT_EQ(value(), "3");
    // One step up from index 0 lands on index 1, "A".
    h->send(hwnd, SPBM_SPINUP, MPFROMLONG(1));
    EXPECT_EQ(value(), "A");
    // A new array starts again on its first value.
    setArray({"0", "Z"});
    EXPECT_EQ(value(), "0");
    EXPECT_EQ(spin->text(), "0");
}

TEST_F(SpinButtonTest, spinningWrapsInBothDirections)
{
    setArray({"0", "A", "Z"});
    struct Case {
        ULONG msg;
        ULONG steps;
        const char* expected;
    };
    // The cases run in sequence, each starting where the previous one stopped, with three values.
    // Trace: 0 up 2 gives 2 "Z"; up 1 wraps to 0; down 1 to 2; down 2 to 0; up 7 gives 7 mod 3 = 1
    // "A"; down 5 gives (1-5) mod 3 = 2 "Z"; up 0 stays; 0xFFFF = 3 × 21845 is a whole number of
    // turns, so "Z" again.
    const Case cases[] = {
        {SPBM_SPINUP, 2, "Z"}, {SPBM_SPINUP, 1, "0"},   {SPBM_SPINDOWN, 1, "Z"}, {SPBM_SPINDOWN, 2, "0"},
        {SPBM_SPINUP, 7, "A"}, {SPBM_SPINDOWN, 5, "Z"}, {SPBM_SPINUP, 0, "Z"},   {SPBM_SPINUP, 0xFFFF, "Z"},
    };
    for (const Case& c : cases) {
        h->send(hwnd, c.msg, MPFROMLONG(c.steps));
        EXPECT_EQ(value(), c.expected) << (c.msg == SPBM_SPINUP ? "up " : "down ") << c.steps;
        // The widget's text must follow the same index as the query.
        EXPECT_EQ(spin->text().toStdString(), c.expected);
    }
}

TEST_F(SpinButtonTest, queryValueFitsTheBuffer)
{
    // The second value holds a byte above ASCII. The widget shows it converted to Unicode, while
    // the query hands back the stored byte.
    setArray({"Anfang", "K\x84se"});
    h->send(hwnd, SPBM_SPINUP, MPFROMLONG(1));
    EXPECT_EQ(spin->text(), QStringLiteral(u"Käse"));
    char buffer[8] = {};
    // A size of 3 leaves room for two bytes plus the NUL, so "K\x84se" comes back as "K\x84". The
    // call still returns TRUE when it truncates.
    EXPECT_EQ(h->send(hwnd, SPBM_QUERYVALUE, MPFROMP(buffer), MPFROM2SHORT(3, SPBQ_ALWAYSUPDATE)),
              MRFROMLONG(TRUE));
    EXPECT_STREQ(buffer, "K\x84");
    // With a size of 0, mp1 points to a LONG that receives the index. The -1 fill shows whether
    // anything was written.
    LONG index = -1;
    h->send(hwnd, SPBM_QUERYVALUE, MPFROMP(&index), MPFROM2SHORT(0, SPBQ_ALWAYSUPDATE));
    EXPECT_EQ(index, 1);
    // Index 0 is "Anfang"; the two-byte buffer in value() keeps only its "A".
    EXPECT_EQ(h->send(hwnd, SPBM_SETCURRENTVALUE, MPFROMLONG(0)), MRFROMLONG(TRUE));
    EXPECT_EQ(value(), "A");
    // With two values, index 2 is out of range and the call returns FALSE.
    EXPECT_EQ(h->send(hwnd, SPBM_SETCURRENTVALUE, MPFROMLONG(2)), MRFROMLONG(FALSE));
}

TEST_F(SpinButtonTest, anEmptyArrayHasNothingToShowOrSpin)
{
    setArray({});
    // An empty array writes a NUL into the first byte, so the "xx" fill does not come back.
    EXPECT_EQ(value(), "");
    // SPBM_SPINUP has nothing to step through and returns FALSE.
    EXPECT_EQ(h->send(hwnd, SPBM_SPINUP, MPFROMLONG(1)), MRFROMLONG(FALSE));
    EXPECT_EQ(spin->text(), "");
}

TEST_F(SpinButtonTest, messagesReportNoEndOfSpin)
{
    setArray({"A", "B", "C"});
    h->send(hwnd, SPBM_SPINUP, MPFROMLONG(2));
    h->send(hwnd, SPBM_SPINDOWN, MPFROMLONG(1));
    h->send(hwnd, SPBM_SETCURRENTVALUE, MPFROMLONG(0));
    // Processing pending events first means a report that was only queued would still be caught
    // before the check.
    QApplication::processEvents();
    EXPECT_TRUE(h->notifications.empty());
}

TEST_F(SpinButtonTest, aHeldArrowKeyEndsOneSpinWhenReleased)
{
    setArray({"A", "B", "C", "D", "E", "F"});
    h->show();
    spin->setFocus();
    // The first press steps once straight away, from "A" to "B".
    key(QEvent::KeyPress, Qt::Key_Up, false);
    EXPECT_EQ(value(), "B");
    // Held down: the system repeats the key as release/press pairs (and Qt
    // may step on its own timer besides).
    for (int i = 0; i < 3; ++i) {
        key(QEvent::KeyRelease, Qt::Key_Up, true);
        key(QEvent::KeyPress, Qt::Key_Up, true);
    }
    EXPECT_GE(value(), "E");
    // Auto-repeated releases do not end the spin.
    EXPECT_EQ(h->count(SPBN_ENDSPIN), 0);
    // Only the release without autoRepeat ends it, with exactly one report carrying ID_SPIN.
    key(QEvent::KeyRelease, Qt::Key_Up, false);
    EXPECT_EQ(h->notifications, (std::vector<Notification>{{ID_SPIN, SPBN_ENDSPIN}}));
    const std::string reached = value();
    // The wait shows that nothing keeps stepping or reports again after the release.
    QTest::qWait(700);
    EXPECT_EQ(value(), reached) << "kept spinning after the release";
    EXPECT_EQ(h->count(SPBN_ENDSPIN), 1);

    // Down past the first value wraps to the last.
    h->notifications.clear();
    h->send(hwnd, SPBM_SETCURRENTVALUE, MPFROMLONG(0));
    // From index 0, a single down click wraps to index 5, "F". keyClick is one press and one
    // release, so it makes exactly one report.
    QTest::keyClick(spin, Qt::Key_Down);
    EXPECT_EQ(value(), "F");
    EXPECT_EQ(h->count(SPBN_ENDSPIN), 1);
}

TEST_F(SpinButtonTest, aHeldArrowButtonEndsOneSpinWhenReleased)
{
    setArray({"A", "B", "C", "D", "E", "F", "G", "H"});
    h->show();
    // Pressing on the up arrow steps at once from "A" to "B".
    QTest::mousePress(spin, Qt::LeftButton, {}, arrow(QStyle::SC_SpinBoxUp));
    EXPECT_EQ(value(), "B");
    // The button repeats while it is held.
    QTRY_VERIFY_WITH_TIMEOUT(value() >= "D", 5000);
    EXPECT_EQ(h->count(SPBN_ENDSPIN), 0);
    QTest::mouseRelease(spin, Qt::LeftButton, {}, arrow(QStyle::SC_SpinBoxUp));
    // The value is recorded right after the release, so the wait below can show that no step
    // followed it.
    const std::string reached = value();
    EXPECT_EQ(h->notifications, (std::vector<Notification>{{ID_SPIN, SPBN_ENDSPIN}}));
    QTest::qWait(300);
    EXPECT_EQ(value(), reached) << "kept spinning after the release";

    // Down from the first value wraps to the last.
    h->notifications.clear();
    h->send(hwnd, SPBM_SETCURRENTVALUE, MPFROMLONG(0));
    // From index 0, one click on the down arrow wraps to index 7, "H".
    QTest::mouseClick(spin, Qt::LeftButton, {}, arrow(QStyle::SC_SpinBoxDown));
    EXPECT_EQ(value(), "H");
    EXPECT_EQ(h->count(SPBN_ENDSPIN), 1);
}

TEST_F(SpinButtonTest, aClickOutsideTheArrowsIsNoSpin)
{
    setArray({"A", "B"});
    h->show();
    // A point 5 pixels from the left edge, half way down, is expected to miss both arrows: the
    // value stays "A" and no report is sent.
    QTest::mouseClick(spin, Qt::LeftButton, {}, QPoint(5, spin->height() / 2));
    EXPECT_EQ(value(), "A");
    EXPECT_EQ(h->count(SPBN_ENDSPIN), 0);
}

// Typing never edits the text: a letter or digit that begins a value is a
// spin to that value, ended at once; other keys do nothing.
TEST_F(SpinButtonTest, aTypedCharacterSpinsToTheValueItBegins)
{
    // One keystroke, and what must follow from it: the full value shown and the running count of
    // reports.
    struct Step {
        const char* typed;
        const char* value;
        int ends; // end-of-spin reports so far
    };
    // Start is "3". "k" finds "K" whatever its case and counts as one spin. A second "K" is
    // already there, so nothing is reported. "x" and "-" change nothing. "3" jumps back. Repeated
    // "a" walks "Anfang", "Ast", then wraps to "Anfang".
    const Step steps[] = {
        {"k", "K", 1},      {"K", "K", 1},                       // already there
        {"x", "K", 1},                                           // begins no value
        {"-", "K", 1},                                           // not a letter or digit
        {"3", "3", 2},      {"a", "Anfang", 3}, {"a", "Ast", 4}, // values that begin alike are walked in turn
        {"a", "Anfang", 5},
    };
    setArray({"3", "Anfang", "Ast", "K"});
    h->show();
    spin->setFocus();
    for (const Step& s : steps) {
        SCOPED_TRACE(s.typed);
        QTest::keyClicks(spin, s.typed);
        // value() returns only the first character, so only that is compared; the widget text
        // below checks the whole value.
        EXPECT_EQ(value().substr(0, 1), std::string(s.value, 1));
        EXPECT_EQ(spin->text(), QString::fromLatin1(s.value));
        EXPECT_EQ(h->count(SPBN_ENDSPIN), s.ends);
    }
    // Return neither edits nor changes the shown value.
    QTest::keyClick(spin, Qt::Key_Return);
    EXPECT_EQ(spin->text(), "Anfang");
}

TEST_F(SpinButtonTest, wheelNotchesEndOneSpinAfterAPause)
{
    setArray({"A", "B", "C", "D"});
    h->show();
    // The wheel event is built inline here; its fields match those the wheel helper builds.
    const QPointF centre = spin->rect().center();
    for (int i = 0; i < 2; ++i) {
        QWheelEvent wheel(centre, spin->mapToGlobal(centre), QPoint(), QPoint(0, 120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(spin, &wheel);
    }
    // Two upward notches step "A" to "C" with no report yet.
    EXPECT_EQ(value(), "C");
    EXPECT_EQ(h->count(SPBN_ENDSPIN), 0);
    // QTRY_COMPARE polls until the pause has passed and exactly one report has arrived.
    QTRY_COMPARE(h->count(SPBN_ENDSPIN), 1);
    // A further wait shows the pause timer does not report a second time.
    QTest::qWait(600);
    EXPECT_EQ(h->count(SPBN_ENDSPIN), 1);
}

// Notches as the window system delivers them: to the top-level window
// first, which hands them on to the spin button under the pointer. They
// still make one spin, ended once after the pause.
TEST_F(SpinButtonTest, wheelNotchesThroughTheWindowEndOneSpinAfterAPause)
{
    setArray({"A", "B", "C", "D"});
    h->show();
    QWindow* window = spin->window()->windowHandle();
    ASSERT_NE(window, nullptr);
    // The spin button's centre is mapped into the top-level window's coordinates, because the
    // event is aimed at the window.
    const QPointF local = spin->mapTo(spin->window(), QPointF(spin->rect().center()));
    for (int i = 0; i < 3; ++i) {
        QWheelEvent wheel(local, window->mapToGlobal(local), QPoint(), QPoint(0, 120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QSpontaneKeyEvent::setSpontaneous(&wheel); // as from the window system
        qApp->notify(window, &wheel);              // sendEvent would take the mark away
    }
    // Three notches step "A" to "D".
    EXPECT_EQ(value(), "D");
    EXPECT_EQ(h->count(SPBN_ENDSPIN), 0);
    // This polls with >= so a duplicate report fails the exact check after the wait, not here.
    QTRY_VERIFY(h->count(SPBN_ENDSPIN) >= 1);
    QTest::qWait(600);
    EXPECT_EQ(h->count(SPBN_ENDSPIN), 1);
}

// A wheel spin still waiting for its pause ends, once, before any other
// input is handled; its pause then reports nothing more.
TEST_F(SpinButtonTest, otherInputEndsAWheelSpinFirst)
{
    setArray({"A", "B", "C", "D"});
    h->show();
    // The dialog serves as input aimed anywhere but the spin button.
    QWidget* elsewhere = h->dialog();
    struct Case {
        const char* name;
        std::function<void()> input;
    };
    const Case cases[] = {
        {"a key elsewhere", [&] { QTest::keyClick(elsewhere, Qt::Key_X); }},
        {"a click elsewhere", [&] { QTest::mouseClick(elsewhere, Qt::LeftButton, {}, QPoint(5, 5)); }},
        {"the wheel elsewhere", [&] { wheel(elsewhere); }},
        {"a key on the spin button", [&] { QTest::keyClick(spin, Qt::Key_Shift); }},
    };
    // The value is read after the notches rather than fixed, because each case continues from
    // where the previous case left the control.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        h->notifications.clear();
        wheel(spin);
        wheel(spin);
        const std::string reached = value();
        EXPECT_EQ(h->count(SPBN_ENDSPIN), 0);
        c.input();
        // The report arrives while the other input is being handled, before this check, not after
        // the pause.
        EXPECT_EQ(h->count(SPBN_ENDSPIN), 1);
        // Ending the spin must not move the value.
        EXPECT_EQ(value(), reached);
        QTest::qWait(600);
        // After the wait the count is still one: the pause adds nothing once the spin has ended.
        EXPECT_EQ(h->count(SPBN_ENDSPIN), 1);
    }
}

TEST_F(SpinButtonTest, assistiveTechnologyReadsTheLetter)
{
    setArray({"A", "K"});
    // One step up shows "K", which assistive tools must read as the value of a spin box.
    h->send(hwnd, SPBM_SPINUP, MPFROMLONG(1));
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(spin);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::SpinBox);
    EXPECT_EQ(accessible->text(QAccessible::Value), "K");
}

} // namespace
