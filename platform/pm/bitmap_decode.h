// Decoding of the program's picture resources: bitmaps of 8 bits per pixel,
// uncompressed, with a 14-byte file header and a 40-byte information header;
// icons in the bitmap-array form with the 12-byte headers.
#pragma once

#include <QImage>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace pm {

// nullopt for anything that is not such a bitmap or that would need a read
// beyond the given bytes.
std::optional<QImage> decodeBitmap8(const std::uint8_t* data, std::size_t size);

// The image of an icon resource with the most colours, the largest of those
// when several have as many, as ARGB with the transparent parts of its mask
// transparent. nullopt for anything that is not such a resource or that
// would need a read beyond the given bytes.
std::optional<QImage> decodeIcon(const std::uint8_t* data, std::size_t size);

} // namespace pm
