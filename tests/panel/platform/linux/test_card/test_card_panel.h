#pragma once
// The window tests' stand-in for the panel: a test card that shows what the platform gives the
// panel. It draws every painter operation, the wordmark, the version, the answer of the bridge
// start, the scale and the latest input it received.
#include <deque>
#include <functional>
#include <string>

#include "json.h"
#include "platform/painter.h"
#include "platform/platform.h"
#include "platform/types.h"

namespace kelva {

class Panel {
public:
  // The few store members the window uses.
  struct Store {
    Platform* platform = nullptr;
    Json settings;
    bool active = true;
    void setActive(bool isActive) { active = isActive; }
    void stop();
    bool settled() const { return true; }
  };

  explicit Panel(Platform* platform);

  Store store;
  std::function<void()> onKeepAboveChanged;

  void start();
  void paint(Painter& painter);
  void mouseMove(Pt p, Mods mods);
  void mouseDown(Pt p, Mods mods, int clicks);
  void mouseUp(Pt p, Mods mods);
  void wheel(Pt p, float notches, Mods mods);
  void mouseLeave();
  void charInput(unsigned codePoint);
  bool keyDown(Key key, Mods mods, bool ctrlLetter, char letter);
  void focusLost();
  void close() {}

private:
  void note(const std::string& line);
  void tick();
  void drawShapes(Painter& painter);
  void drawTexts(Painter& painter);
  void drawImages(Painter& painter);

  Platform* platform_;
  std::string bridgeAnswer_ = "not started";
  std::deque<std::string> notes_;
  std::string typed_;
  Pt pointer_{-1, -1};
  bool pressed_ = false;
  int ticks_ = 0;
  Image swatch_;  // a picture made here, changed every second, to show re-uploads
};

}  // namespace kelva
