// The tests' own resources, in the forms the program's resources take.
#include "support.h"

#include "platform/pmres.h"

#include <vector>

namespace pmtest {
namespace {

// This style and these flags are shared by the sizeable frame and the list frame.
constexpr ULONG kFrameStyle = WS_VISIBLE | WS_CLIPSIBLINGS | FS_SIZEBORDER;
constexpr ULONG kFrameFlags = FCF_TITLEBAR | FCF_SYSMENU | FCF_MINBUTTON | FCF_MAXBUTTON;

// The first row is the frame itself, carrying the dialog's id. The title is split after "\x81" so
// the hex escape ends there instead of swallowing the hex digit 'f'.
const DlgItemTemplate sizeableItems[] = {
    {WC_FRAME, IDD_SIZEABLE, 20, 30, 100, 60, kFrameStyle, kFrameFlags,
     "Pr\x81"
     "fung"},
    {WC_TESTCONTROL, ID_FIRST, 4, 10, 40, 12, WS_VISIBLE | WS_TABSTOP, 0, "erste"},
    {WC_TESTCONTROL, ID_PLAIN, 50, 10, 20, 12, WS_VISIBLE, 0, "ohne"},
    {WC_TESTCONTROL, ID_LAST, 4, 40, 40, 12, WS_VISIBLE | WS_TABSTOP, 0, "letzte"},
};

// A frame with a plain border and no frame-control flags, painted on by the bitmap tests.
const DlgItemTemplate bareItems[] = {
    {WC_FRAME, IDD_BARE, 15, 52, 200, 80, WS_CLIPSIBLINGS | FS_BORDER | FS_SCREENALIGN, 0, "Dialog Title"},
};

const DlgItemTemplate realItems[] = {
    {WC_FRAME, IDD_REAL, 10, 10, 150, 120, kFrameStyle, kFrameFlags, "Liste"},
    {WC_COMBOBOX, 101, 6, 5, 125, 100, WS_VISIBLE | WS_TABSTOP | WS_GROUP | CBS_SIMPLE, 0, ""},
};

// The third field is the number of items, and it must match the length of the array beside it: 4,
// 1 and 2.
const DlgTemplate templates[] = {
    {IDD_SIZEABLE, 437, 4, sizeableItems},
    {IDD_BARE, 437, 1, bareItems},
    {IDD_REAL, 437, 2, realItems},
};

// Writes little-endian, as the BMP format stores its fields.
void put32(std::vector<BYTE>& b, std::size_t at, ULONG v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<BYTE>(v >> (8 * i));
}

void put16(std::vector<BYTE>& b, std::size_t at, USHORT v)
{
    b[at] = static_cast<BYTE>(v);
    b[at + 1] = static_cast<BYTE>(v >> 8);
}

} // namespace

// Builds an 8-bit BMP: a 14-byte file header, a 40-byte info header, a 1024-byte colour table,
// then the rows. Rows are padded to a multiple of 4, so widths 3 and 4 both give a stride of 4.
// bottomUpIndices must hold width × height entries with the bottom row first, and nothing checks
// this.
std::vector<BYTE> makeBitmap(int width, int height, const std::vector<BYTE>& bottomUpIndices)
{
    const std::size_t stride = (static_cast<std::size_t>(width) + 3) / 4 * 4;
    // The buffer is zero-filled, so compression, colours used, padding and unused table entries
    // all stay 0.
    std::vector<BYTE> b(14 + 40 + 1024 + stride * static_cast<std::size_t>(height), 0);
    b[0] = 'B';
    b[1] = 'M';
    // The pixels start at 1078, the offset that the loop below writes to.
    put32(b, 10, 14 + 40 + 1024);
    put32(b, 14, 40);
    put32(b, 18, static_cast<ULONG>(width));
    put32(b, 22, static_cast<ULONG>(height));
    put16(b, 26, 1);
    put16(b, 28, 8);
    // Colours 1 to 4: red, green, blue, white (blue, green, red, 0 in the table).
    const BYTE colours[4][3] = {{0, 0, 255}, {0, 255, 0}, {255, 0, 0}, {255, 255, 255}};
    for (int i = 0; i < 4; ++i) {
        for (int c = 0; c < 3; ++c)
            b[54 + (i + 1) * 4 + c] = colours[i][c];
    }
    for (int row = 0; row < height; ++row) {
        for (int x = 0; x < width; ++x)
            b[1078 + row * stride + x] = bottomUpIndices[static_cast<std::size_t>(row * width + x)];
    }
    return b;
}

// 4 x 2: the bottom row red, red, green, green; the top row blue, blue, white, white.
const std::vector<BYTE>& testBitmap()
{
    // Built once. The static copy keeps alive the pointers that ResQueryBitmap hands out.
    static const std::vector<BYTE> b = makeBitmap(4, 2, {1, 1, 2, 2, 3, 3, 4, 4});
    return b;
}

} // namespace pmtest

// The search is linear, and an id that is not known gives nullptr.
const DlgTemplate* ResQueryDialogTemplate(ULONG idDlg)
{
    for (const DlgTemplate& t : pmtest::templates) {
        if (t.id == idDlg)
            return &t;
    }
    return nullptr;
}

ResourceBytes ResQueryBitmap(ULONG idBitmap)
{
    const std::vector<BYTE>& b = pmtest::testBitmap();
    if (idBitmap == pmtest::IDB_TEST)
        return {b.data(), static_cast<ULONG>(b.size())};
    if (idBitmap == pmtest::IDB_BROKEN)
        return {b.data(), static_cast<ULONG>(b.size() - 3)};
    return {nullptr, 0};
}
