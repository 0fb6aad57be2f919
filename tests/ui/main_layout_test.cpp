// The main window's size rules, seen on the real controls in pixels: the
// minimum is the template's size, and the controls follow every change of
// size by adding up the changes.
#include "window_fixture.h"

#include "ui/ids.h"

#include <QRect>
#include <QWidget>

#include <initializer_list>
#include <ostream>
#include <utility>
#include <vector>

namespace {

struct Geometry {
    QRect spin, label, list, view;
};

Geometry controlGeometry()
{
    const HWND main = AppState.MainWindow;
    return {Widget(WinWindowFromID(main, IDC_LETTERSPIN))->geometry(),
            Widget(WinWindowFromID(main, IDC_LETTERLABEL))->geometry(),
            Widget(WinWindowFromID(main, IDC_ABBREVLIST))->geometry(),
            Widget(WinWindowFromID(main, IDC_EXPANSIONS))->geometry()};
}

// Half the window's growth since it had the template's width, rounded down:
// what the list and the view have grown by, whatever steps it came in.
int halfGrowth(int width)
{
    const int growth = width - AppState.MinWindowWidth;
    return growth >= 0 ? growth / 2 : -((1 - growth) / 2);
}

// Where the controls must be after the window's width went from widthBefore
// to widthAfter and its height changed by dy. Qt measures from the top: what
// keeps its distance from the top edge keeps its y, and what grows upward
// keeps its top.
Geometry expectedAfter(const Geometry& g, int widthBefore, int widthAfter, int dy)
{
    const int h = halfGrowth(widthAfter) - halfGrowth(widthBefore);
    return {g.spin, g.label, g.list.adjusted(0, 0, h, dy), g.view.adjusted(h, 0, 2 * h, dy)};
}

void expectGeometry(const Geometry& actual, const Geometry& expected)
{
    EXPECT_EQ(actual.spin, expected.spin) << "spin button";
    EXPECT_EQ(actual.label, expected.label) << "label";
    EXPECT_EQ(actual.list, expected.list) << "list";
    EXPECT_EQ(actual.view, expected.view) << "view";
}

enum class Resizer { Program, User };
void PrintTo(Resizer r, std::ostream* os)
{
    *os << (r == Resizer::Program ? "by the program" : "by the user");
}

void resizeBy(Resizer who, int dx, int dy)
{
    const SWP swp = MainWindowPos();
    if (who == Resizer::Program) {
        WinSetWindowPos(AppState.MainWindow, HWND_TOP, 0, 0, swp.cx + dx, swp.cy + dy, SWP_SIZE);
    } else {
        // As the window manager does it: the widget is resized from outside.
        QWidget* frame = Widget(AppState.MainWindow);
        frame->resize(frame->width() + dx, frame->height() + dy);
    }
    PumpFor(20);
}

struct ResizeCase {
    const char* name;
    int growFirst; // width added beforehand, so that narrowing stays above the minimum
    int dx, dy;
};

// Failure messages show the case by its name.
void PrintTo(const ResizeCase& c, std::ostream* os)
{
    *os << c.name;
}

class LayoutTest : public MainWindowTest,
                   public ::testing::WithParamInterface<std::tuple<ResizeCase, Resizer>> {};

TEST_P(LayoutTest, ControlsFollowTheChangeOfSize)
{
    const auto& [c, who] = GetParam();
    LoadTestDatabase({{"AB", "ab"}});
    OpenMainWindow();
    if (c.growFirst != 0)
        resizeBy(who, c.growFirst, 0);
    const Geometry before = controlGeometry();
    const SWP swpBefore = MainWindowPos();

    resizeBy(who, c.dx, c.dy);
    const SWP swpAfter = MainWindowPos();
    ASSERT_EQ(swpAfter.cx - swpBefore.cx, c.dx);
    ASSERT_EQ(swpAfter.cy - swpBefore.cy, c.dy);
    expectGeometry(controlGeometry(), expectedAfter(before, swpBefore.cx, swpAfter.cx, c.dy));
}

INSTANTIATE_TEST_SUITE_P(Sizes, LayoutTest,
                         ::testing::Combine(::testing::Values(ResizeCase{"WiderBy5", 0, 5, 0},
                                                              ResizeCase{"WiderBy1", 0, 1, 0},
                                                              ResizeCase{"NarrowerBy5", 20, -5, 0},
                                                              ResizeCase{"TallerBy10", 0, 0, 10},
                                                              ResizeCase{"WiderAndTaller", 0, 31, 17}),
                                            ::testing::Values(Resizer::Program, Resizer::User)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) == Resizer::Program ? "ByProgram" : "ByUser");
                         });

// A live resize delivers many small steps; the controls must end where one
// step to the same size puts them, and a way back to a size must put them
// back where they stood at that size.
struct ResizePath {
    const char* name;
    int growFirst;                          // one step, so that narrowing stays above the minimum
    std::vector<std::pair<int, int>> steps; // dx, dy of each step after it
};

