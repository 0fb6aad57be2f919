// Static text, the labelling of the control beside it, and the class
// registry with stale handles.
#include "harness.h"

#include "platform/pm/control_combobox.h"
#include "platform/pm/control_static.h"

#include <QAccessible>
#include <QLabel>

namespace {

// Style for the static text: a group start, plain text, aligned left and top.
constexpr ULONG labelStyle = WS_VISIBLE | WS_GROUP | SS_TEXT | DT_LEFT | DT_TOP;

using StaticTest = ControlTest;

TEST_F(StaticTest, showsItsTextAndGivesItBack)
{
    const HWND label = h->add(WC_STATIC, ID_LABEL, labelStyle, "Anfangsbuchstabe", QRect(8, 8, 120, 20));
    auto* widget = h->widget<QLabel>(label);
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->text(), "Anfangsbuchstabe");
    // The literal is split in two because a hex escape takes every hex digit that follows it, and
    // the "e" would otherwise join \xE1.
    h->send(label, pm::WM_PM_SETWINDOWTEXT,
            MPFROMP("<b>Gr\x94\xE1"
                    "e & \x15</b>"));
    // The byte string must appear converted, with the markup shown literally rather than rendered,
    // because the format is plain text.
    EXPECT_EQ(widget->text(), QStringLiteral(u"<b>Größe & §</b>"));
    EXPECT_EQ(widget->textFormat(), Qt::PlainText);
    // A seven-byte buffer receives six bytes plus the NUL. The call returns 6, and the bytes come
    // back in their stored form, not the converted one.
    char buffer[7];
    EXPECT_EQ(
        LONGFROMMR(h->send(label, pm::WM_PM_QUERYWINDOWTEXT, MPFROMLONG(sizeof buffer), MPFROMP(buffer))),
        6u);
    EXPECT_STREQ(buffer, "<b>Gr\x94");
}

// The main window's row: the label comes last in the template, the spin
// button stands to its right, the list below it, the view further right.
TEST_F(StaticTest, aLabelNamesTheNearestFocusableControlToItsRight)
{
    // The label is added last, as in the template, so finding its partner cannot depend on the
    // order in which controls were added.
    h->add(WC_COMBOBOX, ID_LIST, CBS_SIMPLE, "", QRect(9, 40, 190, 300));
    const HWND view = h->add(WC_MLE, ID_VIEW, MLS_READONLY, "", QRect(210, 5, 230, 340));
    const HWND spin = h->add(WC_SPINBUTTON, ID_SPIN, SPBS_READONLY, "", QRect(144, 8, 55, 22));
    const HWND label = h->add(WC_STATIC, ID_LABEL, labelStyle, "Anfangsbuchstabe", QRect(12, 10, 120, 15));
    // Partners are resolved only once every control of the dialog exists.
    pm::resolveLabelBuddies(h->dialog());

    auto* labelWidget = h->widget<QLabel>(label);
    // The spin button starts at x 144, right of the label's end at 132, and overlaps its rows. The
    // view at x 210 lies further off, and the list starts below.
    EXPECT_EQ(labelWidget->buddy(), pm::widgetFromHwnd(spin));
    EXPECT_NE(labelWidget->buddy(), pm::widgetFromHwnd(view));

    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(pm::widgetFromHwnd(spin));
    ASSERT_NE(accessible, nullptr);
    // The spin button must be labelled by exactly one widget, the label, and must take its
    // accessible name from it.
    const auto labelledBy = accessible->relations(QAccessible::Label);
    ASSERT_EQ(labelledBy.size(), 1);
    EXPECT_EQ(labelledBy.first().first->object(), labelWidget);
    EXPECT_EQ(labelledBy.first().first->text(QAccessible::Name), "Anfangsbuchstabe");
}

TEST_F(StaticTest, aLabelWithNothingBesideItNamesNothing)
{
    // This spin button lies far below the label's rows, and the list lies to its left, so neither
    // qualifies.
    h->add(WC_SPINBUTTON, ID_SPIN, SPBS_READONLY, "", QRect(144, 100, 55, 22)); // another row
    h->add(WC_COMBOBOX, ID_LIST, CBS_SIMPLE, "", QRect(0, 0, 5, 300));          // to the left
    const HWND label = h->add(WC_STATIC, ID_LABEL, labelStyle, "A & B", QRect(12, 10, 120, 15));
    pm::resolveLabelBuddies(h->dialog());
    auto* labelWidget = h->widget<QLabel>(label);
    EXPECT_EQ(labelWidget->buddy(), nullptr);
    // With no partner, the ampersand stays in the text as it is.
    EXPECT_EQ(labelWidget->text(), "A & B");
}

TEST_F(StaticTest, anAmpersandStaysVisibleOnALabelThatNamesAControl)
{
    // Here the label is added before its partner, the reverse of the order above.
    const HWND label = h->add(WC_STATIC, ID_LABEL, labelStyle, "A & B", QRect(12, 10, 100, 15));
    const HWND spin = h->add(WC_SPINBUTTON, ID_SPIN, SPBS_READONLY, "", QRect(120, 8, 55, 22));
    pm::resolveLabelBuddies(h->dialog());
    auto* labelWidget = h->widget<QLabel>(label);
    ASSERT_EQ(labelWidget->buddy(), pm::widgetFromHwnd(spin));
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(labelWidget);
    // An ampersand is not taken as a mnemonic marker: the accessible name keeps "A & B" whole.
    EXPECT_EQ(accessible->text(QAccessible::Name), "A & B");
}

TEST_F(StaticTest, everyClassOfTheTemplatesIsKnown)
{
    for (const ULONG windowClass : {WC_COMBOBOX, WC_SPINBUTTON, WC_MLE, WC_STATIC}) {
        const pm::ControlClass* cls = pm::findControlClass(windowClass);
        ASSERT_NE(cls, nullptr);
        EXPECT_EQ(cls->windowClass, windowClass);
    }
    // Classes the templates do not use, and an unknown value, are not found.
    EXPECT_EQ(pm::findControlClass(WC_FRAME), nullptr);
    EXPECT_EQ(pm::findControlClass(0x1234), nullptr);
}

TEST_F(StaticTest, aStaleOrForeignHandleIsHarmless)
{
    const HWND spin = h->add(WC_SPINBUTTON, ID_SPIN, SPBS_READONLY, "", QRect(120, 8, 55, 22));
    const pm::ControlClass* combo = pm::findControlClass(WC_COMBOBOX);
    // The combobox procedure given a spin button's handle.
    char buffer[8] = "x";
    // A procedure given a handle of another class returns null and leaves the buffer as it was.
    EXPECT_EQ(combo->proc(spin, LM_QUERYITEMTEXT, MPFROM2SHORT(0, sizeof buffer), MPFROMP(buffer)), nullptr);
    EXPECT_STREQ(buffer, "x");
    // Deleting the widget leaves its handle stale. Every class's procedure must then return null
    // for it.
    delete pm::widgetFromHwnd(spin);
    for (ULONG windowClass : {WC_COMBOBOX, WC_SPINBUTTON, WC_MLE, WC_STATIC})
        EXPECT_EQ(
            pm::findControlClass(windowClass)->proc(spin, pm::WM_PM_SETWINDOWTEXT, MPFROMP("a"), nullptr),
            nullptr);
    // A handle the test never added is likewise answered with null.
    EXPECT_EQ(combo->proc(0xDEAD, LM_DELETEALL, nullptr, nullptr), nullptr);
}

} // namespace
