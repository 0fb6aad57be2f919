// The logo resource must be exactly the bitmap file the window layer and any
// tool expect: 14-byte file header, 40-byte information header, 256-entry
// colour table, 400 x 200 one-byte pixels, bottom row first.
#include "platform/pmres.h"
#include "ui/ids.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>

namespace {

std::uint32_t u32(const BYTE* p)
{
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint16_t u16(const BYTE* p)
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

struct Field {
    const char* name;
    unsigned offset;
    unsigned width; // 2 or 4 bytes
    std::uint32_t value;
};

TEST(LogoBitmap, HeadersHoldTheFixedLayout)
{
    const ResourceBytes logo = ResQueryBitmap(IDB_LOGO);
    ASSERT_NE(logo.data, nullptr);
    ASSERT_EQ(logo.size, 81078u);
    EXPECT_EQ(logo.data[0], 'B');
    EXPECT_EQ(logo.data[1], 'M');

    const Field fields[] = {
        {"file size field", 2, 4, 0},
        {"hot spot x", 6, 2, 0},
        {"hot spot y", 8, 2, 0},
        {"pixel offset", 10, 4, 1078},
        {"header size", 14, 4, 40},
        {"width", 18, 4, 400},
        {"height", 22, 4, 200},
        {"planes", 26, 2, 1},
        {"bits per pixel", 28, 2, 8},
        {"compression", 30, 4, 0},
        {"image size field", 34, 4, 0},
        {"pixels per metre across", 38, 4, 1000},
        {"pixels per metre up", 42, 4, 1000},
        {"colours used", 46, 4, 0},
        {"important colours", 50, 4, 0},
    };
    for (const Field& f : fields) {
        const std::uint32_t actual = f.width == 2 ? u16(logo.data + f.offset) : u32(logo.data + f.offset);
        EXPECT_EQ(actual, f.value) << f.name;
    }
    // The colour table lies between the headers and the pixels.
    EXPECT_EQ(14u + 40u + 256u * 4u, u32(logo.data + 10));
    EXPECT_EQ(u32(logo.data + 10) + 400u * 200u, logo.size);
}

TEST(LogoBitmap, ColourTableEntriesEndInZeroAndThePictureIsNotBlank)
{
    const ResourceBytes logo = ResQueryBitmap(IDB_LOGO);
    ASSERT_EQ(logo.size, 81078u);
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(logo.data[54 + i * 4 + 3], 0) << "colour " << i;

    std::set<BYTE> used(logo.data + 1078, logo.data + logo.size);
    EXPECT_GT(used.size(), 16u);
    // The bottom row comes first: the picture is lighter at the bottom, so
    // the first stored row is lighter (a higher gradient index) on average.
    unsigned firstRow = 0, lastRow = 0;
    for (int x = 0; x < 400; ++x) {
        firstRow += logo.data[1078 + x];
        lastRow += logo.data[1078 + 199 * 400 + x];
    }
    EXPECT_GT(firstRow, lastRow);
}

TEST(LogoBitmap, UnknownIdsHaveNoBitmap)
{
    EXPECT_EQ(ResQueryBitmap(ID_APPICON).data, nullptr);
    EXPECT_EQ(ResQueryBitmap(IDD_LOGO).size, 0u);
}

} // namespace
