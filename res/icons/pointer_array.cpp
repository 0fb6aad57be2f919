/*
 * Turns a list of icon images into one byte buffer in the bitmap-array pointer form.
 * writePointerArray works in two passes. The first pass checks each bit count and works out a
 * Layout of byte sizes, so the whole buffer can be allocated zero-filled in one go. The second
 * pass writes each entry's array, file and info headers and palettes forward from offset 0, while
 * the mask and colour bits go to a second cursor that starts where all the headers end. The zero
 * fill is required because writeMask and writeColour only OR bits in and never clear them.
 */
#include "pointer_array.h"

#include <stdexcept>

namespace icons {
namespace {

constexpr uint32_t arrayHeaderSize = 14; // usType, cbSize, offNext, cxDisplay, cyDisplay
constexpr uint32_t fileHeaderSize = 14;  // usType, cbSize, xHotspot, yHotspot, offBits
constexpr uint32_t infoHeaderSize = 12;  // cbFix, cx, cy, cPlanes, cBitCount
// These are the values written into the cbSize fields: 40 = 14 + 14 + 12 for an array entry, and
// 26 = 14 + 12 for a file header with its info header.
constexpr uint32_t arrayStructSize = 40; // array header with its first file and info header
constexpr uint32_t fileStructSize = 26;  // file header with its info header

// Little-endian, low byte first. There is no bounds check: the caller has already sized out from
// the Layout totals.
void put16(std::vector<uint8_t>& out, uint32_t at, uint32_t v)
{
    out[at] = uint8_t(v);
    out[at + 1] = uint8_t(v >> 8);
}

void put32(std::vector<uint8_t>& out, uint32_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out[at + i] = uint8_t(v >> (8 * i));
}

// Rows are padded to a multiple of 32 bits. For example, width 32 at 1 bit gives (32 + 31) / 32 *
// 4 = 4 bytes, width 32 at 4 bits gives 16, and width 20 at 1 bit still takes 4.
uint32_t rowBytes(int width, int bitCount)
{
    return ((uint32_t(width) * uint32_t(bitCount) + 31) / 32) * 4;
}

bool isTransparent(QRgb c)
{
    // Alpha below half counts as transparent. Such pixels set the AND bit and get colour index 0.
    return qAlpha(c) < 128;
}

// Colours over a transparent surround are undone from premultiplication before
// they are matched, so edge pixels keep their hue.
QRgb opaque(QRgb c)
{
    const int a = qAlpha(c);
    // Alpha 0 is returned unchanged, which also avoids dividing by zero. For example,
    // premultiplied red 64 at alpha 128 becomes 64 * 255 / 128 = 127, and qMin caps rounding above
    // 255.
    if (a == 0 || a == 255)
        return c;
    return qRgb(qMin(255, qRed(c) * 255 / a), qMin(255, qGreen(c) * 255 / a), qMin(255, qBlue(c) * 255 / a));
}

bool isLight(QRgb c)
{
    // Used only for monochrome images, where a light opaque pixel sets the XOR bit.
    return qGray(c) >= 128;
}

// Byte counts for one image: both mask halves together, the colour bits, and the palette size. The
// colour fields stay 0 for monochrome.
struct Layout {
    uint32_t maskBits = 0;
    uint32_t colourBits = 0;
    uint32_t paletteEntries = 0;
};

void setBit(std::vector<uint8_t>& out, uint32_t rowStart, int x)
{
    // The leftmost pixel goes in the high bit. For example, x = 10 lands in byte 1 with bit 0x20.
    out[rowStart + uint32_t(x) / 8] |= uint8_t(0x80 >> (x % 8));
}

// Rows bottom first. The lower half of the double-height mask is the XOR mask,
// the upper half the AND mask: AND 1 with XOR 0 lets the background through.
void writeMask(std::vector<uint8_t>& out, uint32_t at, const IconImage& icon)
{
    const QImage& art = icon.art;
    const int w = art.width(), h = art.height();
    const uint32_t stride = rowBytes(w, 1);
    for (int y = 0; y < h; ++y) {
        // Rows are flipped because the file stores them bottom first. For example, with h = 32,
        // source row 0 goes to XOR row 31 and to AND row 63.
        const uint32_t xorRow = at + uint32_t(h - 1 - y) * stride;
        const uint32_t andRow = at + uint32_t(2 * h - 1 - y) * stride;
        for (int x = 0; x < w; ++x) {
            const QRgb c = art.pixel(x, y);
            if (isTransparent(c))
                setBit(out, andRow, x);
            else if (icon.bitCount == 1 && isLight(opaque(c)))
                setBit(out, xorRow, x);
        }
    }
}

void writeColour(std::vector<uint8_t>& out, uint32_t at, const IconImage& icon, const std::vector<QRgb>& pal)
{
    const QImage& art = icon.art;
    const int w = art.width(), h = art.height();
    // At 8 bits a pixel takes a whole byte. At 4 bits two pixels share a byte, the even x in the
    // high nibble, and |= depends on the buffer being zero.
    const uint32_t stride = rowBytes(w, icon.bitCount);
    for (int y = 0; y < h; ++y) {
        const uint32_t row = at + uint32_t(h - 1 - y) * stride;
        for (int x = 0; x < w; ++x) {
            const QRgb c = art.pixel(x, y);
            // Transparent pixels take index 0, which is black in both palettes.
            const int index = isTransparent(c) ? 0 : nearestIndex(pal, opaque(c));
            if (icon.bitCount == 8)
                out[row + uint32_t(x)] = uint8_t(index);
            else if (x % 2 == 0)
                out[row + uint32_t(x) / 2] |= uint8_t(index << 4);
            else
                out[row + uint32_t(x) / 2] |= uint8_t(index);
        }
    }
}

// Writes the 14-byte file header and the 12-byte info header back to back, with the hotspot at (0,
// 0). It returns the offset just past them, where the palette starts. cx and cy are kept to 16
// bits.
uint32_t writeFileHeader(std::vector<uint8_t>& out, uint32_t at, const char type[2], uint32_t offBits, int cx,
                         int cy, int bitCount)
{
    out[at] = uint8_t(type[0]);
    out[at + 1] = uint8_t(type[1]);
    put32(out, at + 2, fileStructSize);
    put16(out, at + 6, 0);
    put16(out, at + 8, 0);
    put32(out, at + 10, offBits);
    put32(out, at + 14, infoHeaderSize);
    put16(out, at + 18, uint32_t(cx));
    put16(out, at + 20, uint32_t(cy));
    put16(out, at + 22, 1);
    put16(out, at + 24, uint32_t(bitCount));
    return at + fileHeaderSize + infoHeaderSize;
}

uint32_t writePalette(std::vector<uint8_t>& out, uint32_t at, const std::vector<QRgb>& pal)
{
    // Three bytes per entry in blue, green, red order with no pad byte, matching the 12-byte info
    // header form.
    for (QRgb c : pal) {
        out[at++] = uint8_t(qBlue(c));
        out[at++] = uint8_t(qGreen(c));
        out[at++] = uint8_t(qRed(c));
    }
    return at;
}

} // namespace

std::vector<QRgb> palette16()
{
    return {qRgb(0, 0, 0),       qRgb(0, 0, 128),   qRgb(0, 128, 0),   qRgb(0, 128, 128),
            qRgb(128, 0, 0),     qRgb(128, 0, 128), qRgb(128, 128, 0), qRgb(192, 192, 192),
            qRgb(128, 128, 128), qRgb(0, 0, 255),   qRgb(0, 255, 0),   qRgb(0, 255, 255),
            qRgb(255, 0, 0),     qRgb(255, 0, 255), qRgb(255, 255, 0), qRgb(255, 255, 255)};
}

std::vector<QRgb> palette256()
{
    std::vector<QRgb> pal;
    // 216 cube colours in steps of 51, then 24 greys from 8 to 238, then the 16 standard colours,
    // giving 256 entries. Black therefore appears more than once; nearestIndex picks its first
    // index.
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b)
                pal.push_back(qRgb(r * 51, g * 51, b * 51));
    for (int i = 0; i < 24; ++i)
        pal.push_back(qRgb(8 + i * 10, 8 + i * 10, 8 + i * 10));
    for (QRgb c : palette16())
        pal.push_back(c);
    return pal;
}

