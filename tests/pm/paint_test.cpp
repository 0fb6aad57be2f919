// Bitmaps: decoding the resources' format, and drawing with the lower-left
// corner at a PM point, also by a window that sizes itself while it paints.
#include "support.h"

#include "platform/pm/bitmap_decode.h"
#include "platform/test_support.h"

#include <QImage>
#include <QPixmap>

#include <functional>

using namespace pmtest;

namespace {

// These match entries 1 to 4 of the colour table that makeBitmap writes.
const QRgb kRed = qRgb(255, 0, 0);
const QRgb kGreen = qRgb(0, 255, 0);
const QRgb kBlue = qRgb(0, 0, 255);
const QRgb kWhite = qRgb(255, 255, 255);

// The image is 3 by 2, given bottom row first: red, red, green, then blue, blue, white. Each row
// is padded to a stride of 4 bytes.
std::vector<BYTE> validBitmap()
{
    return makeBitmap(3, 2, {1, 1, 2, 3, 3, 4});
}

TEST(BitmapDecode, readsRowsBottomFirstWithTheirPadding)
{
    const std::vector<BYTE> bytes = validBitmap();
    const std::optional<QImage> image = pm::decodeBitmap8(bytes.data(), bytes.size());
    ASSERT_TRUE(image);
    ASSERT_EQ(image->size(), QSize(3, 2));
    // Row 0 of the file is the bottom row of the picture.
    EXPECT_EQ(image->pixel(0, 1), kRed);
    // Index 2 is at the right end of the bottom row, which is Qt row 1.
    EXPECT_EQ(image->pixel(2, 1), kGreen);
    EXPECT_EQ(image->pixel(0, 0), kBlue);
    EXPECT_EQ(image->pixel(2, 0), kWhite);
}

// Each case damages its own fresh copy of the valid bitmap, so only one fault is present at a
// time.
TEST(BitmapDecode, rejectsMalformedData)
{
    struct Case {
        const char* name;
        std::function<void(std::vector<BYTE>&)> damage;
    };
    // Writes little-endian, the same way as put32 in resources.cpp.
    auto set32 = [](std::vector<BYTE>& b, std::size_t at, ULONG v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = BYTE(v >> (8 * i));
    };
    // The offsets are the standard BMP header fields: 10 is the pixel offset, 14 the info header
    // size, 18 the width, 22 the height, 28 the bits per pixel, 30 the compression and 46 the
    // colours used. Sixty bytes keeps both headers but cuts into the colour table.
    const Case cases[] = {
        {"pixels cut short", [](auto& b) { b.resize(b.size() - 1); }},
        {"headers cut short", [](auto& b) { b.resize(60); }},
        {"empty", [](auto& b) { b.clear(); }},
        {"not BM", [](auto& b) { b[0] = 'X'; }},
        {"24 bits a pixel", [](auto& b) { b[28] = 24; }},
        {"compressed", [&](auto& b) { set32(b, 30, 1); }},
        {"12-byte header", [&](auto& b) { set32(b, 14, 12); }},
        {"no width", [&](auto& b) { set32(b, 18, 0); }},
        {"top-down height", [&](auto& b) { set32(b, 22, ULONG(-2)); }},
        {"huge width", [&](auto& b) { set32(b, 18, 0x7FFFFFFF); }},
        {"pixels beyond the end", [&](auto& b) { set32(b, 10, ULONG(b.size())); }},
        {"pixels inside the colour table", [&](auto& b) { set32(b, 10, 100); }},
        {"offset wraps around", [&](auto& b) { set32(b, 10, 0xFFFFFFF0); }},
        {"too many colours", [&](auto& b) { set32(b, 46, 300); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<BYTE> bytes = validBitmap();
        c.damage(bytes);
        EXPECT_FALSE(pm::decodeBitmap8(bytes.data(), bytes.size()));
    }
    // A null pointer with a nonzero length must also be refused.
    EXPECT_FALSE(pm::decodeBitmap8(nullptr, 2000));
}

class PaintTest : public WindowTest {};

TEST_F(PaintTest, bitmapResourcesLoadQueryAndDelete)
{
    // IDB_TEST is the 4 by 2 image from testBitmap().
    const HBITMAP hbm = GpiLoadBitmap(NULLHANDLE, NULLHANDLE, IDB_TEST, 0, 0);
    ASSERT_NE(hbm, NULLHANDLE);
    BITMAPINFOHEADER header{};
    header.cbFix = sizeof header;
    ASSERT_TRUE(GpiQueryBitmapParameters(hbm, &header));
    EXPECT_EQ(header.cx, 4);
    EXPECT_EQ(header.cy, 2);
    EXPECT_TRUE(GpiDeleteBitmap(hbm));
    // Once deleted, the handle is dead: a second delete fails, and so does a query through it.
    EXPECT_FALSE(GpiDeleteBitmap(hbm));
    EXPECT_FALSE(GpiQueryBitmapParameters(hbm, &header));
    // IDB_BROKEN is the same data three bytes short, and an id that is not known gets no bytes at
    // all.
    EXPECT_EQ(GpiLoadBitmap(NULLHANDLE, NULLHANDLE, IDB_BROKEN, 0, 0), NULLHANDLE);
    EXPECT_EQ(GpiLoadBitmap(NULLHANDLE, NULLHANDLE, 4711, 0, 0), NULLHANDLE);
}

// The logo's way of painting: load, size the window to the bitmap, draw at
// the window rectangle's lower-left corner, delete.
MRESULT paintLogo(HWND hwnd, POINTL at, bool sizeToBitmap, int* paints)
{
    // Counted so that tests can wait for a given number of paints.
    ++*paints;
    const HPS hps = WinBeginPaint(hwnd, NULLHANDLE, nullptr);
    EXPECT_NE(hps, NULLHANDLE);
    WinDefDlgProc(hwnd, WM_PAINT, MPVOID(), MPVOID());
    const HBITMAP hbm = GpiLoadBitmap(hps, NULLHANDLE, IDB_TEST, 0, 0);
    BITMAPINFOHEADER header{};
    header.cbFix = sizeof header;
    GpiQueryBitmapParameters(hbm, &header);
    if (sizeToBitmap)
        WinSetWindowPos(hwnd, HWND_TOP, 0, 0, header.cx * 10, header.cy * 10, SWP_SIZE);
    EXPECT_TRUE(WinDrawBitmap(hps, hbm, nullptr, &at, CLR_BACKGROUND, CLR_NEUTRAL, DBM_NORMAL));
    GpiDeleteBitmap(hbm);
    WinEndPaint(hps);
    return nullptr;
}

TEST_F(PaintTest, drawBitmapPutsItsLowerLeftCornerAtThePoint)
{
    int paints = 0;
    // For every message except WM_PAINT, *handled is left alone and nullptr is returned.
    recorder().hook = [&](HWND hwnd, ULONG msg, MPARAM, MPARAM, bool* handled) -> MRESULT {
        if (msg != WM_PAINT)
            return nullptr;
        *handled = true;
        return paintLogo(hwnd, {3, 2}, false, &paints);
    };
    const HWND hwnd = load(IDD_BARE);
    ASSERT_TRUE(WinSetWindowPos(hwnd, HWND_TOP, 0, 0, 20, 10, SWP_SIZE));
    // grab() renders the widget, which sends the WM_PAINT that the count below checks.
    const QImage shot = TestWidgetFromHwnd(hwnd)->grab().toImage();
    EXPECT_GE(paints, 1);
    ASSERT_EQ(shot.size(), QSize(20, 10));
    // PM (3, 2) is Qt (3, 10 - 2 - 1) for the bottom row.
    EXPECT_EQ(shot.pixel(3, 7), kRed);
    // Bitmap columns 0 to 3 land on Qt x 3 to 6: red on 3 and 4, green on 5 and 6 in the bottom
    // row, with blue and white above them.
    EXPECT_EQ(shot.pixel(6, 7), kGreen);
    EXPECT_EQ(shot.pixel(3, 6), kBlue);
    EXPECT_EQ(shot.pixel(6, 6), kWhite);
    // The pixel just above the bitmap and the one just left of it must stay unpainted.
    EXPECT_NE(shot.pixel(3, 8), kRed);
    EXPECT_NE(shot.pixel(2, 7), kRed);
    // Outside a paint there is nothing to draw on.
    EXPECT_EQ(WinBeginPaint(hwnd, NULLHANDLE, nullptr), NULLHANDLE);
}

TEST_F(PaintTest, windowSizesItselfWhilePainting)
{
    int paints = 0;
    // WM_INITDLG shows the window from within the procedure and returns the result of
    // WinShowWindow.
    recorder().hook = [&](HWND hwnd, ULONG msg, MPARAM, MPARAM, bool* handled) -> MRESULT {
        if (msg == WM_INITDLG) {
            *handled = true;
            return MRFROMLONG(WinShowWindow(hwnd, TRUE));
        }
        if (msg != WM_PAINT)
            return nullptr;
        *handled = true;
        return paintLogo(hwnd, {0, 0}, true, &paints);
    };
    const HWND hwnd = load(IDD_BARE);
    QWidget* frame = TestWidgetFromHwnd(hwnd);
    // At least two paints are needed: the first sizes the window, and a later one paints at 40 by
    // 20.
    ASSERT_TRUE(runUntil([&] { return paints >= 2 && frame->size() == QSize(40, 20); }));
    SWP swp{};
    WinQueryWindowPos(hwnd, &swp);
    EXPECT_EQ(swp.cx, 40);
    EXPECT_EQ(swp.cy, 20);
    RECTL rect{};
    // The window rectangle starts at 0, 0 and spans the size that WinQueryWindowPos reports.
    ASSERT_TRUE(WinQueryWindowRect(hwnd, &rect));
    EXPECT_EQ(rect.xRight, 40);
    EXPECT_EQ(rect.yTop, 20);
    EXPECT_EQ(rect.xLeft, 0);
    EXPECT_EQ(rect.yBottom, 0);
}

} // namespace
