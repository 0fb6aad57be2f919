/*
 * Turns raw resource bytes into a QImage, or nullopt when anything does not fit. decodeBitmap8
 * reads a single uncompressed 8-bit bitmap. decodeIcon walks a chain of bitmap-array entries,
 * checks each mask and its optional colour image with readCoreBitmap, keeps the best one by
 * better, and draws only that one with paintIcon. Offsets and sizes are checked against the byte
 * count before they are read. Multi-byte fields are little-endian and read with u32 and u16.
 */
#include "platform/pm/bitmap_decode.h"

#include <QColor>

#include <cstring>

namespace pm {
namespace {

constexpr std::size_t kFileHeaderSize = 14;
constexpr std::size_t kInfoHeaderSize = 40;
constexpr std::size_t kColourCount = 256;
// 256 entries of 4 bytes (blue, green, red, spare), so 1024 bytes; all 256 are always read,
// whatever the header's count of colours used.
constexpr std::size_t kColourTableSize = kColourCount * 4;
// Larger pictures are not resources of this program; the limit keeps a
// damaged header from asking for gigabytes.
constexpr std::uint32_t kMaxSide = 16384;

// Least significant byte first: the bytes 01 02 03 04 give 0x04030201.
std::uint32_t u32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

std::uint16_t u16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

// The icon form: an array header ("BA", 14 bytes) per image, then a file
// header (14 bytes) with a 12-byte information header and 3-byte colours for
// the mask, then, for colour icons, the same for the colour image. The mask
// is twice the image's height: XOR rows below, AND rows above.
constexpr std::size_t kArrayHeaderSize = 14;
constexpr std::size_t kIconFileHeaderSize = 14;
constexpr std::size_t kCoreHeaderSize = 12;
constexpr std::uint32_t kMaxIconSide = 1024;
constexpr int kMaxArrayEntries = 64;

struct CoreBitmap {
    std::uint32_t offBits = 0;
    std::uint32_t cx = 0;
    std::uint32_t cy = 0;
    std::uint32_t bitCount = 0;
    const std::uint8_t* colours = nullptr; // 3 bytes each, blue first
    std::size_t end = 0;                   // offset just past the colours
};

// Rows are padded to whole 32-bit words. A width of 20 at 1 bit gives (20+31)/32*4 = 4 bytes; at 4
// bits, (80+31)/32*4 = 12.
std::size_t rowBytes(std::uint32_t width, std::uint32_t bitCount)
{
    return (std::size_t(width) * bitCount + 31) / 32 * 4;
}

// at is the offset of the file header; offBits in that header counts from the start of data. at >
// size is tested first so that size - at cannot wrap.
std::optional<CoreBitmap> readCoreBitmap(const std::uint8_t* data, std::size_t size, std::size_t at)
{
    if (at > size || size - at < kIconFileHeaderSize + kCoreHeaderSize)
        return std::nullopt;
    const std::uint8_t* h = data + at;
    const bool iconType = (h[0] == 'C' && h[1] == 'I') || (h[0] == 'I' && h[1] == 'C');
    // The information header must be the 12-byte form, and the field at +22 must be 1.
    if (!iconType || u32(h + 14) != kCoreHeaderSize || u16(h + 22) != 1)
        return std::nullopt;
    CoreBitmap b;
    b.offBits = u32(h + 10);
    b.cx = u16(h + 18);
    b.cy = u16(h + 20);
    b.bitCount = u16(h + 24);
    if (b.bitCount != 1 && b.bitCount != 4 && b.bitCount != 8)
        return std::nullopt;
    // The height may reach twice the side limit because a mask stacks two halves.
    if (b.cx == 0 || b.cy == 0 || b.cx > kMaxIconSide || b.cy > 2 * kMaxIconSide)
        return std::nullopt;
    const std::size_t colourBytes = (std::size_t(1) << b.bitCount) * 3;
    const std::size_t colours = at + kIconFileHeaderSize + kCoreHeaderSize;
    // colours is at most size here, because of the first check, so this subtraction cannot wrap.
    if (size - colours < colourBytes)
        return std::nullopt;
    b.colours = data + colours;
    b.end = colours + colourBytes;
    // 1024 bytes per row by 2048 rows at most, so the product stays small.
    if (b.offBits > size || size - b.offBits < rowBytes(b.cx, b.bitCount) * b.cy)
        return std::nullopt;
    return b;
}

bool bitAt(const std::uint8_t* row, std::uint32_t x)
{
    // The leftmost pixel is the most significant bit: x = 10 reads byte 1, shifted right by 5.
    return (row[x / 8] >> (7 - x % 8)) & 1;
}

std::uint32_t indexAt(const std::uint8_t* row, std::uint32_t x, std::uint32_t bitCount)
{
    if (bitCount == 8)
        return row[x];
    if (bitCount == 4)
        return x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2] & 0x0F;
    return bitAt(row, x);
}

struct IconEntry {
    CoreBitmap mask;
    std::optional<CoreBitmap> colour;
};

// Colour before size: a 256-colour image is the best picture of a resource.
bool better(const IconEntry& a, const IconEntry& b)
{
    const std::uint32_t bitsA = a.colour ? a.colour->bitCount : 1;
    const std::uint32_t bitsB = b.colour ? b.colour->bitCount : 1;
    if (bitsA != bitsB)
        return bitsA > bitsB;
    // Equal areas give false, so decodeIcon keeps the earlier of two equal entries. cx at most
    // 1024 times cy at most 2048 fits in 32 bits.
    return a.mask.cx * a.mask.cy > b.mask.cx * b.mask.cy;
}

QImage paintIcon(const std::uint8_t* data, const IconEntry& e)
{
    const std::uint32_t w = e.mask.cx;
    // A 32x32 icon has a mask whose cy is 64.
    const std::uint32_t h = e.mask.cy / 2;
    QImage image(int(w), int(h), QImage::Format_ARGB32);
    const std::size_t maskStride = rowBytes(w, 1);
    for (std::uint32_t y = 0; y < h; ++y) {
        // Rows are stored bottom first.
        const std::uint8_t* xorRow = data + e.mask.offBits + std::size_t(h - 1 - y) * maskStride;
        // For the top line (y = 0) this reads stored row h-1 for XOR and row 2h-1 for AND.
        const std::uint8_t* andRow = data + e.mask.offBits + std::size_t(2 * h - 1 - y) * maskStride;
        const std::uint8_t* colourRow =
            e.colour ? data + e.colour->offBits + std::size_t(h - 1 - y) * rowBytes(w, e.colour->bitCount)
                     : nullptr;
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(int(y)));
        for (std::uint32_t x = 0; x < w; ++x) {
            const bool andBit = bitAt(andRow, x);
            const bool xorBit = bitAt(xorRow, x);
            if (andBit) {
                // Screen shows through; where it would be inverted, nothing
                // on this desktop can invert, so it shows through as well.
                line[x] = qRgba(0, 0, 0, 0);
            } else if (colourRow) {
                const std::uint8_t* c = e.colour->colours + indexAt(colourRow, x, e.colour->bitCount) * 3;
                // The colours are stored blue first, so c[2] is red.
                line[x] = qRgb(c[2], c[1], c[0]);
            } else {
                line[x] = xorBit ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
            }
        }
    }
    return image;
}

} // namespace

