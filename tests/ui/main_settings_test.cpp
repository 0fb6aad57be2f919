// The view's font and the window's place and size: written on closing,
// applied at the next start when the records have exactly their size.
#include "window_fixture.h"

#include "ui/ids.h"

#include <QAction>
#include <QApplication>
#include <QFont>
#include <QFontInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include <cstring>

#include <ostream>

namespace {

// Two records, so the window opens over a small database that has a list to show; the template
// size these tests measure is taken over these records.
const Records Small = {{"AB", "ab"}, {"K1", "k"}};

// Stores a position record of full SWP size under the key the window reads at start, so a test
// chooses the flags, place and size the next open finds.
void writeWindowPos(ULONG fl, LONG x, LONG y, LONG cx, LONG cy)
{
    SWP swp{};
    swp.fl = fl;
    swp.x = x;
    swp.y = y;
    swp.cx = cx;
    swp.cy = cy;
    swp.hwnd = 0x12345; // a handle of another run: never used
    // sizeof swp gives the full record length; ShortRecordsAreIgnored writes one byte less to show
    // that such a record is not applied.
    ASSERT_TRUE(PrfWriteProfileData(HINI_USERPROFILE, "VELK_ACR", "WinPos", &swp, sizeof swp));
}

class SettingsTest : public MainWindowTest {};

TEST_F(SettingsTest, FirstStartUsesTheTemplateAndClosingWritesBothRecords)
{
    LoadTestDatabase(Small);
    OpenMainWindow();
    // SetUp gave this test an empty profile, so nothing is stored until the first close.
    EXPECT_TRUE(ReadProfileRecord("VELK_ACR", "WinPos").empty());
    const SWP atStart = MainWindowPos();
    CloseWithEscape();

    const std::vector<unsigned char> font = ReadProfileRecord("VELK_ACR", "MLE_FONT");
    const std::vector<unsigned char> pos = ReadProfileRecord("VELK_ACR", "WinPos");
    // Closing writes a 56-byte font record and a 36-byte position record.
    ASSERT_EQ(font.size(), 56u);
    ASSERT_EQ(pos.size(), 36u);
    // usRecordLength is read as a little-endian 16-bit value, font[0] | font[1] << 8, and must
    // equal the record's own length.
    EXPECT_EQ(font[0] | (font[1] << 8), 56) << "usRecordLength";
    SWP saved{};
    std::memcpy(&saved, pos.data(), sizeof saved);
    EXPECT_EQ(saved.x, atStart.x);
    EXPECT_EQ(saved.y, atStart.y);
    EXPECT_EQ(saved.cx, atStart.cx);
    EXPECT_EQ(saved.cy, atStart.cy);
    // Unlike the handle writeWindowPos plants, the record written on closing holds the live
    // window's handle.
    EXPECT_EQ(saved.hwnd, AppState.MainWindow);
}

// Moves and resizes the window and changes the view's font, closes, then reopens: place, size,
// boldness and pixel size come back, while the minimum stays the template's.
TEST_F(SettingsTest, NextStartRestoresPlaceSizeAndFont)
{
    LoadTestDatabase(Small);
    OpenMainWindow();
    const SWP start = MainWindowPos();
    WinSetWindowPos(AppState.MainWindow, HWND_TOP, start.x + 40, start.y + 30, start.cx + 60, start.cy + 50,
                    SWP_MOVE | SWP_SIZE);
    // The user picks another font for the view, as the font dialog would set it.
    QFont chosen = ExpansionView()->font();
    chosen.setBold(true);
    // Five pixels above the size the font really renders at, so a restored font is told apart from
    // the default.
    chosen.setPixelSize(QFontInfo(chosen).pixelSize() + 5);
    ExpansionView()->setFont(chosen);
    CloseWithEscape();
    // Hidden as at program end before the next open, which reads the records just written.
    DismissMainWindow();

    OpenMainWindow();
    const SWP restored = MainWindowPos();
    EXPECT_EQ(restored.x, start.x + 40);
    EXPECT_EQ(restored.y, start.y + 30);
    EXPECT_EQ(restored.cx, start.cx + 60);
    EXPECT_EQ(restored.cy, start.cy + 50);
    EXPECT_TRUE(ExpansionView()->font().bold());
    EXPECT_EQ(QFontInfo(ExpansionView()->font()).pixelSize(), chosen.pixelSize());
    // The minimum stays the template's, whatever size was saved.
    EXPECT_EQ(AppState.MinWindowWidth, start.cx);
    EXPECT_EQ(AppState.MinWindowHeight, start.cy);
}

TEST_F(SettingsTest, ShortRecordsAreIgnored)
{
    // TemplatePos also loads Small, and that database stays loaded for the open below.
    const SWP byTemplate = TemplatePos(Small);
    // Opened once with nothing saved, to learn the view's default font.
    const QFont defaultFont = [this] {
        OpenMainWindow();
        QFont f = ExpansionView()->font();
        DismissMainWindow();
        return f;
    }();

    FATTRS font{};
    font.usRecordLength = sizeof font;
    font.fsSelection = FATTR_SEL_BOLD | FATTR_SEL_ITALIC;
    std::strcpy(font.szFacename, "Monospace");
    font.lMaxBaselineExt = 40;
    // 55 bytes, one fewer than the 56 that closing writes, although usRecordLength claims the full
    // size.
    ASSERT_TRUE(PrfWriteProfileData(HINI_USERPROFILE, "VELK_ACR", "MLE_FONT", &font, 55));
    SWP swp{};
    swp.x = byTemplate.x + 100;
    swp.y = byTemplate.y + 100;
    swp.cx = byTemplate.cx + 100;
    swp.cy = byTemplate.cy + 100;
    // 35 bytes against a full record's 36; the +100 offsets would show if the record were applied.
    ASSERT_TRUE(PrfWriteProfileData(HINI_USERPROFILE, "VELK_ACR", "WinPos", &swp, 35));

    OpenMainWindow();
    const SWP now = MainWindowPos();
    EXPECT_EQ(now.x, byTemplate.x);
    EXPECT_EQ(now.y, byTemplate.y);
    EXPECT_EQ(now.cx, byTemplate.cx);
    EXPECT_EQ(now.cy, byTemplate.cy);
    EXPECT_EQ(ExpansionView()->font(), defaultFont);
}

// One saved record and the size the window should open with; held differs from saved only where
// the saved size falls below the template's.
struct SavedCase {
    const char* name;
    ULONG fl;
    int dcx, dcy;       // saved size relative to the template
    int heldDx, heldDy; // the size the window opens with, relative to the template
};

// Failure messages show the case by its name.
void PrintTo(const SavedCase& c, std::ostream* os)
{
    *os << c.name;
}

class SavedPosTest : public SettingsTest, public ::testing::WithParamInterface<SavedCase> {};

// Each case saves the place (33, 44); the window takes it whatever flags were saved, keeps each
// side at least the template's, and opens neither maximised nor minimised.
TEST_P(SavedPosTest, OpensAsANormalWindowAtTheSavedPlace)
{
    const SavedCase& c = GetParam();
    const SWP byTemplate = TemplatePos(Small);
    writeWindowPos(c.fl, 33, 44, byTemplate.cx + c.dcx, byTemplate.cy + c.dcy);

    OpenMainWindow();
    const SWP now = MainWindowPos();
    EXPECT_EQ(now.x, 33);
    EXPECT_EQ(now.y, 44);
    EXPECT_EQ(now.cx, byTemplate.cx + c.heldDx);
    EXPECT_EQ(now.cy, byTemplate.cy + c.heldDy);
    EXPECT_EQ(now.fl & (SWP_MAXIMIZE | SWP_MINIMIZE), 0u);
    EXPECT_FALSE(Widget(AppState.MainWindow)->isMaximized());
    EXPECT_FALSE(Widget(AppState.MainWindow)->isMinimized());
}

// Worked cases: SmallerThanTemplate saves cx-50, cy-30 and opens at the template's size (0, 0);
// NarrowerOnly keeps the saved height +20 but the template's width.
INSTANTIATE_TEST_SUITE_P(Records, SavedPosTest,
                         ::testing::Values(SavedCase{"Larger", 0, 25, 15, 25, 15},
                                           SavedCase{"SmallerThanTemplate", 0, -50, -30, 0, 0},
                                           SavedCase{"NarrowerOnly", 0, -50, 20, 0, 20},
                                           SavedCase{"LowerOnly", 0, 20, -30, 20, 0},
                                           SavedCase{"WrittenWhileMaximised", SWP_MAXIMIZE, 70, 40, 70, 40},
                                           SavedCase{"WrittenWhileMinimised", SWP_MINIMIZE, 10, 10, 10, 10}),
                         [](const auto& info) { return std::string(info.param.name); });

// The same moved and resized window is closed once from its system menu and once with Esc, and the
// two closes must store equal records.
TEST_F(SettingsTest, CloseFromTheSystemMenuWritesTheSameRecordsAsEscape)
{
    LoadTestDatabase(Small);
    OpenMainWindow();
    const SWP start = MainWindowPos();
    WinSetWindowPos(AppState.MainWindow, HWND_TOP, start.x + 7, start.y + 9, start.cx + 11, start.cy + 13,
                    SWP_MOVE | SWP_SIZE);

    const int quits = QuitCount();
    // Found by its shown text, with the mnemonic marker and shortcut stripped by SystemMenuAction.
    QAction* close = SystemMenuAction(QString::fromUtf8("Schließen"));
    ASSERT_NE(close, nullptr);
    close->trigger();
    // Closing from the menu posts WM_QUIT as Esc does; the records are read only after it arrives.
    ASSERT_TRUE(PumpUntil([&] { return QuitCount() > quits; }));
    const std::vector<unsigned char> byMenu = ReadProfileRecord("VELK_ACR", "WinPos");
    const std::vector<unsigned char> fontByMenu = ReadProfileRecord("VELK_ACR", "MLE_FONT");
    ASSERT_EQ(byMenu.size(), 36u);
    ASSERT_EQ(fontByMenu.size(), 56u);
    DismissMainWindow();

    OpenMainWindow();
    // The second run opens at the place the menu close saved, so Esc stores that place again.
    CloseWithEscape();
    EXPECT_EQ(ReadProfileRecord("VELK_ACR", "MLE_FONT"), fontByMenu);
    std::vector<unsigned char> byEscape = ReadProfileRecord("VELK_ACR", "WinPos");
    ASSERT_EQ(byEscape.size(), 36u);
    // Only the handle of the window differs between the two runs.
    SWP a{}, b{};
    std::memcpy(&a, byMenu.data(), sizeof a);
    std::memcpy(&b, byEscape.data(), sizeof b);
    // hwnd is left out because each run has its own window handle.
    EXPECT_EQ(std::tie(a.fl, a.x, a.y, a.cx, a.cy), std::tie(b.fl, b.x, b.y, b.cx, b.cy));
}

// A second WM_CLOSE before the loop ends saves and quits again but frees no
// letter twice (ASan reports a double free), and the window no longer reads
// the freed letters when the user keeps typing.
TEST_F(SettingsTest, SecondCloseFreesNothingTwice)
{
    LoadTestDatabase({{"AB", "ab"}, {"K1", "k"}, {"Z9", "z"}});
    OpenMainWindow();
    const int quits = QuitCount();
    WinSendMsg(AppState.MainWindow, WM_CLOSE, MPVOID(), MPVOID());
    // Both closes are sent before either WM_QUIT has been fetched.
    WinSendMsg(AppState.MainWindow, WM_CLOSE, MPVOID(), MPVOID());
    // Each close posts one WM_QUIT, so the count must grow by two.
    EXPECT_TRUE(PumpUntil([&] { return QuitCount() >= quits + 2; }));
    TypeIntoEntryField("k");
    ClickSpinArrow(true);
    // After both closes the window still takes typing and a spin step, and the test expects the
    // current letter to remain A.
    EXPECT_STREQ(AppState.CurrentLetter, "A");
    EXPECT_EQ(ReadProfileRecord("VELK_ACR", "WinPos").size(), 36u);
}

} // namespace
