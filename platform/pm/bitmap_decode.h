// Decoding of the program's bitmap resources: 8 bits per pixel, uncompressed,
// a 14-byte file header and a 40-byte information header.
#pragma once

#include <QImage>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace pm {

// nullopt for anything that is not such a bitmap or that would need a read
// beyond the given bytes.
std::optional<QImage> decodeBitmap8(const std::uint8_t* data, std::size_t size);

} // namespace pm
