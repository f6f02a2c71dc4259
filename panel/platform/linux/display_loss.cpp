#include "platform/linux/display_loss.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <thread>
#include <utility>

#include <X11/Xlib.h>

namespace kelva {
namespace {

// Written on the window thread while none of its display calls runs.
std::function<void()> gShutDown;
std::atomic<std::thread::id> gWindowThread{};
XIOErrorHandler gXlibHandler = nullptr;
bool gHandling = false;

int displayConnectionBroken(Display*) {
  if (std::this_thread::get_id() != gWindowThread.load()) {
    // Returning would let Xlib end the process right here, without the shut-down.
    for (;;) ::pause();
  }
  static bool shuttingDown = false;  // a display call made during the shut-down comes back here
  if (!shuttingDown) {
    shuttingDown = true;
    if (gShutDown) gShutDown();
  }
  std::fflush(nullptr);
  ::_exit(1);  // other threads still run: no static destructors under their feet
}

}  // namespace

void handleDisplayLoss(std::function<void()> shutDown) {
  gShutDown = std::move(shutDown);
  gWindowThread = std::this_thread::get_id();
  if (!gHandling) gXlibHandler = XSetIOErrorHandler(displayConnectionBroken);
  gHandling = true;
}

void stopHandlingDisplayLoss() {
  if (!gHandling) return;
  XSetIOErrorHandler(gXlibHandler);
  gHandling = false;
  gWindowThread = std::thread::id();
  gShutDown = nullptr;
}

}  // namespace kelva
