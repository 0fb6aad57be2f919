// The icon resource is read back field by field: a wrong offset, row size or
// header would make every image of it unreadable.
#include "platform/pm/bitmap_decode.h"
#include "platform/pmres.h"
#include "res/icons/icon_art.h"
#include "res/icons/pointer_array.h"
#include "ui/ids.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// This reads a little-endian 16-bit value. at() throws on a read past the end instead of reading
// out of bounds.
uint32_t get16(const std::vector<uint8_t>& b, uint32_t at)
{
    return uint32_t(b.at(at)) | uint32_t(b.at(at + 1)) << 8;
}

uint32_t get32(const std::vector<uint8_t>& b, uint32_t at)
{
    // A 32-bit value is built from two 16-bit halves, the low half first.
    return get16(b, at) | get16(b, at + 2) << 16;
}

struct FileHeader {
    std::string type;
    uint32_t offBits, cx, cy, bitCount;
};

// The fixed fields are checked first: the size field at +2 must be 26, the info header at +14 must
// be 12 bytes, and the plane count at +22 must be one. The function then returns the two type
// letters, the bits offset at +10, the width at +18, the height at +20 and the bit count at +24.
FileHeader readFileHeader(const std::vector<uint8_t>& b, uint32_t at)
{
    EXPECT_EQ(get32(b, at + 2), 26u);
    EXPECT_EQ(get32(b, at + 14), 12u) << "the 12-byte bitmap header";
    EXPECT_EQ(get16(b, at + 22), 1u) << "one plane";
    return {std::string{char(b.at(at)), char(b.at(at + 1))}, get32(b, at + 10), get16(b, at + 18),
            get16(b, at + 20), get16(b, at + 24)};
}

bool bit(const std::vector<uint8_t>& b, uint32_t rowStart, uint32_t x)
{
    // Pixels are taken from a 1-bit row with the most significant bit first. For example, x 10
    // lies in byte 1, at bit 7 - 2 = 5.
    return (b.at(rowStart + x / 8) >> (7 - x % 8)) & 1;
}

struct Expected {
    // The expected display width and height, then the image width, height and bits per pixel, of
    // one array entry.
    uint32_t cxDisplay, cyDisplay, cx, cy, bitCount;
};

TEST(IconResource, holdsTheFiveImagesInTheLayoutOfTheIconTable)
{
    const std::vector<uint8_t> b = icons::writePointerArray(icons::appIconImages());
    // The whole array for the program's images must be exactly 11102 bytes, so any change to a
    // header or a row size shows up here first.
    ASSERT_EQ(b.size(), 11102u);

    // The five entries are listed in the order the writer emits them, and only the last one is
    // monochrome.
    const Expected table[] = {
        {0, 0, 64, 64, 4},      {640, 480, 32, 32, 4}, {640, 350, 32, 32, 4},
        {1024, 768, 64, 64, 8}, {640, 200, 32, 16, 1},
    };
    uint32_t at = 0;
    uint32_t lastBitsEnd = 0;
    for (size_t i = 0; i < std::size(table); ++i) {
        SCOPED_TRACE(i);
        const Expected& e = table[i];
        ASSERT_EQ(b.at(at), 'B');
        ASSERT_EQ(b.at(at + 1), 'A');
        // Each array header starts with 'BA' and has size 40 at +2, the link to the next header at
        // +6, and the display size at +10 and +12. The mask's file header follows at +14.
        EXPECT_EQ(get32(b, at + 2), 40u);
        EXPECT_EQ(get16(b, at + 10), e.cxDisplay);
        EXPECT_EQ(get16(b, at + 12), e.cyDisplay);
        const uint32_t next = get32(b, at + 6);

        const FileHeader mask = readFileHeader(b, at + 14);
        // A monochrome entry's mask is tagged "IC". A colour entry's mask is tagged "CI" and is
        // followed by a second, colour file header.
        EXPECT_EQ(mask.type, e.bitCount == 1 ? "IC" : "CI");
        EXPECT_EQ(mask.cx, e.cx);
        EXPECT_EQ(mask.cy, 2 * e.cy) << "AND and XOR mask stacked";
        EXPECT_EQ(mask.bitCount, 1u);
        // Rows are padded to 4 bytes, so a 32-pixel row takes 4 bytes and a 64-pixel row takes 8.
        const uint32_t maskStride = (e.cx + 31) / 32 * 4;
        EXPECT_GE(mask.offBits, lastBitsEnd);
        // The mask's bits may not overlap the previous image's bits. lastBitsEnd moves past the
        // mask's 2 * cy rows, which hold the AND half and the XOR half.
        lastBitsEnd = mask.offBits + maskStride * 2 * e.cy;
        // The header span is the 14-byte array header, the 26-byte mask file header and its two
        // palette entries of 3 bytes each.
        uint32_t headerEnd = at + 14 + 26 + 6;

        if (e.bitCount > 1) {
            const FileHeader colour = readFileHeader(b, headerEnd);
            EXPECT_EQ(colour.type, "CI");
            EXPECT_EQ(colour.cx, e.cx);
            EXPECT_EQ(colour.cy, e.cy);
            EXPECT_EQ(colour.bitCount, e.bitCount);
            EXPECT_EQ(colour.offBits, lastBitsEnd);
            // The colour bits must start right after the mask bits. A 64 x 64 image at 8 bits has
            // 64-byte rows, 4096 bytes in all.
            lastBitsEnd = colour.offBits + (e.cx * e.bitCount + 31) / 32 * 4 * e.cy;
            // A colour header adds 26 bytes plus 3 bytes per palette entry, which is 48 bytes at 4
            // bits and 768 bytes at 8 bits.
            headerEnd += 26 + 3 * (1u << e.bitCount);
        }
        EXPECT_LE(lastBitsEnd, b.size());

        // The corner of the tile is rounded off: transparent there (AND 1,
        // XOR 0), opaque in the middle (AND 0). The AND mask is the upper half
        // of the bottom-up bitmap.
        const uint32_t andTopRow = mask.offBits + (2 * e.cy - 1) * maskStride;
        const uint32_t xorTopRow = mask.offBits + (e.cy - 1) * maskStride;
        // This is the row halfway up the AND half. For cy 64 it is row 96 from the bottom, which
        // is 31 rows below the AND half's top row, 127.
        const uint32_t andMiddleRow = mask.offBits + (e.cy + e.cy / 2) * maskStride;
        EXPECT_TRUE(bit(b, andTopRow, 0));
        EXPECT_FALSE(bit(b, xorTopRow, 0));
        EXPECT_FALSE(bit(b, andMiddleRow, e.cx / 2));

        // Every entry but the last links to the header that directly follows its own headers, and
        // the last entry's link is 0.
        if (i + 1 < std::size(table))
            ASSERT_EQ(next, headerEnd) << "entries are chained header to header";
        else
            EXPECT_EQ(next, 0u);
        at = headerEnd;
    }
    EXPECT_EQ(lastBitsEnd, b.size()) << "nothing after the last image";
}

