#include "platform/linux/panel_window.h"

#include <poll.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/linux/desktop_services.h"
#include "platform/linux/keep_above.h"
#include "platform/linux/window_input.h"
#include "platform/linux/window_mapping.h"
#include "platform/linux/window_placement.h"

// Last: Xlib defines macros (None, KeyPress, ...) that would clash with names above.
#include <SDL_syswm.h>
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace kelva {
namespace {

const Color kBackground{11 / 255.0f, 11 / 255.0f, 13 / 255.0f, 1};

std::optional<float> parseScale(const char* text) {
  if (!text || !*text) return std::nullopt;
  char* end = nullptr;
  const float value = std::strtof(text, &end);
  while (end && (*end == ' ' || *end == '\t')) ++end;
  if (!end || *end != '\0' || !(value >= 0.25f && value <= 8.0f)) return std::nullopt;
  return value;
}

// Reading another client's window may fail because it has just gone away; Xlib's default
// handler would end the program over it.
int ignoreXErrors(Display*, XErrorEvent*) { return 0; }

// The first 32-bit item of a window property, or 0.
unsigned long firstItem(Display* display, Window window, Atom property, Atom type) {
  Atom actualType = None;
  int format = 0;
  unsigned long count = 0, remaining = 0;
  unsigned char* data = nullptr;
  unsigned long value = 0;
  if (XGetWindowProperty(display, window, property, 0, 1, False, type, &actualType, &format, &count, &remaining,
                         &data) == Success &&
      data && format == 32 && count > 0)
    value = reinterpret_cast<unsigned long*>(data)[0];  // 32-bit items come as longs
  if (data) XFree(data);
  return value;
}

}  // namespace

std::optional<float> scaleOverride(const char* text) { return parseScale(text); }

std::optional<float> scaleFromXResources(const char* resources) {
  if (!resources) return std::nullopt;
  static const char key[] = "Xft.dpi:";
  for (const char* line = resources; *line;) {
    if (std::strncmp(line, key, sizeof key - 1) == 0) {
      char* end = nullptr;
      const float dpi = std::strtof(line + sizeof key - 1, &end);
      if (end == line + sizeof key - 1 || !(dpi / 96 >= 0.25f && dpi / 96 <= 8.0f)) return std::nullopt;
      return dpi / 96;
    }
    const char* next = std::strchr(line, '\n');
    if (!next) break;
    line = next + 1;
  }
  return std::nullopt;
}

PanelWindow::PanelWindow(LinuxPlatform& platform, WindowClient& client) : platform_(platform), client_(client) {}

PanelWindow::~PanelWindow() {
  platform_.detachWindow();
  painter_.end();
  if (frame_) cairo_surface_destroy(frame_);
  if (window_) SDL_DestroyWindow(window_);
}

bool PanelWindow::open(std::optional<float> scale) {
  window_ = SDL_CreateWindow("Kelva", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, kPanelWidth, kPanelHeight,
                             SDL_WINDOW_HIDDEN | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!window_) return false;

  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window_, &info) && info.subsystem == SDL_SYSWM_X11) {
    display_ = info.info.x11.display;
    xWindow_ = info.info.x11.window;
  }
  // Where the driver itself scales (drawable larger than the window), that is the scale;
  // otherwise the X resources' font DPI says it; KELVA_SCALE overrides both.
  int windowW = 0, windowH = 0, pixelW = 0, pixelH = 0;
  SDL_GetWindowSize(window_, &windowW, &windowH);
  SDL_GetWindowSizeInPixels(window_, &pixelW, &pixelH);
  pixelRatio_ = windowW > 0 && pixelW > windowW ? static_cast<float>(pixelW) / windowW : 1.0f;
  if (scale)
    scale_ = *scale;
  else if (pixelRatio_ > 1)
    scale_ = pixelRatio_;
  else if (auto fromResources = display_ ? scaleFromXResources(XResourceManagerString(static_cast<Display*>(display_))) : std::nullopt)
    scale_ = *fromResources;
  else
    scale_ = 1;

  const int width = static_cast<int>(std::lround(kPanelWidth * scale_ / pixelRatio_));
  const int height = static_cast<int>(std::lround(kPanelHeight * scale_ / pixelRatio_));
  SDL_SetWindowSize(window_, width, height);
  SDL_SetWindowMinimumSize(window_, width, height);
  SDL_SetWindowMaximumSize(window_, width, height);

  std::vector<ScreenRect> displays;
  for (int i = 0; i < SDL_GetNumVideoDisplays(); ++i) {
    SDL_Rect r;
    if (SDL_GetDisplayBounds(i, &r) == 0) displays.push_back({r.x, r.y, r.w, r.h});
  }
  SDL_Rect usable{0, 0, width, height};
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0 && !displays.empty())
    usable = SDL_Rect{displays[0].x, displays[0].y, displays[0].w, displays[0].h};
  const WindowPosition at =
      chooseWindowPosition(client_.settings(), displays, {usable.x, usable.y, usable.w, usable.h}, width, height);
  // Before the window is mapped this places its frame: a window manager puts the frame's corner
  // where the window asks to be (north-west gravity) and the client area inside it.
  SDL_SetWindowPosition(window_, at.left, at.top);

  showKelvasMark();
  watchActiveWindow();
  client_.setKeepAboveApplier([this] { applyKeepAbove(); });
  // On X11 without SDL_ShowWindow, which can wait for ever; when the window is not mapped in
  // time, the loop runs and goes on asking.
  if (!display_)
    SDL_ShowWindow(window_);
  else if (!mapWindowWithin(display_, xWindow_, kMapRetryMs, kMapWaitMs))
    keepAskingToMap();
  platform_.attachWindow(window_, scale_);
  return true;
}

