// The program icon as a pointer resource in the bitmap-array form: one array
// entry per display class, each with an AND/XOR mask and, for colour icons,
// an image, all with the 12-byte bitmap headers.
#pragma once

#include <QImage>

#include <cstdint>
#include <vector>

namespace icons {

struct IconImage {
    uint16_t cxDisplay = 0; // display class the image is meant for; 0 x 0 for any
    uint16_t cyDisplay = 0;
    int bitCount = 1; // 1: monochrome, the mask alone; 4 or 8: a colour icon
    QImage art;       // the picture at the image's size
};

// The standard 16 colours, and 256 colours made of a 6 x 6 x 6 cube, a grey
// ramp and the 16 standard colours.
std::vector<QRgb> palette16();
std::vector<QRgb> palette256();

// Index of the palette colour nearest to c (squared distance in RGB).
int nearestIndex(const std::vector<QRgb>& palette, QRgb c);

// The whole resource: all array headers first, then the bits.
std::vector<uint8_t> writePointerArray(const std::vector<IconImage>& images);

} // namespace icons