TEST(IconResource, monochromeImageShowsTheCardLightOnTheDarkTile)
{
    // A single 32 x 16 monochrome entry puts its mask file header at offset 14, with rows 4 bytes
    // wide.
    const std::vector<uint8_t> b = icons::writePointerArray({{640, 200, 1, icons::renderIcon(32, 16)}});
    const uint32_t offBits = get32(b, 14 + 10);
    const uint32_t stride = 4;
    // Row 8 from the top of 16 crosses the card (x 6..25) between the tile's
    // edges (x 1..30); the card's middle is light, the tile's edge dark.
    const uint32_t xorRow = offBits + (16 - 1 - 8) * stride;
    // In the bottom-up stack, the AND rows lie 16 rows above the matching XOR rows.
    const uint32_t andRow = offBits + (2 * 16 - 1 - 8) * stride;
    EXPECT_FALSE(bit(b, andRow, 2));
    EXPECT_FALSE(bit(b, xorRow, 2)) << "tile edge is dark";
    EXPECT_FALSE(bit(b, andRow, 25));
    EXPECT_TRUE(bit(b, xorRow, 25)) << "card is light";
}

TEST(IconResource, refusesAnImageDepthWithoutAPalette)
{
    // This format has no palette for 24 bits per pixel, so the writer throws instead of producing
    // bytes.
    EXPECT_THROW(icons::writePointerArray({{0, 0, 24, icons::renderIcon(32, 32)}}), std::invalid_argument);
}

} // namespace

namespace {

TEST(IconArt, sixteenColourDrawingUsesOnlyTheStandardColours)
{
    const std::vector<QRgb> palette = icons::palette16();
    for (QSize size : {QSize(64, 64), QSize(32, 32), QSize(32, 16)}) {
        const QImage art = icons::renderIcon(size.width(), size.height(), icons::Colours::Standard16);
        int opaque = 0;
        for (int y = 0; y < art.height(); ++y) {
            for (int x = 0; x < art.width(); ++x) {
                // Every opaque pixel must be fully opaque and exactly equal to its nearest palette
                // colour, so it must already be one of the sixteen. More than half of each size
                // must be opaque.
                const QRgb c = art.pixel(x, y);
                if (qAlpha(c) == 0)
                    continue;
                ++opaque;
                ASSERT_EQ(qAlpha(c), 255) << "hard edges at " << x << "," << y;
                const QRgb rgb = qRgb(qRed(c), qGreen(c), qBlue(c));
                ASSERT_EQ(palette[size_t(icons::nearestIndex(palette, rgb))], rgb) << x << "," << y;
            }
        }
        EXPECT_GT(opaque, art.width() * art.height() / 2);
    }
}

} // namespace