void PanelWindow::keepAskingToMap() {
  platform_.after(kMapRetryMs / 1000.0, [this] {
    if (!closed_ && !askToMapAgain(display_, xWindow_)) keepAskingToMap();
  });
}

// The task bar and the window switcher show it (on X11 as _NET_WM_ICON).
void PanelWindow::showKelvasMark() {
  const Image* mark = platform_.image(kWindowIcon);
  if (!mark || mark->width <= 0 || mark->height <= 0) return;
  SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint8_t*>(mark->rgba.data()), mark->width,
                                                         mark->height, 32, mark->width * 4, SDL_PIXELFORMAT_RGBA32);
  if (!icon) return;
  SDL_SetWindowIcon(window_, icon);
  SDL_FreeSurface(icon);
}

Pt PanelWindow::logical(int x, int y) const {
  return Pt{static_cast<float>(x) * pixelRatio_ / scale_, static_cast<float>(y) * pixelRatio_ / scale_};
}

bool PanelWindow::turn(int maxWaitMs) {
  if (closed_) return false;
  platform_.reapChildren();
  int wait = platform_.timers().waitMs();
  if (maxWaitMs >= 0 && (wait < 0 || wait > maxWaitMs)) wait = maxWaitMs;
  if (platform_.repaintWanted()) wait = 0;
  SDL_Event event;
  bool got = SDL_PollEvent(&event) == 1;
  if (!got && wait != 0) {
    waitForInput(wait);
    got = SDL_PollEvent(&event) == 1;
  }
  if (got) {
    handle(event);
    while (!closed_ && SDL_PollEvent(&event)) handle(event);
  }
  if (!closed_) platform_.timers().fireIfDue();
  if (!closed_ && platform_.takeRepaint()) paint();
  return !closed_;
}

// SDL's own wait is woken by a worker's post through a second display connection, on the
// worker's thread; that connection might then be the first to find the display gone. This wait
// is woken by the post gate's counter instead, so only the window thread talks to the display.
void PanelWindow::waitForInput(int maxWaitMs) {
  if (!display_) {
    SDL_WaitEventTimeout(nullptr, maxWaitMs);
    return;
  }
  Display* display = static_cast<Display*>(display_);
  XFlush(display);
  if (XPending(display) > 0) return;  // already read from the connection
  pollfd ready[2] = {{ConnectionNumber(display), POLLIN, 0}, {platform_.postGate().wakeFd(), POLLIN, 0}};
  ::poll(ready, 2, maxWaitMs);  // a signal ends it too; SDL turns SIGTERM into its quit event
  platform_.postGate().clearWake();
}

