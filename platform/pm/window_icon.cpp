#include "platform/pm/window_icon.h"

#include "platform/pm/bitmap_decode.h"
#include "platform/pmres.h"

#include <QApplication>
#include <QIcon>
#include <QPixmap>

namespace pm {

void installWindowIcon()
{
    // The original desktop showed a window whose frame loads no icon with
    // the icon of its program file, which is the program's pointer resource
    // 1. Read from the program's own resources rather than looked up in the
    // icon theme: reading the theme's index costs milliseconds of start-up
    // before the first window appears, and the desktop's menu and task
    // switcher find the themed icon (the same drawing) through the desktop
    // entry all the same.
    const ResourceBytes icon = ResQueryPointer(ProgramIconId);
    if (const std::optional<QImage> image = decodeIcon(icon.data, icon.size))
        QApplication::setWindowIcon(QIcon(QPixmap::fromImage(*image)));
}

} // namespace pm
