#include "platform/linux/panel_program.h"

#include <SDL.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "platform/linux/display_loss.h"
#include "platform/linux/linux_platform.h"
#include "platform/linux/panel_window.h"
#include "platform/linux/single_instance.h"

namespace kelva {
namespace {

// The program's own file, so Resources are found wherever it was started from.
std::string ownPath(const char* argv0) {
  char buffer[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n > 0) return std::string(buffer, static_cast<std::size_t>(n));
  return argv0 ? argv0 : "";
}

// How long a closing panel waits for the host to answer the user's last action.
constexpr double kSettleSeconds = 2.0;

// Without a display SDL falls back to drivers that draw nowhere; unless one was asked for by
// name, that means there is no display.
bool hasDisplay() {
  const char* driver = SDL_GetCurrentVideoDriver();
  const char* chosen = std::getenv("SDL_VIDEODRIVER");
  if (chosen && *chosen) return true;
  return driver && std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0 &&
         std::strcmp(driver, "evdev") != 0;
}

}  // namespace

bool wantsGlassService(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (argv[i] && (std::strstr(argv[i], "--glass-service") || std::strstr(argv[i], "kelva://glass"))) return true;
  return false;
}

ProgramSetup programSetup(const char* argv0) {
  ProgramSetup setup;
  setup.programPath = ownPath(argv0);
  setup.scale = scaleOverride(std::getenv("KELVA_SCALE"));
  setup.instanceFolder = instanceFolder();
  return setup;
}

PanelProgram::PanelProgram() = default;

PanelProgram::~PanelProgram() {
  if (platform_ || sdlStarted_) finish();
}

int PanelProgram::start(const ProgramSetup& setup, const MakePanel& makePanel) {
  instance_ = std::make_unique<SingleInstance>(setup.instanceFolder);
  if (!instance_->first()) {
    instance_.reset();
    return 0;
  }
  // The window surface is copied to the display as it is; no GPU context is wanted for that.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "Kelva: no display to open the panel window on (%s).\n", SDL_GetError());
    instance_.reset();
    return 1;
  }
  sdlStarted_ = true;
  if (!hasDisplay()) {
    std::fprintf(stderr, "Kelva: no display to open the panel window on (set DISPLAY or WAYLAND_DISPLAY).\n");
    SDL_Quit();
    sdlStarted_ = false;
    instance_.reset();
    return 1;
  }

  platform_ = std::make_unique<LinuxPlatform>(panelPaths(setup.programPath));
  platform_->postGate().open();
  panel_ = makePanel(*platform_);
  platform_->log("Kelva panel 2.1.1 (Linux) starting");

  window_ = std::make_unique<PanelWindow>(*platform_, *panel_);
  if (!window_->open(setup.scale)) {
    std::fprintf(stderr, "Kelva: cannot create the panel window: %s\n", SDL_GetError());
    window_.reset();
    panel_.reset();
    platform_.reset();
    SDL_Quit();
    sdlStarted_ = false;
    instance_.reset();
    return 1;
  }
  PanelWindow* window = window_.get();
  instance_->listen(platform_->poster(), [window] { window->raise(); });
  // A lost display ends the program from inside the display call that found it gone: the
  // position is saved and the panel stopped as at a close, without asking the display anything.
  handleDisplayLoss([this] {
    if (window_) window_->closeWithoutDisplay();
    shutDown();
  });
  handlingDisplayLoss_ = true;
  panel_->start();
  return -1;
}

bool PanelProgram::turn(int maxWaitMs) { return window_ && window_->turn(maxWaitMs); }

void PanelProgram::settleEdits() {
  panel_->close();
  const double deadline = platform_->now() + kSettleSeconds;
  while (!panel_->settled()) {
    const double left = deadline - platform_->now();
    if (!(left > 0)) break;
    int wait = static_cast<int>(std::ceil(left * 1000));
    const int timer = platform_->timers().waitMs();
    if (timer >= 0 && timer < wait) wait = timer;
    // Only bridge lines and other posted results run: the user's input is over. They need no
    // display, so none is read or waited on.
    platform_->postGate().waitForPost(wait);
    platform_->postGate().runQueued();
    platform_->timers().fireIfDue();
  }
}

void PanelProgram::shutDown() {
  if (shutDown_) return;
  shutDown_ = true;
  if (instance_) instance_.reset();  // no more raise requests
  if (panel_) panel_->stop();
  if (window_) window_->painter().forgetImages();
  if (platform_) platform_->log("Kelva panel closed");
}

int PanelProgram::finish() {
  if (!shutDown_ && panel_ && platform_ && window_) {
    instance_.reset();  // no raise requests while the last action settles
    // Nothing is painted while it settles: the window leaves the screen first.
    window_->hide();
    settleEdits();
  }
  shutDown();
  if (platform_) platform_->postGate().shut();  // results still on their way are dropped unrun
  panel_.reset();
  window_.reset();
  platform_.reset();
  if (sdlStarted_) SDL_Quit();
  sdlStarted_ = false;
  if (handlingDisplayLoss_) stopHandlingDisplayLoss();
  handlingDisplayLoss_ = false;
  return 0;
}

int runPanelProgram(const ProgramSetup& setup, const MakePanel& makePanel) {
  PanelProgram program;
  const int early = program.start(setup, makePanel);
  if (early >= 0) return early;
  while (program.turn()) {
  }
  return program.finish();
}

}  // namespace kelva
