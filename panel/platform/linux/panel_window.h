#pragma once
// The panel window on SDL2: 372 x 710 logical units, its event loop turn by turn, input
// translated into the panel's calls, one paint per turn through the Cairo painter, and (on
// X11) the watch that floats the panel above DaVinci Resolve.
#include <SDL.h>
#include <cairo.h>

#include <memory>
#include <optional>

#include "platform/linux/cairo_painter.h"
#include "platform/linux/linux_platform.h"
#include "platform/window_client.h"

namespace kelva {

constexpr int kPanelWidth = 372;
constexpr int kPanelHeight = 710;
// Kelva's mark in Resources, the window's icon.
constexpr char kWindowIcon[] = "kelva_icon.png";

// KELVA_SCALE's value as a scale, when it is a number from 0.25 to 8.
std::optional<float> scaleOverride(const char* text);
// The Xft.dpi entry of an X resource text divided by 96, when there is a usable one.
std::optional<float> scaleFromXResources(const char* resources);

class PanelWindow {
public:
  PanelWindow(LinuxPlatform& platform, WindowClient& client);
  ~PanelWindow();
  PanelWindow(const PanelWindow&) = delete;
  PanelWindow& operator=(const PanelWindow&) = delete;

  // Creates the window where the settings put it, at the display's scale (or `scale` when
  // given), shows it and attaches it to the platform. False when SDL cannot make it.
  bool open(std::optional<float> scale);
  // One turn of the loop: waits for an event, a posted result or the timer (at most maxWaitMs
  // when it is not negative), handles what came, runs due timers, paints once if asked to.
  // False once the window has closed.
  bool turn(int maxWaitMs);
  // As the close button: saves the window position with the settings and ends the loop.
  void close();
  // The same for a display that is gone: asks nothing of it.
  void closeWithoutDisplay();
  // Takes the window off the screen, where it would no longer be painted.
  void hide();
  // A second start asked for the panel: restore and raise it.
  void raise();
  // The keep-above applier the panel calls after changing "keepAbove".
  void applyKeepAbove();

  SDL_Window* sdlWindow() const { return window_; }
  float scale() const { return scale_; }
  bool closed() const { return closed_; }
  bool floating() const { return floating_; }
  CairoPainter& painter() { return painter_; }
  // The last painted frame (window pixels, premultiplied ARGB); null before the first paint.
  cairo_surface_t* frame() const { return frame_; }

private:
  void showKelvasMark();
  void keepAskingToMap();
  void waitForInput(int maxWaitMs);
  void handle(const SDL_Event& event);
  void handleWindowEvent(const SDL_WindowEvent& event);
  void handleSystemEvent(const SDL_Event& event);
  void paint();
  Pt logical(int x, int y) const;
  void endPress(Pt at);
  void watchActiveWindow();
  void activeWindowChanged();

  LinuxPlatform& platform_;
  WindowClient& client_;
  CairoPainter painter_;
  SDL_Window* window_ = nullptr;
  cairo_surface_t* frame_ = nullptr;
  float scale_ = 1;
  float pixelRatio_ = 1;  // drawable pixels per window coordinate
  bool closed_ = false;
  bool pressed_ = false;
  Pt lastPointer_;
  SDL_Keymod keyMods_ = KMOD_NONE;
  bool altGrHeld_ = false;  // at the last key press (X11)
  bool floating_ = false;
  // X11 handles of the active-window watch, kept as integers so no X header leaks out.
  void* display_ = nullptr;
  unsigned long xWindow_ = 0;
  unsigned long activeAtom_ = 0;
  unsigned long pidAtom_ = 0;
};

}  // namespace kelva
