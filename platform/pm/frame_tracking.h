// "Verschieben" and "Größe ändern" from the system menu: the frame follows
// the arrow keys (and the pointer) until Enter or a click ends the change
// and Esc undoes it, as desktop window menus do. Window managers keep their
// keyboard move to their own menu, so the frame tracks itself.
#pragma once

#include "platform/pmwin.h"

namespace pm {

enum class TrackKind { Move, Size };

// Starts tracking the frame; a frame that is tracked already is left alone.
void trackFrame(HWND frame, TrackKind kind);

} // namespace pm
