// The panel window under a window manager that is still starting: such a manager takes map
// requests and drops them. A stand-in manager in a child process drops the first requests it
// gets and maps the window on a later one; the panel starts either way and its window is shown.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "running_panel.h"
#include "platform/linux/window_mapping.h"

namespace {

using kelva_test::RunningPanel;

int ignoreErrors(Display*, XErrorEvent*) { return 0; }

// Takes the display's map and configure requests, drops the first `drop` map requests, maps the
// window on the next, and writes a byte to `heard` for every map request. A window whose request
// was dropped and not asked for again within five seconds is mapped anyway, so a panel that
// asks only once still starts (and the test then fails on the count, rather than hanging).
[[noreturn]] void runManager(int drop, int ready, int heard) {
  Display* x = XOpenDisplay(nullptr);
  if (!x) _exit(1);
  XSetErrorHandler(ignoreErrors);
  XSelectInput(x, DefaultRootWindow(x), SubstructureRedirectMask);
  XSync(x, False);
  (void)!::write(ready, "r", 1);
  int requests = 0;
  Window dropped = 0;
  auto droppedAt = std::chrono::steady_clock::now();
  for (;;) {
    while (XPending(x)) {
      XEvent e;
      XNextEvent(x, &e);
      if (e.type == ConfigureRequest) {
        const XConfigureRequestEvent& r = e.xconfigurerequest;
        XWindowChanges changes{r.x, r.y, r.width, r.height, r.border_width, r.above, r.detail};
        XConfigureWindow(x, r.window, static_cast<unsigned>(r.value_mask), &changes);
      } else if (e.type == MapRequest) {
        (void)!::write(heard, "m", 1);
        if (++requests > drop) {
          XMapWindow(x, e.xmaprequest.window);
          dropped = 0;
        } else {
          dropped = e.xmaprequest.window;
          droppedAt = std::chrono::steady_clock::now();
        }
      }
    }
    if (dropped && std::chrono::steady_clock::now() - droppedAt > std::chrono::seconds(5)) {
      XMapWindow(x, dropped);
      dropped = 0;
    }
    XFlush(x);
    pollfd wait{ConnectionNumber(x), POLLIN, 0};
    ::poll(&wait, 1, 100);
  }
}

TEST(PanelWindow, ShowsItselfThoughAStartingWindowManagerDropsItsMapRequests) {
  NEEDS_DISPLAY();
  // Dropped: the first request only; and more than the opening window waits for, so the loop
  // must go on asking.
  const int requestsWhileOpening = kelva::kMapWaitMs / kelva::kMapRetryMs;
  for (int drop : {1, requestsWhileOpening + 2}) {
    SCOPED_TRACE("dropped " + std::to_string(drop));
    int ready[2], heard[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe2(heard, O_NONBLOCK), 0);
    const pid_t manager = ::fork();
    ASSERT_GE(manager, 0);
    if (manager == 0) runManager(drop, ready[1], heard[1]);
    ::close(ready[1]);
    ::close(heard[1]);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1) << "the stand-in manager took the display";
    {
      RunningPanel p;
      ASSERT_EQ(p.started, -1);
      SDL_Window* window = p.program.window()->sdlWindow();
      EXPECT_TRUE(p.pumpUntil([&] { return (SDL_GetWindowFlags(window) & SDL_WINDOW_SHOWN) != 0; }, 1000));
      XWindowAttributes a{};
      XGetWindowAttributes(p.x, p.window, &a);
      EXPECT_EQ(a.map_state, IsViewable);
      int requests = 0;
      while (::read(heard[0], &byte, 1) == 1) ++requests;
      EXPECT_GT(requests, drop) << "the panel asked again after its requests were dropped";
    }
    ::kill(manager, SIGKILL);
    ::waitpid(manager, nullptr, 0);
    ::close(ready[0]);
    ::close(heard[0]);
  }
}

}  // namespace
