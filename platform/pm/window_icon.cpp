#include "platform/pm/window_icon.h"

#include <QApplication>
#include <QIcon>
#include <QPixmap>

#include <cstddef>

// Generated at build time from the same drawing as the installed icons.
extern const unsigned char tirvosaWindowIconPng[];
extern const std::size_t tirvosaWindowIconPngSize;

namespace pm {

void installWindowIcon()
{
    QPixmap builtIn;
    builtIn.loadFromData(tirvosaWindowIconPng, static_cast<uint>(tirvosaWindowIconPngSize), "PNG");
    // A program run from its build folder has no installed icon; the theme
    // lookup then gives the built-in picture back.
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("tirvosa"), QIcon(builtIn)));
}

} // namespace pm
