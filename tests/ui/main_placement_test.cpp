// Where the main window opens: the template's place moved onto the screen at
// first start, a saved place kept while the window can be reached, and any
// 32-bit record, however damaged, turned into a window that fits the screen,
// can be grabbed, paints, and is saved back as it really stands. CMake runs
// these on several screens and scales as well.
#include "window_fixture.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include <algorithm>
#include <climits>
#include <cstring>
#include <ostream>

namespace {

const Records Small = {{"AB", "ab"}, {"K1", "k"}};

// The title bar the layer assumes above the client while no window manager
// has told it the frame's size (as on the offscreen platform), and how much
// of it across must lie inside the work area.
constexpr int TitleHeight = 24;
constexpr int ReachableWidth = 100;

QRect workArea()
{
    return QGuiApplication::primaryScreen()->availableGeometry();
}

class PlacementTest : public MainWindowTest {
protected:
    void expectReachable(const QRect& client)
    {
        const QRect area = workArea();
        EXPECT_GE(client.top() - TitleHeight, area.top()) << "title bar above the work area";
        EXPECT_LE(client.top(), area.bottom() + 1) << "title bar below the work area";
        const int across = std::min(client.right(), area.right()) - std::max(client.left(), area.left()) + 1;
        EXPECT_GE(across, std::min(ReachableWidth, client.width())) << "too little of the title bar across";
    }
};

TEST_F(PlacementTest, FirstStartMovesTheTemplatesPlaceWhollyOntoTheWorkArea)
{
    LoadTestDatabase(Small);
    OpenMainWindow();
    const SWP swp = MainWindowPos();
    const QRect shown = Widget(AppState.MainWindow)->geometry();
    const QRect area = workArea();
    // The template's place (-2, -11) lies left of and below the screen: the
    // least move puts the window on the left and bottom edges, its size kept.
    EXPECT_TRUE(area.contains(shown.adjusted(0, -TitleHeight, 0, 0)))
        << shown.x() << "," << shown.y() << " " << shown.width() << "x" << shown.height();
    EXPECT_EQ(swp.x, area.left());
    EXPECT_EQ(shown.bottom(), area.bottom());
    EXPECT_EQ(swp.y, 0) << "PM places count from the screen's bottom edge";
    EXPECT_EQ(swp.cx, AppState.MinWindowWidth);
    EXPECT_EQ(swp.cy, AppState.MinWindowHeight);
}

// A saved record relative to the template's size and the work area; the
// window must open at the record's place exactly when the record is sane.
struct SavedRecord {
    const char* name;
    // x, y, cx, cy of the record; each from one of the kinds below.
    LONG (*x)(const SWP& tmpl, const QRect& area);
    LONG (*y)(const SWP& tmpl, const QRect& area);
    LONG (*cx)(const SWP& tmpl, const QRect& area);
    LONG (*cy)(const SWP& tmpl, const QRect& area);
    bool keptExactly;
};

void PrintTo(const SavedRecord& r, std::ostream* os)
{
    *os << r.name;
}

// Each of these fits a non-capturing lambda, so that one row of the table
// reads as one record.
#define VALUE(expr)                                                                                          \
    [](const SWP& t, const QRect& a) -> LONG {                                                               \
        (void)t;                                                                                             \
        (void)a;                                                                                             \
        return (expr);                                                                                       \
    }

class SavedRecordTest : public PlacementTest, public ::testing::WithParamInterface<SavedRecord> {};

TEST_P(SavedRecordTest, OpensVisibleWithinTheScreenAndIsSavedAsItStands)
{
    const SavedRecord& r = GetParam();
    const SWP tmpl = TemplatePos(Small);
    const QRect area = workArea();
    SWP saved{};
    saved.x = r.x(tmpl, area);
    saved.y = r.y(tmpl, area);
    saved.cx = r.cx(tmpl, area);
    saved.cy = r.cy(tmpl, area);
    ASSERT_TRUE(PrfWriteProfileData(HINI_USERPROFILE, "VELK_ACR", "WinPos", &saved, sizeof saved));

    OpenMainWindow();
    QWidget* frame = Widget(AppState.MainWindow);
    const SWP now = MainWindowPos();
    const QRect shown = frame->geometry();
    EXPECT_EQ(QSize(now.cx, now.cy), shown.size());

    // Never smaller than the template, never larger than the work area
    // unless the template itself is.
    EXPECT_GE(now.cx, tmpl.cx);
    EXPECT_GE(now.cy, tmpl.cy);
    EXPECT_LE(now.cx, std::max(area.width(), tmpl.cx));
    EXPECT_LE(now.cy, std::max(area.height(), tmpl.cy));
    expectReachable(shown);
    if (r.keptExactly) {
        EXPECT_EQ(now.x, saved.x);
        EXPECT_EQ(now.y, saved.y);
        EXPECT_EQ(now.cx, std::max(saved.cx, tmpl.cx));
        EXPECT_EQ(now.cy, std::max(saved.cy, tmpl.cy));
    }

    // The entry field with the focus paints the window, as a user sees it.
    frame->show();
    frame->activateWindow();
    EntryField()->setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
    EXPECT_FALSE(frame->grab().isNull());

    CloseWithEscape();
    const std::vector<unsigned char> record = ReadProfileRecord("VELK_ACR", "WinPos");
    ASSERT_EQ(record.size(), sizeof(SWP));
    SWP written{};
    std::memcpy(&written, record.data(), sizeof written);
    const SWP atClose = MainWindowPos();
    EXPECT_EQ(written.x, atClose.x);
    EXPECT_EQ(written.y, atClose.y);
    EXPECT_EQ(written.cx, atClose.cx);
    EXPECT_EQ(written.cy, atClose.cy);
    EXPECT_EQ(atClose.cx, now.cx);
    EXPECT_EQ(atClose.cy, now.cy);
}

INSTANTIATE_TEST_SUITE_P(
    Records, SavedRecordTest,
    ::testing::Values(
        SavedRecord{"Sane", VALUE(33), VALUE(44), VALUE(t.cx + 25), VALUE(t.cy + 15), true},
        SavedRecord{"SaneHalfOffTheLeft", VALUE(-t.cx / 2), VALUE(20), VALUE(t.cx), VALUE(t.cy), true},
        SavedRecord{"SaneMostlyBelowTheBottom", VALUE(33), VALUE(-t.cy + TitleHeight + 10), VALUE(t.cx),
                    VALUE(t.cy), true},
        SavedRecord{"SmallerThanTheTemplate", VALUE(33), VALUE(44), VALUE(t.cx - 50), VALUE(t.cy - 30), true},
        SavedRecord{"WidthA65536Multiple", VALUE(33), VALUE(44), VALUE(65536), VALUE(t.cy), false},
        SavedRecord{"HeightA65536Multiple", VALUE(33), VALUE(44), VALUE(t.cx), VALUE(131072), false},
        SavedRecord{"HugeSize", VALUE(0), VALUE(0), VALUE(INT_MAX), VALUE(INT_MAX), false},
        SavedRecord{"NegativeSize", VALUE(33), VALUE(44), VALUE(-65536), VALUE(INT_MIN), false},
        SavedRecord{"TwoBytesOfXDamaged", VALUE(0x00ff0021), VALUE(44), VALUE(t.cx), VALUE(t.cy), false},
        SavedRecord{"PlaceAtTheUpperLimits", VALUE(INT_MAX), VALUE(INT_MAX), VALUE(t.cx), VALUE(t.cy), false},
        SavedRecord{"PlaceAtTheLowerLimits", VALUE(INT_MIN), VALUE(INT_MIN), VALUE(t.cx), VALUE(t.cy), false},
        SavedRecord{"WhollyRightOfTheScreen", VALUE(a.width() + 500), VALUE(44), VALUE(t.cx), VALUE(t.cy),
                    false},
        SavedRecord{"TitleAboveTheTop", VALUE(33), VALUE(a.height() - t.cy + 50), VALUE(t.cx), VALUE(t.cy),
                    false},
        SavedRecord{"TitleBarOnlyFewPixelsAcross", VALUE(a.width() - 30), VALUE(44), VALUE(t.cx), VALUE(t.cy),
                    false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PlacementTest, TitleAboveTheTopIsMovedDownByTheLeastNeeded)
{
    const SWP tmpl = TemplatePos(Small);
    const QRect area = workArea();
    SWP saved{};
    saved.x = 33;
    saved.y = area.height() - tmpl.cy + 50; // the client's top 50 pixels above the screen
    saved.cx = tmpl.cx;
    saved.cy = tmpl.cy;
    ASSERT_TRUE(PrfWriteProfileData(HINI_USERPROFILE, "VELK_ACR", "WinPos", &saved, sizeof saved));
    OpenMainWindow();
    const QRect shown = Widget(AppState.MainWindow)->geometry();
    EXPECT_EQ(shown.topLeft(), QPoint(33, area.top() + TitleHeight));
    EXPECT_EQ(MainWindowPos().x, 33);
}

// Once the window manager has told the frame's real margins (here the
// platform's own), the whole frame, borders included, lies inside the work
// area: at first start and for a saved size larger than the work area.
TEST_F(PlacementTest, WholeFrameWithItsRealBordersLiesInsideTheWorkArea)
{
    const SWP tmpl = TemplatePos(Small);
    struct Start {
        const char* name;
        bool saved;
        SWP record;
    };
    SWP huge{};
    huge.x = 0;
    huge.y = 0;
    huge.cx = INT_MAX;
    huge.cy = INT_MAX;
    for (const Start& start : {Start{"first start", false, {}}, Start{"huge saved size", true, huge}}) {
        SCOPED_TRACE(start.name);
        if (start.saved) {
            ASSERT_TRUE(PrfWriteProfileData(HINI_USERPROFILE, "VELK_ACR", "WinPos", &start.record,
                                            sizeof start.record));
        }
        OpenMainWindow();
        QWidget* frame = Widget(AppState.MainWindow);
        frame->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
        PumpFor(50);
        const QRect outer = frame->frameGeometry();
        EXPECT_TRUE(workArea().contains(outer))
            << "frame " << outer.x() << "," << outer.y() << " " << outer.width() << "x" << outer.height()
            << " margins " << frame->windowHandle()->frameMargins().left() << ","
            << frame->windowHandle()->frameMargins().top() << " work area " << workArea().width() << "x"
            << workArea().height();
        EXPECT_GE(MainWindowPos().cx, tmpl.cx);
        DismissMainWindow();
    }
}

// The frame is placed again once, when its margins become known; after that
// a move that the window manager makes (the user's drag) stands, even one
// that takes half the window below the work area.
TEST_F(PlacementTest, PlacedAgainOnceOnlyWhenTheFrameBecomesKnown)
{
    LoadTestDatabase(Small);
    OpenMainWindow();
    QWidget* frame = Widget(AppState.MainWindow);
    frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
    PumpFor(50);
    ASSERT_TRUE(workArea().contains(frame->frameGeometry()));
    const QPoint dragged(workArea().left() + 40, workArea().bottom() - frame->height() / 2);
    frame->move(dragged);
    PumpFor(50);
    EXPECT_EQ(frame->pos(), dragged);
    EXPECT_EQ(MainWindowPos().x, frame->geometry().x());
    DismissMainWindow();
}

// A place the program saved itself, with the title bar just below the top
// edge of the work area as the window manager drew it, is kept exactly at
// the next start, whatever height the title bar has there.
TEST_F(PlacementTest, PlaceSavedWithTheRealTitleBarAtTheTopIsKeptExactly)
{
    const SWP tmpl = TemplatePos(Small);
    OpenMainWindow();
    QWidget* shown = Widget(AppState.MainWindow);
    shown->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(shown));
    const QMargins margins = shown->windowHandle()->frameMargins();
    DismissMainWindow();
    ASSERT_FALSE(margins.isNull()) << "the platform reports no frame: nothing to show here";

    const QRect area = workArea();
    SWP saved{};
    saved.x = 33;
    saved.y = area.height() - margins.top() - tmpl.cy; // the frame's top on the work area's top edge
    saved.cx = tmpl.cx;
    saved.cy = tmpl.cy;
    ASSERT_TRUE(PrfWriteProfileData(HINI_USERPROFILE, "VELK_ACR", "WinPos", &saved, sizeof saved));
    OpenMainWindow();
    EXPECT_EQ(MainWindowPos().x, saved.x);
    EXPECT_EQ(MainWindowPos().y, saved.y) << "frame margins " << margins.left() << "," << margins.top() << ","
                                          << margins.right() << "," << margins.bottom();
}

} // namespace