void PanelWindow::handle(const SDL_Event& event) {
  if (platform_.postGate().run(event)) return;
  // Events are queued before they are handled, so the keyboard's state now may be later than
  // the event's; the modifiers follow the key events in queue order instead.
  if (event.type == SDL_KEYDOWN || event.type == SDL_KEYUP) keyMods_ = static_cast<SDL_Keymod>(event.key.keysym.mod);
  const Mods mods = modsOf(keyMods_);
  switch (event.type) {
    case SDL_QUIT:  // the last window closed, or SIGTERM / SIGINT
      close();
      break;
    case SDL_WINDOWEVENT:
      if (event.window.windowID == SDL_GetWindowID(window_)) handleWindowEvent(event.window);
      break;
    case SDL_SYSWMEVENT:
      handleSystemEvent(event);
      break;
    case SDL_MOUSEMOTION:
      lastPointer_ = logical(event.motion.x, event.motion.y);
      client_.mouseMove(lastPointer_, mods);
      break;
    case SDL_MOUSEBUTTONDOWN:
      if (event.button.button != SDL_BUTTON_LEFT) break;
      lastPointer_ = logical(event.button.x, event.button.y);
      SDL_RaiseWindow(window_);  // takes the keyboard focus, as a click on a window does
      SDL_CaptureMouse(SDL_TRUE);
      pressed_ = true;
      client_.mouseDown(lastPointer_, mods, panelClicks(event.button.clicks));
      break;
    case SDL_MOUSEBUTTONUP:
      if (event.button.button != SDL_BUTTON_LEFT || !pressed_) break;
      lastPointer_ = logical(event.button.x, event.button.y);
      pressed_ = false;
      SDL_CaptureMouse(SDL_FALSE);
      client_.mouseUp(lastPointer_, mods);
      break;
    case SDL_MOUSEWHEEL: {
      // Notches that arrive together (one per event on X11) reach the panel as one turn.
      auto notchesOf = [](const SDL_MouseWheelEvent& w) {
        return w.direction == SDL_MOUSEWHEEL_FLIPPED ? -w.preciseY : w.preciseY;
      };
      // The X events behind them (the wheel buttons' releases) only add system events between.
      float notches = notchesOf(event.wheel);
      SDL_PumpEvents();
      SDL_Event ahead[32];
      const int queued = SDL_PeepEvents(ahead, 32, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
      int wheels = 0;
      for (int i = 0; i < queued && (ahead[i].type == SDL_MOUSEWHEEL || ahead[i].type == SDL_SYSWMEVENT); ++i)
        if (ahead[i].type == SDL_MOUSEWHEEL) ++wheels;
      for (SDL_Event next; wheels > 0 && SDL_PeepEvents(&next, 1, SDL_GETEVENT, SDL_MOUSEWHEEL, SDL_MOUSEWHEEL) == 1; --wheels)
        notches += notchesOf(next.wheel);
      if (notches == 0) break;
      int x = 0, y = 0;
      SDL_GetMouseState(&x, &y);
      client_.wheel(logical(x, y), notches, mods);
      break;
    }
    case SDL_KEYDOWN:
      if (auto press = keyPressOf(event.key.keysym.sym, static_cast<SDL_Keymod>(event.key.keysym.mod)))
        client_.keyDown(press->key, modsOf(static_cast<SDL_Keymod>(event.key.keysym.mod)), press->ctrlLetter, press->letter);
      break;
    case SDL_TEXTINPUT:
      for (unsigned point : typedCodePoints(event.text.text, keyMods_, altGrHeld_)) client_.charInput(point);
      break;
    default:
      break;
  }
}

void PanelWindow::handleWindowEvent(const SDL_WindowEvent& event) {
  switch (event.event) {
    case SDL_WINDOWEVENT_CLOSE:
      close();
      break;
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      platform_.repaint();
      break;
    case SDL_WINDOWEVENT_MINIMIZED:
      client_.setActive(false);
      break;
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED:
      client_.setActive(true);
      platform_.repaint();
      break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      keyMods_ = SDL_GetModState();  // keys pressed elsewhere sent us no events
      break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
      if (pressed_) endPress(lastPointer_);
      client_.focusLost();
      break;
    case SDL_WINDOWEVENT_LEAVE:
      client_.mouseLeave();
      break;
    default:
      break;
  }
}

void PanelWindow::endPress(Pt at) {
  pressed_ = false;
  SDL_CaptureMouse(SDL_FALSE);
  client_.mouseUp(at, Mods{});
}

void PanelWindow::close() {
  if (closed_) return;
  if (pressed_) SDL_CaptureMouse(SDL_FALSE);
  closeWithoutDisplay();
}

void PanelWindow::closeWithoutDisplay() {
  if (closed_) return;
  closed_ = true;
  pressed_ = false;
  // The frame's origin, which is where the window opens again: SDL gives the client area's,
  // inside the window manager's borders (none without a window manager).
  int left = 0, top = 0, borderTop = 0, borderLeft = 0;
  SDL_GetWindowPosition(window_, &left, &top);
  if (SDL_GetWindowBordersSize(window_, &borderTop, &borderLeft, nullptr, nullptr) == 0) {
    left -= borderLeft;
    top -= borderTop;
  }
  Json position(Json::Array);
  position.items = {Json(left), Json(top)};
  Json& settings = client_.settings();
  if (settings.kind != Json::Object) settings = Json(Json::Object);
  settings.set("windowPos", std::move(position));
  platform_.saveSettings(settings);
}

void PanelWindow::hide() {
  if (display_)
    withdrawWindow(display_, xWindow_);  // SDL_HideWindow can wait for ever on X11
  else if (window_)
    SDL_HideWindow(window_);
}

void PanelWindow::raise() {
  if (!window_ || closed_) return;
  SDL_RestoreWindow(window_);
  SDL_RaiseWindow(window_);
}

void PanelWindow::paint() {
  int width = 0, height = 0;
  SDL_GetWindowSizeInPixels(window_, &width, &height);
  if (width <= 0 || height <= 0) return;
  if (!frame_ || cairo_image_surface_get_width(frame_) != width || cairo_image_surface_get_height(frame_) != height) {
    if (frame_) cairo_surface_destroy(frame_);
    frame_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  }
  painter_.begin(frame_, scale_);
  painter_.fillRect({0, 0, width / scale_ + 1, height / scale_ + 1}, kBackground);
  client_.paint(painter_);
  painter_.end();
  cairo_surface_flush(frame_);

  SDL_Surface* target = SDL_GetWindowSurface(window_);
  if (!target) return;
  SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(cairo_image_surface_get_data(frame_), width, height, 32,
                                                           cairo_image_surface_get_stride(frame_), SDL_PIXELFORMAT_ARGB8888);
  if (!source) return;
  SDL_SetSurfaceBlendMode(source, SDL_BLENDMODE_NONE);
  SDL_BlitSurface(source, nullptr, target, nullptr);
  SDL_FreeSurface(source);
  SDL_UpdateWindowSurface(window_);
}

// ---- keeping the panel above DaVinci Resolve (X11) ----

void PanelWindow::watchActiveWindow() {
  if (!display_) return;
  Display* display = static_cast<Display*>(display_);
  const Window root = DefaultRootWindow(display);
  XWindowAttributes attributes;
  long mask = 0;
  if (XGetWindowAttributes(display, root, &attributes)) mask = attributes.your_event_mask;
  XSelectInput(display, root, mask | PropertyChangeMask);  // keeps what SDL itself selected
  activeAtom_ = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
  pidAtom_ = XInternAtom(display, "_NET_WM_PID", False);
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
  XFlush(display);
}

void PanelWindow::handleSystemEvent(const SDL_Event& event) {
  if (!display_ || !event.syswm.msg || event.syswm.msg->subsystem != SDL_SYSWM_X11) return;
  const XEvent& x = event.syswm.msg->msg.x11.event;
  if (x.type == KeyPress) {
    // SDL reports AltGr as the right Alt; X11 tells it by the third-level shift's modifier in
    // the state of the key press whose text follows.
    Display* display = static_cast<Display*>(display_);
    const unsigned thirdLevel =
        XkbKeysymToModifiers(display, XK_ISO_Level3_Shift) | XkbKeysymToModifiers(display, XK_Mode_switch);
    altGrHeld_ = (x.xkey.state & thirdLevel) != 0;
    return;
  }
  if (x.type == PropertyNotify && x.xproperty.window == DefaultRootWindow(static_cast<Display*>(display_)) &&
      x.xproperty.atom == activeAtom_)
    activeWindowChanged();
}

void PanelWindow::activeWindowChanged() {
  Display* display = static_cast<Display*>(display_);
  const Window root = DefaultRootWindow(display);
  XSync(display, False);
  auto previous = XSetErrorHandler(ignoreXErrors);
  const Window active = firstItem(display, root, activeAtom_, XA_WINDOW);
  unsigned long pid = 0;
  if (active != 0 && active != xWindow_) pid = firstItem(display, active, pidAtom_, XA_CARDINAL);
  XSync(display, False);
  XSetErrorHandler(previous);
  if (active == 0 || active == xWindow_) return;
  const bool resolve = pid > 0 && pid < 0x7fffffff && isResolveProcess(static_cast<pid_t>(pid));
  switch (topmostChange(floating_, keepAboveOn(client_.settings()), resolve)) {
    case TopmostChange::Float:
      SDL_SetWindowAlwaysOnTop(window_, SDL_TRUE);
      floating_ = true;
      break;
    case TopmostChange::Sink:
      SDL_SetWindowAlwaysOnTop(window_, SDL_FALSE);
      floating_ = false;
      break;
    case TopmostChange::Keep:
      break;
  }
}

void PanelWindow::applyKeepAbove() {
  if (!window_ || !keepAboveOff(client_.settings())) return;
  SDL_SetWindowAlwaysOnTop(window_, SDL_FALSE);
  floating_ = false;
}

}  // namespace kelva