std::optional<QImage> decodeIcon(const std::uint8_t* data, std::size_t size)
{
    if (!data)
        return std::nullopt;
    std::optional<IconEntry> best;
    std::size_t at = 0;
    for (int n = 0; n < kMaxArrayEntries; ++n) {
        // The size is checked before it is subtracted, so at > size - 14 cannot wrap. The absolute
        // offset of the next entry is at +6.
        if (size < kArrayHeaderSize || at > size - kArrayHeaderSize || data[at] != 'B' || data[at + 1] != 'A')
            return std::nullopt;
        const std::uint32_t next = u32(data + at + 6);
        const std::optional<CoreBitmap> mask = readCoreBitmap(data, size, at + kArrayHeaderSize);
        // The mask must be 1 bit per pixel, with an even height that splits into its two halves.
        if (!mask || mask->bitCount != 1 || mask->cy % 2 != 0)
            return std::nullopt;
        IconEntry entry{*mask, std::nullopt};
        // A type beginning with 'C' ("CI") brings a colour image after the mask; "IC" does not.
        if (data[at + kArrayHeaderSize] == 'C') {
            entry.colour = readCoreBitmap(data, size, mask->end);
            // The colour image must have the mask's width and half its height, so that paintIcon
            // reads no further than was checked.
            if (!entry.colour || entry.colour->cx != mask->cx || entry.colour->cy * 2 != mask->cy)
                return std::nullopt;
        }
        if (!best || better(entry, *best))
            best = entry;
        // A zero link ends the chain. A chain longer than kMaxArrayEntries gives nullopt.
        if (next == 0)
            return paintIcon(data, *best);
        // Entries follow one another; a link backwards would loop.
        if (next <= at)
            return std::nullopt;
        at = next;
    }
    return std::nullopt;
}

