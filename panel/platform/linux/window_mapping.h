#pragma once
// Showing and hiding the panel window on X11 without waiting for ever. SDL_ShowWindow and
// SDL_HideWindow wait with no limit for the map or unmap to happen; a window manager that is
// still starting (the panel started with the desktop) takes the map request and never acts on
// it, and one that lags behind can unmap the window again before SDL looks. The map request is
// repeated until the window is mapped, so the manager that has since started maps it, and SDL
// hears of the map through its own events.

namespace kelva {

// How often the map request is repeated while the window stays unmapped.
constexpr int kMapRetryMs = 250;
// How long the opening window waits for it before the loop runs with the window still unmapped.
constexpr int kMapWaitMs = 2000;

// Asks for the window to be mapped and raised, and waits at most limitMs for it, asking again
// every retryMs. Whether it is mapped. Without a window manager the window takes the keyboard
// focus, which no manager would give it. The display and window are Xlib's, as integers so no X
// header leaks out.
bool mapWindowWithin(void* display, unsigned long window, int retryMs, int limitMs);

// Asks once more, when the window is still unmapped. Whether it is mapped.
bool askToMapAgain(void* display, unsigned long window);

// Takes the window off the screen (withdrawn, as the ICCCM says) once the display has done it.
void withdrawWindow(void* display, unsigned long window);

}  // namespace kelva