namespace {

std::vector<uint8_t> programIcon()
{
    // The icon resource is looked up by ID_APPICON and copied into a vector.
    const ResourceBytes r = ResQueryPointer(ID_APPICON);
    return {r.data, r.data + r.size};
}

// The windows show the 256-colour image of the program's own resource: each
// pixel the palette colour the writer chose, transparent where the mask says.
TEST(IconDecode, programIconGivesTheWindowsItsTwoHundredFiftySixColourImage)
{
    const std::vector<uint8_t> b = programIcon();
    ASSERT_EQ(b.size(), 11102u);
    const std::optional<QImage> icon = pm::decodeIcon(b.data(), b.size());
    ASSERT_TRUE(icon);
    ASSERT_EQ(icon->size(), QSize(64, 64));

    // Entry 3 is the 64 x 64 image with 8 bits per pixel, the one the decoded icon must match.
    const QImage art = icons::appIconImages().at(3).art;
    const std::vector<QRgb> palette = icons::palette256();
    int compared = 0;
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            const QRgb want = art.pixel(x, y);
            const QRgb got = icon->pixel(x, y);
            // Pixels with partial alpha are neither checked nor counted.
            if (qAlpha(want) == 0) {
                ASSERT_EQ(qAlpha(got), 0) << x << "," << y;
            } else if (qAlpha(want) == 255) {
                ASSERT_EQ(got, palette[size_t(icons::nearestIndex(palette, want))]) << x << "," << y;
                ++compared;
            }
        }
    }
    EXPECT_GT(compared, 64 * 64 / 2);
}

TEST(IconDecode, monochromeIconIsBlackAndWhiteOnTransparent)
{
    const QImage art = icons::renderIcon(32, 16);
    const std::vector<uint8_t> b = icons::writePointerArray({{640, 200, 1, art}});
    const std::optional<QImage> icon = pm::decodeIcon(b.data(), b.size());
    ASSERT_TRUE(icon);
    ASSERT_EQ(icon->size(), QSize(32, 16));
    EXPECT_EQ(icon->pixel(2, 8), qRgb(0, 0, 0)) << "tile edge";
    EXPECT_EQ(icon->pixel(25, 8), qRgb(255, 255, 255)) << "card";
    EXPECT_EQ(qAlpha(icon->pixel(0, 0)), 0) << "rounded corner";
}

// A damaged resource gives the windows no icon, never a read past its end.
TEST(IconDecode, everyTruncationOfTheProgramIconIsRefused)
{
    const std::vector<uint8_t> b = programIcon();
    // Every prefix, from 0 bytes up to one byte short of the whole, must be refused. Each cut is
    // its own copy holding exactly length bytes.
    for (size_t length = 0; length < b.size(); ++length) {
        const std::vector<uint8_t> cut(b.begin(), b.begin() + std::ptrdiff_t(length));
        ASSERT_FALSE(pm::decodeIcon(cut.data(), cut.size())) << "cut to " << length << " bytes";
    }
}

// This writes a little-endian 32-bit value, the counterpart of get32.
void put32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.at(at + size_t(i)) = uint8_t(v >> (8 * i));
}

TEST(IconDecode, damagedHeadersAreRefused)
{
    const std::vector<uint8_t> good = programIcon();
    // The offset of the second array header is taken from the first header's link at +6.
    const uint32_t second = get32(good, 6);
    struct Case {
        const char* what;
        void (*damage)(std::vector<uint8_t>&, uint32_t second);
    };
    // Each case damages one field of a fresh copy. Offsets 14 + n address the first mask file
    // header, so 14 + 14 is its info-header size, 14 + 10 its bits offset, 14 + 24 its bit count
    // and 14 + 18 its width.
    const Case cases[] = {
        {"not an array", [](std::vector<uint8_t>& b, uint32_t) { b[0] = 'X'; }},
        {"second entry linked to itself", [](std::vector<uint8_t>& b, uint32_t s) { put32(b, s + 6, s); }},
        {"link beyond the end", [](std::vector<uint8_t>& b, uint32_t) { put32(b, 6, 0xFFFFFFF0u); }},
        {"40-byte header instead of 12", [](std::vector<uint8_t>& b, uint32_t) { put32(b, 14 + 14, 40); }},
        {"bits beyond the end", [](std::vector<uint8_t>& b, uint32_t) { put32(b, 14 + 10, 0xFFFFFF00u); }},
        {"24 bits per pixel", [](std::vector<uint8_t>& b, uint32_t) { b[14 + 24] = 24; }},
        {"image of width 0",
         [](std::vector<uint8_t>& b, uint32_t) {
             b[14 + 18] = 0;
             b[14 + 19] = 0;
         }},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> b = good;
        c.damage(b, second);
        EXPECT_FALSE(pm::decodeIcon(b.data(), b.size())) << c.what;
    }
    // The undamaged copy must still decode, which shows that each refusal comes from the damage
    // alone.
    EXPECT_TRUE(pm::decodeIcon(good.data(), good.size())) << "the undamaged resource";
}

} // namespace
