// The FATTRS record of the multi-line edit's font, to and from a real font.
#pragma once

#include "platform/pmwin.h"

#include <QFont>

namespace pm {

// The record of a font: its family as the face name (code page 437, cut to
// FACESIZE - 1 bytes), its height in pixels as lMaxBaselineExt, its average
// character width, and the italic, underscore, strikeout and bold flags.
FATTRS fattrsFromFont(const QFont& font);

// The font a record asks for, built on base: a field that the record leaves
// empty or gives out of range (no face name, a height of no sensible size)
// keeps base's value.
QFont fontFromFattrs(const FATTRS& attrs, const QFont& base);

// The same font with its size given in whole pixels. A font kept this way
// gives back an equal record after a round through fattrsFromFont and
// fontFromFattrs.
QFont pixelSizedFont(const QFont& font);

} // namespace pm
