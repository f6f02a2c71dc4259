/*
 * Stands in for the panel behind a window and keeps a log a test can compare. Lifecycle, button,
 * wheel and key calls append a text line to `calls` in arrival order, while paints and pointer
 * moves only raise a counter. The embedded store writes to the same list, so its calls keep their
 * place among the panel's own.
 */
#pragma once
// A panel that writes down every call the window makes on it, one line each.
#include <functional>
#include <string>
#include <vector>

#include "json.h"
#include "platform/painter.h"
#include "platform/platform.h"

namespace kelva_test {

class RecordingPanel {
public:
  struct Store {
    Json settings;
    // Points at the owning panel's `calls`, set in that panel's constructor and used without a
    // check, so the panel has to stay where it was built.
    std::vector<std::string>* calls = nullptr;
    void setActive(bool active) { calls->push_back(active ? "setActive true" : "setActive false"); }
    void stop() { calls->push_back("stop"); }
    bool answered = true;  // the user's last action, as the window closes
    bool settled() const { return answered; }
  };

  explicit RecordingPanel(kelva::Platform* platform) : platform(platform) {
    store.settings = platform->loadSettings();
    store.calls = &calls;
  }

  kelva::Platform* platform;
  std::vector<std::string> calls;
  Store store;
  std::function<void()> onKeepAboveChanged;
  int paints = 0;
  // Drawn on every paint, when set.
  std::function<void(kelva::Painter&)> draw;

  void start() { calls.push_back("start"); }
  void paint(kelva::Painter& painter) {
    ++paints;
    if (draw) draw(painter);
  }
  void mouseMove(kelva::Pt, kelva::Mods) { ++moves; }
  void mouseDown(kelva::Pt p, kelva::Mods m, int clicks) {
    calls.push_back("mouseDown " + std::to_string(clicks) + mods(m));
    lastDown = p;
  }
  void mouseUp(kelva::Pt, kelva::Mods m) { calls.push_back("mouseUp" + mods(m)); }
  void wheel(kelva::Pt p, float notches, kelva::Mods m) {
    char text[32];
    // Two decimals give a fixed text: 1 notch with ctrl held is logged as "wheel 1.00 ctrl".
    std::snprintf(text, sizeof text, "wheel %.2f", notches);
    calls.push_back(text + mods(m));
    lastWheel = p;
  }
  void mouseLeave() { calls.push_back("mouseLeave"); }
  void charInput(unsigned codePoint) { calls.push_back("char " + std::to_string(codePoint)); }
  bool keyDown(kelva::Key key, kelva::Mods m, bool ctrlLetter, char letter) {
    // The key goes in as its enum number, so expected lines depend on the order of kelva::Key.
    std::string line = "key " + std::to_string(static_cast<int>(key)) + mods(m);
    if (ctrlLetter) line += std::string(" letter ") + letter;
    calls.push_back(line);
    return true;
  }
  void focusLost() { calls.push_back("focusLost"); }
  void close() { calls.push_back("close"); }

  int moves = 0;
  kelva::Pt lastDown{-1, -1};
  kelva::Pt lastWheel{-1, -1};

  // The calls whose line starts with `prefix`.
  std::vector<std::string> callsStartingWith(const std::string& prefix) const {
    // Matches keep call order; the prefix "mouse" gathers downs, ups and leaves, and an empty
    // prefix takes every line.
    std::vector<std::string> found;
    for (const std::string& c : calls)
      if (c.rfind(prefix, 0) == 0) found.push_back(c);
    return found;
  }

private:
  // The order is fixed as shift, ctrl, alt, each with a leading space, so shift and alt give "
  // shift alt" and no modifiers add nothing.
  static std::string mods(kelva::Mods m) {
    std::string text;
    if (m.shift) text += " shift";
    if (m.ctrl) text += " ctrl";
    if (m.alt) text += " alt";
    return text;
  }
};

}  // namespace kelva_test
