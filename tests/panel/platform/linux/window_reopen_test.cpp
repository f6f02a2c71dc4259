// Where the panel window reopens: closing and starting again leave its frame where it was moved
// to, under a reparenting window manager (openbox) and without one, also when it was closed while
// minimised.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <string>
#include <thread>

#include "running_panel.h"

extern char** environ;

namespace {

using kelva_test::readFile;
using kelva_test::RunningPanel;
using kelva_test::settingsPath;

struct Origin {
  int x, y;
};

// The top-level window that holds the panel's: the window manager's frame, or the panel's own
// window without a window manager.
Origin frameOrigin(Display* x, Window w) {
  for (;;) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(x, w, &root, &parent, &children, &count)) break;
    if (children) XFree(children);
    if (parent == root) break;
    w = parent;
  }
  XWindowAttributes a{};
  XGetWindowAttributes(x, w, &a);
  return {a.x, a.y};
}

bool minimised(SDL_Window* window) { return (SDL_GetWindowFlags(window) & SDL_WINDOW_MINIMIZED) != 0; }

// Whether the window manager has let go of every window it managed. Each round's window may get
// the number the last round's had, and a manager that has not yet let go of that one takes the new
// window for it.
bool managesNoWindow() {
  Display* x = XOpenDisplay(nullptr);
  if (!x) return false;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, remaining = 0;
  unsigned char* data = nullptr;
  XGetWindowProperty(x, DefaultRootWindow(x), XInternAtom(x, "_NET_CLIENT_LIST", False), 0, 1024, False, XA_WINDOW,
                     &type, &format, &count, &remaining, &data);
  if (data) XFree(data);
  XCloseDisplay(x);
  return count == 0;
}

std::string savedAt(Origin at) {
  return R"({"keepAbove":false,"windowPos":[)" + std::to_string(at.x) + "," + std::to_string(at.y) + "]}";
}

// Three rounds of start, move and close: each finds the frame where the round before left it,
// moves it somewhere new and saves that place.
void reopenThreeTimes(bool managed, bool closeMinimised) {
  Origin expected{300, 200};
  std::string settings = savedAt(expected);
  for (int round = 1; round <= 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    if (managed) {
      bool free = managesNoWindow();
      for (int i = 0; i < 500 && !free; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        free = managesNoWindow();
      }
      ASSERT_TRUE(free) << "the window manager let the last window go";
    }
    RunningPanel p(settings.c_str());
    ASSERT_EQ(p.started, -1);
    SDL_Window* window = p.program.window()->sdlWindow();
    if (managed) {
      ASSERT_TRUE(p.pumpUntil([&] {
        int top = 0;
        return SDL_GetWindowBordersSize(window, &top, nullptr, nullptr, nullptr) == 0 && top > 0;
      })) << "the window manager framed the window";
    }
    const Origin frame = frameOrigin(p.x, p.window);
    EXPECT_EQ(frame.x, expected.x);
    EXPECT_EQ(frame.y, expected.y);
    // As a user moves it: asked of the window manager, which puts the frame's corner there
    // (north-west gravity); without one the window itself goes there.
    const Origin moved{expected.x + 70 * round, expected.y + 40 * round};
    XMoveWindow(p.x, p.window, moved.x, moved.y);
    ASSERT_TRUE(p.pumpUntil([&] {
      const Origin now = frameOrigin(p.x, p.window);
      return now.x == moved.x && now.y == moved.y;
    })) << "the frame went where it was moved";
    ASSERT_TRUE(p.caughtUp());
    if (closeMinimised) {
      if (managed) {
        SDL_MinimizeWindow(window);
      } else {  // what a window manager does when it iconifies a window
        const Atom state = XInternAtom(p.x, "_NET_WM_STATE", False);
        Atom hidden = XInternAtom(p.x, "_NET_WM_STATE_HIDDEN", False);
        XChangeProperty(p.x, p.window, state, XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&hidden), 1);
      }
      ASSERT_TRUE(p.pumpUntil([&] { return minimised(window); }));
    }
    p.pressCloseButton();
    ASSERT_TRUE(p.pumpUntil([&] { return p.program.window()->closed(); }));
    settings = readFile(settingsPath());
    EXPECT_EQ(settings, savedAt(moved));
    expected = moved;
  }
}

TEST(PanelWindow, ReopensWhereItClosedWithoutAWindowManager) {
  NEEDS_DISPLAY();
  reopenThreeTimes(false, false);
  reopenThreeTimes(false, true);
}

// openbox manages the test's display while each test runs.
class PanelWindowManaged : public ::testing::Test {
protected:
  void SetUp() override {
    NEEDS_DISPLAY();
    x_ = XOpenDisplay(nullptr);
    ASSERT_NE(x_, nullptr);
    char program[] = "openbox";
    char* argv[] = {program, nullptr};
    ASSERT_EQ(posix_spawnp(&wm_, program, nullptr, nullptr, argv, environ), 0)
        << "openbox is not installed (./build.sh installs it)";
    ASSERT_TRUE(managing()) << "openbox manages the display";
  }
  void TearDown() override {
    if (wm_ > 0) {
      ::kill(wm_, SIGTERM);
      ::waitpid(wm_, nullptr, 0);
    }
    if (x_) XCloseDisplay(x_);
  }

private:
  // Ready once it frames a window of the test's own on its one map request. The supporting
  // manager's property proves nothing: openbox leaves it on the root when it ends, and while it
  // starts it takes map requests and drops them. A manager that handles the request frames the
  // window before mapping it; a window mapped first went up while there was none yet.
  bool managing() {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end) {
      const Window probe = XCreateSimpleWindow(x_, DefaultRootWindow(x_), 0, 0, 10, 10, 0, 0, 0);
      XSelectInput(x_, probe, StructureNotifyMask);
      XMapWindow(x_, probe);
      XSync(x_, False);
      bool framed = false, mapped = false;
      for (int i = 0; i < 100 && !framed && !mapped; ++i) {
        XEvent e;
        if (XCheckWindowEvent(x_, probe, StructureNotifyMask, &e)) {
          framed = e.type == ReparentNotify;
          mapped = e.type == MapNotify;
        } else {
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
      }
      XDestroyWindow(x_, probe);
      XSync(x_, True);  // the probe's events with it
      if (framed) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  Display* x_ = nullptr;
  pid_t wm_ = -1;
};

TEST_F(PanelWindowManaged, ReopensWhereItClosed) { reopenThreeTimes(true, false); }

TEST_F(PanelWindowManaged, ReopensWhereItClosedWhileMinimised) { reopenThreeTimes(true, true); }

}  // namespace
