#include "platform/linux/window_mapping.h"

#include <poll.h>

#include <chrono>

#include <X11/Xatom.h>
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

int ignoreErrors(Display*, XErrorEvent*) { return 0; }

// The window a property names, or 0.
Window namedWindow(Display* display, Window on, Atom property) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, remaining = 0;
  unsigned char* data = nullptr;
  Window named = 0;
  if (XGetWindowProperty(display, on, property, 0, 1, False, XA_WINDOW, &type, &format, &count, &remaining, &data) ==
          Success &&
      data && format == 32 && count == 1)
    named = static_cast<Window>(reinterpret_cast<unsigned long*>(data)[0]);  // 32-bit items come as longs
  if (data) XFree(data);
  return named;
}

// A running manager's check window names itself; a manager that ended leaves the root's
// property naming a window that is gone.
bool windowManagerRuns(Display* display) {
  const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
  const Window named = namedWindow(display, DefaultRootWindow(display), check);
  if (!named) return false;
  XSync(display, False);
  auto previous = XSetErrorHandler(ignoreErrors);
  const bool runs = namedWindow(display, named, check) == named;
  XSync(display, False);
  XSetErrorHandler(previous);
  return runs;
}

}  // namespace

bool mapWindowWithin(void* displayHandle, unsigned long windowHandle, int retryMs, int limitMs) {
  Display* display = static_cast<Display*>(displayHandle);
  Window window = windowHandle;
  using Clock = std::chrono::steady_clock;
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(limitMs);
  for (bool heard = false; !heard && !askToMapAgain(display, window);) {
    const Clock::time_point retry = Clock::now() + std::chrono::milliseconds(retryMs);
    // The window asks for structure events (SDL selects them), so its MapNotify comes here; it
    // goes back for SDL, which marks the window shown when it reads it.
    XEvent event;
    for (Clock::time_point now = Clock::now(); now < retry && now < end; now = Clock::now()) {
      if (XCheckIfEvent(display, &event, isMapNotifyOf, reinterpret_cast<XPointer>(&window))) {
        XPutBackEvent(display, &event);
        heard = true;
        break;
      }
      const Clock::time_point until = retry < end ? retry : end;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count() + 1;
      pollfd ready{ConnectionNumber(display), POLLIN, 0};
      ::poll(&ready, 1, static_cast<int>(left));
    }
    if (!heard && Clock::now() >= end && !mapped(display, window)) return false;
  }
  if (!windowManagerRuns(display)) {
    // A window not yet viewable cannot take the focus; that error is no reason to end.
    XSync(display, False);
    auto previous = XSetErrorHandler(ignoreErrors);
    XSetInputFocus(display, window, RevertToNone, CurrentTime);
    XSync(display, False);
    XSetErrorHandler(previous);
  }
  return true;
}

bool askToMapAgain(void* displayHandle, unsigned long window) {
  Display* display = static_cast<Display*>(displayHandle);
  if (mapped(display, window)) return true;
  XMapRaised(display, window);
  XFlush(display);
  return false;
}

void withdrawWindow(void* displayHandle, unsigned long window) {
  Display* display = static_cast<Display*>(displayHandle);
  XWithdrawWindow(display, window, DefaultScreen(display));
  XSync(display, False);
}

}  // namespace kelva
