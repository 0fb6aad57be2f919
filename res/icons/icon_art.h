// The program's icon, drawn at any size from one description so that the
// small indexed images and the desktop's PNGs show the same picture.
#pragma once

#include "pointer_array.h"

#include <QImage>

#include <vector>

namespace icons {

enum class Colours {
    Full,       // gradients and smooth edges, for the desktop's PNGs and 256 colours
    Standard16, // flat areas in colours of the standard 16 and hard edges, so
                // that the 16-colour images need no approximation
};

// The icon at width x height pixels, premultiplied ARGB with a transparent
// surround. A non-square size stretches the picture, as the 32 x 16 image for
// displays with tall pixels needs.
QImage renderIcon(int width, int height, Colours colours = Colours::Full);

// The five images of the program icon, one per display class: 64 x 64 and
// twice 32 x 32 in 16 colours, 64 x 64 in 256 colours, 32 x 16 monochrome.
std::vector<IconImage> appIconImages();

} // namespace icons