int nearestIndex(const std::vector<QRgb>& palette, QRgb c)
{
    int best = 0;
    int bestDistance = INT32_MAX;
    for (size_t i = 0; i < palette.size(); ++i) {
        const int dr = qRed(c) - qRed(palette[i]);
        const int dg = qGreen(c) - qGreen(palette[i]);
        const int db = qBlue(c) - qBlue(palette[i]);
        const int d = dr * dr + dg * dg + db * db;
        // Strict < keeps the earliest entry on ties. An empty palette yields 0.
        if (d < bestDistance) {
            bestDistance = d;
            best = int(i);
        }
    }
    return best;
}

std::vector<uint8_t> writePointerArray(const std::vector<IconImage>& images)
{
    std::vector<Layout> layouts;
    uint32_t headers = 0;
    uint32_t bits = 0;
    for (const IconImage& icon : images) {
        // Throws before anything is written, so a bad image never produces a partial buffer.
        if (icon.bitCount != 1 && icon.bitCount != 4 && icon.bitCount != 8)
            throw std::invalid_argument("icon images have 1, 4 or 8 bits per pixel");
        Layout l;
        // The mask is double height because the XOR and AND halves are stacked.
        l.maskBits = rowBytes(icon.art.width(), 1) * uint32_t(icon.art.height()) * 2;
        if (icon.bitCount > 1) {
            l.colourBits = rowBytes(icon.art.width(), icon.bitCount) * uint32_t(icon.art.height());
            l.paletteEntries = 1u << icon.bitCount;
        }
        // Each entry has array, file and info headers plus a 2-entry mask palette: 14 + 14 + 12 +
        // 6 = 46 bytes. A colour image adds 26 plus its palette: 74 at 4 bits, 794 at 8 bits. For
        // example, 32 x 32 at 4 bits takes 120 header bytes, 256 mask bytes and 512 colour bytes.
        headers += arrayHeaderSize + fileHeaderSize + infoHeaderSize + 2 * 3;
        if (icon.bitCount > 1)
            headers += fileHeaderSize + infoHeaderSize + l.paletteEntries * 3;
        bits += l.maskBits + l.colourBits;
        layouts.push_back(l);
    }

    std::vector<uint8_t> out(headers + bits, 0);
    uint32_t at = 0;
    uint32_t bitsAt = headers;
    for (size_t i = 0; i < images.size(); ++i) {
        const IconImage& icon = images[i];
        const Layout& l = layouts[i];
        // Kept so that offNext can be patched once this entry's headers are complete.
        const uint32_t entry = at;
        out[at] = 'B';
        out[at + 1] = 'A';
        put32(out, at + 2, arrayStructSize);
        put16(out, at + 10, icon.cxDisplay);
        put16(out, at + 12, icon.cyDisplay);
        at += arrayHeaderSize;

        const int w = icon.art.width(), h = icon.art.height();
        // The mask header is typed "IC" for monochrome and "CI" for colour. It always declares 1
        // bit at twice the height, with a black/white palette.
        at = writeFileHeader(out, at, icon.bitCount == 1 ? "IC" : "CI", bitsAt, w, 2 * h, 1);
        at = writePalette(out, at, {qRgb(0, 0, 0), qRgb(255, 255, 255)});
        writeMask(out, bitsAt, icon);
        bitsAt += l.maskBits;

        if (icon.bitCount > 1) {
            const std::vector<QRgb> pal = icon.bitCount == 4 ? palette16() : palette256();
            at = writeFileHeader(out, at, "CI", bitsAt, w, h, icon.bitCount);
            at = writePalette(out, at, pal);
            writeColour(out, bitsAt, icon, pal);
            bitsAt += l.colourBits;
        }
        // offNext is the absolute offset of the next entry's array header, which begins where this
        // entry's headers end. The last entry gets 0.
        put32(out, entry + 6, i + 1 < images.size() ? at : 0);
    }
    return out;
}

} // namespace icons
