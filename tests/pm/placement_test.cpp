// Where a top-level window comes to stand, as a rule of rectangles: screens
// and work areas (the part that panels leave free) of any size, frames with
// and without the window manager's margins, places from a template, from a
// saved record, and from a damaged one.
#include "platform/pm/placement.h"

#include <gtest/gtest.h>

#include <QMargins>
#include <QRect>

#include <climits>
#include <ostream>
#include <vector>

namespace {

using pm::PlaceRule;

const QRect Screen1024(0, 0, 1024, 768);
const QRect BottomPanel(0, 0, 1024, 728); // a 40-pixel panel along the bottom
const QRect TopPanel(0, 28, 1024, 740);   // a 28-pixel panel along the top
const QMargins Decorated(4, 24, 4, 4);    // border 4, title bar 20
const QMargins Unknown;                   // not mapped yet, or no window manager

struct PlaceCase {
    const char* name;
    QRect workArea;
    QMargins frame;
    PlaceRule rule;
    long long x, y; // PM place of the client's lower-left corner
    int cx, cy;
    QPoint expected; // Qt top-left of the client area
};

void PrintTo(const PlaceCase& c, std::ostream* os)
{
    *os << c.name;
}

// Qt's top of a client at PM y on the 768-pixel screen.
constexpr int topOf(long long y, int cy)
{
    return static_cast<int>(768 - (y + cy));
}

class PlaceTest : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(PlaceTest, FrameLandsWhereTheRuleSays)
{
    const PlaceCase& c = GetParam();
    const std::vector<QRect> screens{Screen1024};
    const std::vector<QRect> areas{c.workArea};
    const QRect placed =
        pm::placeTopLevel(c.x, c.y, QSize(c.cx, c.cy), Screen1024, screens, areas, c.frame, c.rule);
    EXPECT_EQ(placed.topLeft(), c.expected);
    EXPECT_EQ(placed.size(), QSize(c.cx, c.cy)) << "the place rule never changes the size";
}

// clang-format off
const PlaceCase PlaceCases[] = {
    // First start: the template's place lies partly below the screen.
    {"TemplateBelowTheBottomPanel", BottomPanel, Decorated, PlaceRule::WholeFrame, -4, -22, 600, 300, {4, 728 - 4 - 300}},
    {"TemplateWithoutKnownFrame", Screen1024, Unknown, PlaceRule::WholeFrame, -4, -22, 600, 300, {0, 768 - 300}},
    {"TemplateUnderATopPanel", TopPanel, Decorated, PlaceRule::WholeFrame, 50, 500, 600, 260, {50, 28 + 24}},
    {"TemplateAlreadyInside", BottomPanel, Decorated, PlaceRule::WholeFrame, 100, 200, 600, 300, {100, topOf(200, 300)}},
    {"TemplateLargerThanTheWorkArea", BottomPanel, Decorated, PlaceRule::WholeFrame, -30, -30, 1100, 800, {4, 24}},
    // A saved place whose title bar can be grabbed is kept exactly,
    // however much of the rest is off the screen or under a panel.
    {"SavedInside", BottomPanel, Decorated, PlaceRule::KeepReachable, 100, 200, 600, 300, {100, topOf(200, 300)}},
    {"SavedPartlyBelowTheBottom", BottomPanel, Decorated, PlaceRule::KeepReachable, -4, -22, 200, 120, {-4, topOf(-22, 120)}},
    {"SavedTitleJustAboveThePanel", BottomPanel, Decorated, PlaceRule::KeepReachable, 300, -24, 300, 64, {300, 728}},
    {"SavedExactly100AcrossOnTheRight", BottomPanel, Decorated, PlaceRule::KeepReachable, 928, 300, 600, 300, {928, topOf(300, 300)}},
    {"SavedMostlyLeftOfTheScreen", BottomPanel, Decorated, PlaceRule::KeepReachable, -496, 300, 600, 300, {-496, topOf(300, 300)}},
    // Saved on a larger screen: the title bar above the top edge.
    {"SavedTitleAboveTheTop", BottomPanel, Decorated, PlaceRule::KeepReachable, 40, 720, 600, 300, {40, 24}},
    {"SavedTitleUnderATopPanel", TopPanel, Decorated, PlaceRule::KeepReachable, 40, 470, 600, 300, {40, 28 + 24}},
    {"SavedTitleAboveTheTopNoFrameKnown", Screen1024, Unknown, PlaceRule::KeepReachable, 40, 478, 600, 300, {40, 0}},
    // The title bar inside the screen but under the bottom panel.
    {"SavedTitleUnderTheBottomPanel", BottomPanel, Decorated, PlaceRule::KeepReachable, 300, -292, 300, 300, {300, 728}},
    // Less than 100 pixels of the title bar across inside.
    {"SavedOnly50AcrossOnTheRight", BottomPanel, Decorated, PlaceRule::KeepReachable, 978, 300, 600, 300, {928, topOf(300, 300)}},
    {"SavedOnly54AcrossOnTheLeft", BottomPanel, Decorated, PlaceRule::KeepReachable, -550, 300, 600, 300, {-504, topOf(300, 300)}},
    {"SavedNarrowWindowHalfOff", BottomPanel, Unknown, PlaceRule::KeepReachable, 1000, 300, 60, 200, {964, topOf(300, 200)}},
    // Nothing of it on any screen: brought wholly onto the work area.
    {"SavedFarLeft", BottomPanel, Decorated, PlaceRule::KeepReachable, -5000, 300, 600, 300, {4, topOf(300, 300)}},
    {"SavedFarBelow", BottomPanel, Decorated, PlaceRule::KeepReachable, 100, -3000, 600, 300, {100, 728 - 4 - 300}},
    // Damaged records: any 32-bit place, no overflow on the way.
    {"PlaceAtTheUpperLimits", BottomPanel, Decorated, PlaceRule::KeepReachable, INT_MAX, INT_MAX, 200, 120, {1024 - 4 - 200, 24}},
    {"PlaceAtTheLowerLimits", BottomPanel, Decorated, PlaceRule::KeepReachable, INT_MIN, INT_MIN, 200, 120, {4, 728 - 4 - 120}},
    {"PlaceMixedLimits", Screen1024, Unknown, PlaceRule::KeepReachable, INT_MIN, INT_MAX, 200, 120, {0, 0}},
    {"TemplatePlaceAtTheLimits", Screen1024, Unknown, PlaceRule::WholeFrame, INT_MAX, INT_MIN, 200, 120, {1024 - 200, 768 - 120}},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Rules, PlaceTest, ::testing::ValuesIn(PlaceCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PlaceOnSecondScreen, ReachableThereIsKeptAndLostIsBroughtToThePrimary)
{
    // The second screen stands right of the first, taller, with no panel.
    const std::vector<QRect> screens{Screen1024, QRect(1024, 0, 1280, 1024)};
    const std::vector<QRect> areas{BottomPanel, QRect(1024, 0, 1280, 1024)};
    const QRect kept = pm::placeTopLevel(1500, 0, QSize(400, 300), Screen1024, screens, areas, Decorated,
                                         PlaceRule::KeepReachable);
    EXPECT_EQ(kept.topLeft(), QPoint(1500, 768 - 300));
    const QRect lost = pm::placeTopLevel(5000, 300, QSize(400, 300), Screen1024, screens, areas, Decorated,
                                         PlaceRule::KeepReachable);
    EXPECT_EQ(lost.topLeft(), QPoint(1024 - 4 - 400, 768 - 600));
}

// Before the window manager tells the frame, a place asked for is judged by
// the client alone: kept while its top row lies inside the work area with
// enough of it across (a title bar, if the window manager draws one, may be
// small), moved by the assumed frame when not.
TEST(PlaceBeforeTheFrameIsTold, KeptWhileATitleBarCouldBeGrabbed)
{
    struct Case {
        const char* name;
        long long x, y; // PM place of the client's lower-left corner
        QPoint expected;
    };
    const QMargins assumed = pm::knownOrAssumedFrame(Unknown);
    const QSize client(600, 300);
    const Case cases[] = {
        {"ClientTopTwoBelowTheEdge", 40, 768 - 300 - 2, {40, 2}},
        {"ClientTopOneBelowTheEdge", 40, 768 - 300 - 1, {40, 1}},
        {"ClientTopOnTheEdge", 40, 768 - 300, {40, 0}},
        {"ClientTopAboveTheEdge", 40, 768 - 300 + 50, {40, pm::AssumedTitleHeight}},
        {"ClientTopOnTheLastRow", 40, -299, {40, 767}},
        {"Only50AcrossOnTheRight", 974, 200, {924, topOf(200, 300)}},
        {"FarLeft", -5000, 200, {0, topOf(200, 300)}},
    };
    const std::vector<QRect> screens{Screen1024};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QRect placed = pm::placeTopLevel(c.x, c.y, client, Screen1024, screens, screens, assumed,
                                               PlaceRule::KeepReachable, pm::FrameSource::Assumed);
        EXPECT_EQ(placed.topLeft(), c.expected);
        // Told the same frame, the layer judges the title bar by it.
        const QRect told = pm::placeTopLevel(c.x, c.y, client, Screen1024, screens, screens, assumed,
                                             PlaceRule::KeepReachable, pm::FrameSource::Told);
        EXPECT_GE(told.top() - pm::AssumedTitleHeight, 0);
    }
}

TEST(PlaceFrame, UnknownMarginsAssumeATitleBarAboveTheClient)
{
    EXPECT_EQ(pm::knownOrAssumedFrame(Unknown), QMargins(0, pm::AssumedTitleHeight, 0, 0));
    EXPECT_EQ(pm::knownOrAssumedFrame(Decorated), Decorated);
}

TEST(PlaceFrame, SizesAreBoundWithBordersAssumedOnEverySide)
{
    const QMargins assumed = pm::knownOrAssumedBorders(Unknown);
    EXPECT_EQ(assumed,
              QMargins(pm::AssumedBorder, pm::AssumedTitleHeight, pm::AssumedBorder, pm::AssumedBorder));
    EXPECT_EQ(pm::knownOrAssumedBorders(Decorated), Decorated);
}

TEST(PlaceSize, LargestClientFitsTheWorkAreaWithItsFrame)
{
    EXPECT_EQ(pm::largestClientSize(BottomPanel, Decorated), QSize(1024 - 8, 728 - 28));
    EXPECT_EQ(pm::largestClientSize(QRect(0, 0, 1280, 800), Unknown), QSize(1280, 800));
    EXPECT_EQ(pm::largestClientSize(QRect(0, 0, 6, 20), Decorated), QSize(1, 1));
}

TEST(PlaceSize, AskedSizesAreBoundedAboveOnly)
{
    struct Case {
        LONG asked;
        LONG expected;
    };
    const Case cases[] = {
        {400, 400},      {1016, 1016}, {1017, 1016},     {65536, 1016},      {131072, 1016},
        {INT_MAX, 1016}, {0, 0},       {-65536, -65536}, {INT_MIN, INT_MIN},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pm::boundedExtent(c.asked, 1016), c.expected) << c.asked;
}

} // namespace
