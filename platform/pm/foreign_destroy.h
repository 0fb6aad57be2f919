// A window of the program destroyed by another X client (a session manager,
// "xdotool windowclose") leaves nothing to show and nothing the user can
// close; the program then ends as it does when its X connection is lost.
#pragma once

namespace pm {

// Watches the X events for it; does nothing on other platforms.
void watchForeignDestroy();

} // namespace pm
