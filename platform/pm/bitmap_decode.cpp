#include "platform/pm/bitmap_decode.h"

#include <QColor>

#include <cstring>

namespace pm {
namespace {

constexpr std::size_t kFileHeaderSize = 14;
constexpr std::size_t kInfoHeaderSize = 40;
constexpr std::size_t kColourCount = 256;
constexpr std::size_t kColourTableSize = kColourCount * 4;
// Larger pictures are not resources of this program; the limit keeps a
// damaged header from asking for gigabytes.
constexpr std::uint32_t kMaxSide = 16384;

std::uint32_t u32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

std::uint16_t u16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

} // namespace

std::optional<QImage> decodeBitmap8(const std::uint8_t* data, std::size_t size)
{
    if (!data || size < kFileHeaderSize + kInfoHeaderSize + kColourTableSize)
        return std::nullopt;
    if (data[0] != 'B' || data[1] != 'M')
        return std::nullopt;
    const std::uint32_t pixelOffset = u32(data + 10);
    const std::uint8_t* info = data + kFileHeaderSize;
    const std::uint32_t headerSize = u32(info);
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
    const std::size_t stride = (std::size_t(width) + 3) / 4 * 4;
    const std::size_t pixelBytes = stride * std::size_t(height);
    if (pixelOffset < kFileHeaderSize + kInfoHeaderSize + kColourTableSize || pixelOffset > size ||
        size - pixelOffset < pixelBytes)
        return std::nullopt;

    QImage image(width, height, QImage::Format_Indexed8);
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
