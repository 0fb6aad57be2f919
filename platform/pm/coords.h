// Dialog units and the mapping between PM coordinates (origin at the lower
// left of the parent, y up) and Qt's (origin at the top left, y down).
#pragma once

#include "platform/os2def.h"

#include <QRect>

#include <optional>

namespace pm {

// The character cell that dialog units are measured in: a horizontal unit is
// a quarter of cxChar, a vertical unit an eighth of cyChar.
struct DialogUnitBase {
    int cxChar;
    int cyChar;
};
// From the system font (QApplication::font()) unless set.
DialogUnitBase dialogUnitBase();
// Tests fix the cell so that pixel positions are known; nullopt goes back
// to the system font.
void setDialogUnitBase(std::optional<DialogUnitBase> base);

LONG dialogUnitsToPixelsX(LONG du);
LONG dialogUnitsToPixelsY(LONG du);

// The rectangle the desktop stands for: the primary screen.
QRect desktopRect();

// A top-level window: PM coordinates relative to the desktop.
QRect topLevelToQt(LONG x, LONG y, LONG cx, LONG cy);
void topLevelFromQt(const QRect& r, LONG* x, LONG* y, LONG* cx, LONG* cy);
// A child window: PM coordinates relative to a parent of the given height.
QRect childToQt(LONG x, LONG y, LONG cx, LONG cy, LONG parentHeight);

} // namespace pm
