#include "platform/linux/window_mapping.h"

#include <poll.h>

#include <chrono>

#include <X11/Xlib.h>

namespace kelva {
namespace {

Bool isMapNotifyOf(Display*, XEvent* event, XPointer window) {
  return event->type == MapNotify && event->xmap.window == *reinterpret_cast<Window*>(window);
}

bool mapped(Display* display, Window window) {
  XWindowAttributes attributes;
  return XGetWindowAttributes(display, window, &attributes) && attributes.map_state != IsUnmapped;
}

}  // namespace

bool mapWindowWithin(void* displayHandle, unsigned long windowHandle, int retryMs, int limitMs) {
  Display* display = static_cast<Display*>(displayHandle);
  Window window = windowHandle;
  if (mapped(display, window)) return true;
  using Clock = std::chrono::steady_clock;
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(limitMs);
  for (;;) {
    XMapRaised(display, window);
    XFlush(display);
    const Clock::time_point retry = Clock::now() + std::chrono::milliseconds(retryMs);
    // The window asks for structure events (SDL selects them), so its MapNotify comes here; it
    // is taken as SDL_ShowWindow would take it.
    XEvent event;
    for (Clock::time_point now = Clock::now(); now < retry && now < end; now = Clock::now()) {
      if (XCheckIfEvent(display, &event, isMapNotifyOf, reinterpret_cast<XPointer>(&window))) return true;
      const Clock::time_point until = retry < end ? retry : end;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count() + 1;
      pollfd ready{ConnectionNumber(display), POLLIN, 0};
      ::poll(&ready, 1, static_cast<int>(left));
    }
    if (mapped(display, window)) return true;
    if (Clock::now() >= end) return false;
  }
}

bool askToMapAgain(void* displayHandle, unsigned long window) {
  Display* display = static_cast<Display*>(displayHandle);
  if (mapped(display, window)) return true;
  XMapRaised(display, window);
  XFlush(display);
  return false;
}

}  // namespace kelva
