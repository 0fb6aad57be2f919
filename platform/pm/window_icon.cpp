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
    // The picture built into the program, not a lookup in the icon theme: the
    // installed theme icon is the same drawing, and reading the theme's index
    // costs milliseconds of start-up before the first window appears. The
    // desktop's menu and task switcher find the themed icon through
    // tirvosa.desktop all the same.
    QPixmap builtIn;
    builtIn.loadFromData(tirvosaWindowIconPng, static_cast<uint>(tirvosaWindowIconPngSize), "PNG");
    QApplication::setWindowIcon(QIcon(builtIn));
}

} // namespace pm
