#pragma once
// Losing the X display. Xlib's default reaction ends the process at once, from inside whichever
// call on whichever connection noticed, so nothing is saved or stopped. The panel's reaction:
// the window thread runs the shut-down it was given and the process ends with 1. Xlib's handler
// must not return (Xlib then ends the process itself), and the display's calls cannot be used
// any more, so the shut-down must not touch the display.
#include <functional>

namespace kelva {

// Process-wide, as Xlib's handler is: from now on a broken connection noticed on the calling
// (window) thread runs `shutDown` once and ends the process with status 1. Noticed on another
// thread, that thread waits: the window thread's own connection breaks with the same server.
void handleDisplayLoss(std::function<void()> shutDown);
// Gives Xlib back its own handler (after a normal shut-down).
void stopHandlingDisplayLoss();

}  // namespace kelva