void PrintTo(const ResizePath& p, std::ostream* os)
{
    *os << p.name;
}

std::vector<std::pair<int, int>> repeated(int count, int dx, int dy)
{
    return std::vector<std::pair<int, int>>(count, {dx, dy});
}

std::vector<std::pair<int, int>> joined(std::initializer_list<std::vector<std::pair<int, int>>> parts)
{
    std::vector<std::pair<int, int>> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

class ResizePathTest : public MainWindowTest,
                       public ::testing::WithParamInterface<std::tuple<ResizePath, Resizer>> {};

TEST_P(ResizePathTest, ControlsEndWhereOneStepToTheSameSizePutsThem)
{
    const auto& [p, who] = GetParam();
    LoadTestDatabase({{"AB", "ab"}});
    OpenMainWindow();
    const Geometry start = controlGeometry();
    const SWP swpStart = MainWindowPos();
    if (p.growFirst != 0)
        resizeBy(who, p.growFirst, 0);
    const Geometry grown = controlGeometry();
    const SWP swpGrown = MainWindowPos();
    for (const auto& [dx, dy] : p.steps)
        resizeBy(who, dx, dy);
    const SWP swpEnd = MainWindowPos();

    // The same size reached in one step from the template's.
    expectGeometry(controlGeometry(), expectedAfter(start, swpStart.cx, swpEnd.cx, swpEnd.cy - swpStart.cy));
    if (swpEnd.cx == swpGrown.cx && swpEnd.cy == swpGrown.cy)
        expectGeometry(controlGeometry(), grown);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, ResizePathTest,
    ::testing::Combine(
        ::testing::Values(
            ResizePath{"TwoOnePixelStepsWider", 0, repeated(2, 1, 0)},
            ResizePath{"HundredOnePixelStepsNarrowerThenOneBack", 100,
                       joined({repeated(100, -1, 0), {{100, 0}}})},
            ResizePath{"OddStepsThereAndBack", 40, {{3, 0}, {-5, 0}, {7, 1}, {-5, -1}}},
            ResizePath{"DragWiderAndBackPixelByPixel", 0, joined({repeated(25, 1, 1), repeated(25, -1, -1)})},
            ResizePath{"ThereInOddStepsBackInOne", 30, joined({repeated(7, -3, 0), {{21, 0}}})},
            ResizePath{"BelowTheMinimumAndBack", 5, {{-9, 0}, {4, 0}, {1, 0}, {-1, 0}, {1, 0}}}),
        ::testing::Values(Resizer::Program, Resizer::User)),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) +
               (std::get<1>(info.param) == Resizer::Program ? "ByProgram" : "ByUser");
    });

TEST_F(MainWindowTest, MovingWithoutResizingChangesNoControl)
{
    LoadTestDatabase({{"AB", "ab"}});
    OpenMainWindow();
    const Geometry start = controlGeometry();
    const SWP swp = MainWindowPos();
    WinSetWindowPos(AppState.MainWindow, HWND_TOP, swp.x + 30, swp.y + 20, 0, 0, SWP_MOVE);
    PumpFor(20);
    EXPECT_EQ(MainWindowPos().x, swp.x + 30);
    expectGeometry(controlGeometry(), start);
}

struct ShrinkCase {
    const char* name;
    int dx, dy;         // asked for
    int heldDx, heldDy; // what the window takes
};

// Failure messages show the case by its name.
void PrintTo(const ShrinkCase& c, std::ostream* os)
{
    *os << c.name;
}

class MinimumSizeTest : public MainWindowTest,
                        public ::testing::WithParamInterface<std::tuple<ShrinkCase, Resizer>> {};

TEST_P(MinimumSizeTest, TemplateSizeHoldsInEachDirectionApart)
{
    const auto& [c, who] = GetParam();
    LoadTestDatabase({{"AB", "ab"}});
    OpenMainWindow();
    const SWP start = MainWindowPos();
    EXPECT_EQ(AppState.MinWindowWidth, start.cx);
    EXPECT_EQ(AppState.MinWindowHeight, start.cy);
    const Geometry before = controlGeometry();

    resizeBy(who, c.dx, c.dy);
    const SWP after = MainWindowPos();
    EXPECT_EQ(after.cx, start.cx + c.heldDx);
    EXPECT_EQ(after.cy, start.cy + c.heldDy);
    expectGeometry(controlGeometry(), expectedAfter(before, start.cx, after.cx, c.heldDy));
}

INSTANTIATE_TEST_SUITE_P(Shrinking, MinimumSizeTest,
                         ::testing::Combine(::testing::Values(ShrinkCase{"Narrower", -40, 0, 0, 0},
                                                              ShrinkCase{"Lower", 0, -25, 0, 0},
                                                              ShrinkCase{"NarrowerButTaller", -40, 12, 0, 12},
                                                              ShrinkCase{"WiderButLower", 14, -30, 14, 0}),
                                            ::testing::Values(Resizer::Program, Resizer::User)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) == Resizer::Program ? "ByProgram" : "ByUser");
                         });

} // namespace
