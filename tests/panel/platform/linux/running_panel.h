#pragma once
// One panel program started in the test's own process with a recording panel (or the test card),
// plus the test's own connection to the display for input, geometry and screenshots.
#include <gtest/gtest.h>

#include <SDL.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/linux_platform.h"
#include "platform/linux/panel_program.h"
#include "platform/linux/panel_window.h"
#include "recording_panel.h"
#include "test_card/test_card_panel.h"
#include "test_files.h"
#include "test_images.h"

// Last: Xlib's macros clash with names above.
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace kelva_test {

// Returns once the client behind `window` has handled every event the display sent it before
// now: a window manager's ping goes behind them, and SDL answers it on the root window. `wait`
// runs between looks (turning the panel's loop, when it runs in this process). False when no
// answer came within `turns` looks.
inline bool pingedBack(Display* x, Window window, const std::function<void()>& wait, int turns = 3000) {
  const Window root = DefaultRootWindow(x);
  const Atom protocols = XInternAtom(x, "WM_PROTOCOLS", False);
  const Atom ping = XInternAtom(x, "_NET_WM_PING", False);
  static long stamp = 1000;
  const long mine = ++stamp;
  XWindowAttributes rootAttributes{};
  XGetWindowAttributes(x, root, &rootAttributes);
  XSelectInput(x, root, rootAttributes.your_event_mask | SubstructureNotifyMask);
  XEvent request{};
  request.xclient.type = ClientMessage;
  request.xclient.window = window;
  request.xclient.message_type = protocols;
  request.xclient.format = 32;
  request.xclient.data.l[0] = static_cast<long>(ping);
  request.xclient.data.l[1] = mine;
  request.xclient.data.l[2] = static_cast<long>(window);
  XSendEvent(x, window, False, NoEventMask, &request);
  XFlush(x);
  bool answered = false;
  for (int i = 0; i < turns && !answered; ++i) {
    XEvent e;
    while (!answered && XCheckTypedWindowEvent(x, root, ClientMessage, &e))
      answered = e.xclient.message_type == protocols && e.xclient.data.l[0] == static_cast<long>(ping) &&
                 e.xclient.data.l[1] == mine;
    if (!answered) wait();
  }
  XSelectInput(x, root, rootAttributes.your_event_mask);
  XSync(x, False);
  return answered;
}

inline std::string settingsPath() { return std::string(std::getenv("APPDATA")) + "/Kelva/Kelva Panel.json"; }
inline std::string logPath() { return std::string(std::getenv("LOCALAPPDATA")) + "/Kelva/Kelva Panel.log"; }

// One running panel program with a recording panel (or the test card), plus the test's own
// connection to the display for input and screenshots.
class RunningPanel {
  // First, so that it outlives the program that keeps its instance socket there.
  kelva_test::TempFolder folder_;

public:
  explicit RunningPanel(const char* settingsJson = nullptr, std::optional<float> scale = 1.0f, bool testCard = false) {
    // With its parent: a fresh test folder has neither until a panel saved there.
    std::filesystem::create_directories(std::string(std::getenv("APPDATA")) + "/Kelva");
    ::unlink(settingsPath().c_str());
    if (settingsJson) writeFile(settingsPath(), settingsJson);
    ::mkdir((folder_ / "Resources").c_str(), 0700);  // as beside the built program
    writeFile(folder_ / "Resources" + "/" + kelva::kWindowIcon, readFile(KELVA_WINDOW_ICON));
    x = XOpenDisplay(nullptr);
    setup.programPath = folder_ / "kelva";
    setup.scale = scale;
    setup.instanceFolder = folder_.path();
    started = program.start(setup, [this, testCard](kelva::Platform& platform) -> std::unique_ptr<kelva::WindowClient> {
      if (testCard) return std::make_unique<kelva::PanelWindowClient<kelva::Panel>>(std::make_unique<kelva::Panel>(&platform));
      auto recording = std::make_unique<RecordingPanel>(&platform);
      panel = recording.get();
      return std::make_unique<kelva::PanelWindowClient<RecordingPanel>>(std::move(recording));
    });
    if (started == -1) {
      SDL_SysWMinfo info;
      SDL_VERSION(&info.version);
      SDL_GetWindowWMInfo(program.window()->sdlWindow(), &info);
      window = info.info.x11.window;
      settle();
    }
  }
  ~RunningPanel() {
    program.finish();
    if (x) XCloseDisplay(x);
  }

  // Turns the loop until the condition holds (each turn waits at most 10 ms for events).
  bool pumpUntil(const std::function<bool()>& done, int turns = 400) {
    for (int i = 0; i < turns; ++i) {
      if (done()) return true;
      XSync(x, False);
      program.turn(10);
    }
    return done();
  }
  // Turns the loop until the panel has handled every event the display sent it so far.
  bool caughtUp() {
    return pingedBack(x, window, [this] { program.turn(10); });
  }
  // Lets everything already sent reach the panel.
  void settle() {
    XSync(x, False);
    for (int i = 0; i < 8; ++i) program.turn(5);
  }

  struct Geometry {
    int x, y, w, h;
  };
  Geometry geometry() {
    XWindowAttributes a;
    XGetWindowAttributes(x, window, &a);
    int rx = 0, ry = 0;
    Window child;
    XTranslateCoordinates(x, window, DefaultRootWindow(x), 0, 0, &rx, &ry, &child);
    return {rx, ry, a.width, a.height};
  }

  // The window's pixels as straight RGBA, kept as a PNG under the test's folder for review.
  std::vector<std::uint8_t> screenshot(const std::string& name, int* width, int* height) {
    const Geometry g = geometry();
    XImage* image = XGetImage(x, window, 0, 0, g.w, g.h, AllPlanes, ZPixmap);
    std::vector<std::uint8_t> rgba;
    if (!image) return rgba;
    for (int yy = 0; yy < g.h; ++yy)
      for (int xx = 0; xx < g.w; ++xx) {
        const unsigned long p = XGetPixel(image, xx, yy);
        rgba.insert(rgba.end(), {std::uint8_t(p >> 16), std::uint8_t(p >> 8), std::uint8_t(p), 255});
      }
    XDestroyImage(image);
    const std::string folder = std::string(KELVA_TEST_DATA_DIR) + "/screens";
    ::mkdir(folder.c_str(), 0700);
    kelva_test::writeRgbaPng(folder + "/" + name + ".png", g.w, g.h, rgba);
    *width = g.w;
    *height = g.h;
    return rgba;
  }

  // The close button: the window manager's delete request.
  void pressCloseButton() {
    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.window = window;
    close.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = static_cast<long>(XInternAtom(x, "WM_DELETE_WINDOW", False));
    close.xclient.data.l[1] = CurrentTime;
    XSendEvent(x, window, False, NoEventMask, &close);
  }

  void focusPanel() {
    XSetInputFocus(x, window, RevertToPointerRoot, CurrentTime);
    pumpUntil([&] { return SDL_GetKeyboardFocus() == program.window()->sdlWindow(); });
  }
  void pointerTo(int px, int py) {  // window pixels
    const Geometry g = geometry();
    XTestFakeMotionEvent(x, -1, g.x + px, g.y + py, 0);
    settle();
  }
  void key(KeySym sym, bool down) {
    XTestFakeKeyEvent(x, XKeysymToKeycode(x, sym), down, 0);
  }
  void tap(KeySym sym, std::initializer_list<KeySym> held = {}) {
    for (KeySym h : held) key(h, true);
    key(sym, true);
    key(sym, false);
    for (KeySym h : held) key(h, false);
    settle();
  }
  // Gives a spare key code the keysym, so XTest can type characters the layout lacks.
  KeySym mapSpareKey(KeySym sym) {
    int low = 0, high = 0;
    XDisplayKeycodes(x, &low, &high);
    int perCode = 0;
    KeySym* map = XGetKeyboardMapping(x, low, high - low + 1, &perCode);
    int spare = 0;
    for (int code = high; code >= low && !spare; --code) {
      bool empty = true;
      for (int i = 0; i < perCode; ++i) empty = empty && map[(code - low) * perCode + i] == NoSymbol;
      if (empty) spare = code;
    }
    XFree(map);
    KeySym syms[] = {sym, sym};
    XChangeKeyboardMapping(x, spare, 2, syms, 1);
    settle();
    return sym;
  }

  kelva::ProgramSetup setup;
  kelva::PanelProgram program;
  int started = -2;
  RecordingPanel* panel = nullptr;
  Display* x = nullptr;
  Window window = 0;
};

inline bool haveDisplay() { return std::getenv("DISPLAY") && *std::getenv("DISPLAY"); }

#define NEEDS_DISPLAY() \
  if (!kelva_test::haveDisplay()) GTEST_SKIP() << "needs a display: run under xvfb-run"

}  // namespace kelva_test
