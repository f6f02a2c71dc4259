#pragma once
// Showing the panel window on X11 without waiting for ever: a window manager that is still
// starting (the panel started with the desktop) can take the map request and never act on it,
// and SDL_ShowWindow waits for the window to be mapped with no limit. The request is repeated
// until the window is mapped, so the manager that has since started maps it.

namespace kelva {

// How often the map request is repeated while the window stays unmapped.
constexpr int kMapRetryMs = 250;
// How long the opening window waits for it before the loop runs with the window still unmapped.
constexpr int kMapWaitMs = 2000;

// Asks for the window to be mapped and raised, and waits at most limitMs for it, asking again
// every retryMs. Whether it is mapped. The display and window are Xlib's, as integers so no X
// header leaks out.
bool mapWindowWithin(void* display, unsigned long window, int retryMs, int limitMs);

// Asks once more, when the window is still unmapped. Whether it is mapped.
bool askToMapAgain(void* display, unsigned long window);

}  // namespace kelva