std::optional<QImage> decodeBitmap8(const std::uint8_t* data, std::size_t size)
{
    // At least 14 + 40 + 1024 = 1078 bytes.
    if (!data || size < kFileHeaderSize + kInfoHeaderSize + kColourTableSize)
        return std::nullopt;
    if (data[0] != 'B' || data[1] != 'M')
        return std::nullopt;
    const std::uint32_t pixelOffset = u32(data + 10);
    const std::uint8_t* info = data + kFileHeaderSize;
    const std::uint32_t headerSize = u32(info);
    // Read as signed, so a negative (top-down) height fails the check below.
    const auto width = static_cast<std::int32_t>(u32(info + 4));
    const auto height = static_cast<std::int32_t>(u32(info + 8));
    const std::uint16_t planes = u16(info + 12);
    const std::uint16_t bits = u16(info + 14);
    const std::uint32_t compression = u32(info + 16);
    const std::uint32_t coloursUsed = u32(info + 32);
    if (headerSize != kInfoHeaderSize || planes != 1 || bits != 8 || compression != 0)
        return std::nullopt;
    // Only bottom-up pictures, as the resources are written.
    if (width <= 0 || height <= 0 || std::uint32_t(width) > kMaxSide || std::uint32_t(height) > kMaxSide)
        return std::nullopt;
    if (coloursUsed > kColourCount)
        return std::nullopt;
    // 8-bit rows are padded to 4 bytes: width 5 takes 8.
    const std::size_t stride = (std::size_t(width) + 3) / 4 * 4;
    const std::size_t pixelBytes = stride * std::size_t(height);
    // The pixels must start after the full colour table.
    if (pixelOffset < kFileHeaderSize + kInfoHeaderSize + kColourTableSize || pixelOffset > size ||
        size - pixelOffset < pixelBytes)
        return std::nullopt;

    QImage image(width, height, QImage::Format_Indexed8);
    // QImage gives a null image when it cannot allocate the pixels.
    if (image.isNull())
        return std::nullopt;
    QList<QRgb> colours(kColourCount);
    const std::uint8_t* table = info + kInfoHeaderSize;
    for (std::size_t i = 0; i < kColourCount; ++i)
        colours[qsizetype(i)] = qRgb(table[i * 4 + 2], table[i * 4 + 1], table[i * 4]);
    image.setColorTable(colours);
    const std::uint8_t* pixels = data + pixelOffset;
    for (int row = 0; row < height; ++row)
        std::memcpy(image.scanLine(height - 1 - row), pixels + std::size_t(row) * stride, std::size_t(width));
    return image;
}

} // namespace pm
