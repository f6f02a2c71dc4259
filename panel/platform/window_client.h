#pragma once
// What the window and its loop call on the panel: its input, paint and life-cycle entry points
// and the few parts of its store that the window itself uses. PanelWindowClient adapts any
// panel with the usual members (the program's Panel, a test's recording panel) to it.
#include <functional>
#include <memory>
#include <utility>

#include "json.h"
#include "platform/painter.h"
#include "platform/types.h"

namespace kelva {

class WindowClient {
public:
  virtual ~WindowClient() = default;

  // Once, after the window is shown.
  virtual void start() = 0;
  virtual void paint(Painter& painter) = 0;
  virtual void mouseMove(Pt p, Mods mods) = 0;
  virtual void mouseDown(Pt p, Mods mods, int clicks) = 0;
  virtual void mouseUp(Pt p, Mods mods) = 0;
  virtual void wheel(Pt p, float notches, Mods mods) = 0;
  virtual void mouseLeave() = 0;
  virtual void charInput(unsigned codePoint) = 0;
  virtual bool keyDown(Key key, Mods mods, bool ctrlLetter, char letter) = 0;
  virtual void focusLost() = 0;

  // The store's side: the settings object (window position, keep-above), whether the window is
  // shown (false while minimised), and the stop after the loop has ended.
  virtual Json& settings() = 0;
  virtual void setActive(bool active) = 0;
  virtual void stop() = 0;
  // The window has closed: the user's last action is finished (a press released, a drag's last
  // value and its group's end sent). settled() holds once all of it has been answered.
  virtual void close() = 0;
  virtual bool settled() = 0;
  // Installs the window's keep-above applier, which the panel calls after changing "keepAbove".
  virtual void setKeepAboveApplier(std::function<void()> apply) = 0;
};

template <class PanelType>
class PanelWindowClient final : public WindowClient {
public:
  explicit PanelWindowClient(PanelType& panel) : panel_(panel) {}
  // Owns the panel: it is destroyed with the client.
  explicit PanelWindowClient(std::unique_ptr<PanelType> panel) : owned_(std::move(panel)), panel_(*owned_) {}

  void start() override { panel_.start(); }
  void paint(Painter& painter) override { panel_.paint(painter); }
  void mouseMove(Pt p, Mods mods) override { panel_.mouseMove(p, mods); }
  void mouseDown(Pt p, Mods mods, int clicks) override { panel_.mouseDown(p, mods, clicks); }
  void mouseUp(Pt p, Mods mods) override { panel_.mouseUp(p, mods); }
  void wheel(Pt p, float notches, Mods mods) override { panel_.wheel(p, notches, mods); }
  void mouseLeave() override { panel_.mouseLeave(); }
  void charInput(unsigned codePoint) override { panel_.charInput(codePoint); }
  bool keyDown(Key key, Mods mods, bool ctrlLetter, char letter) override {
    return panel_.keyDown(key, mods, ctrlLetter, letter);
  }
  void focusLost() override { panel_.focusLost(); }

  Json& settings() override { return panel_.store.settings; }
  void setActive(bool active) override { panel_.store.setActive(active); }
  void stop() override { panel_.store.stop(); }
  void close() override { panel_.close(); }
  bool settled() override { return panel_.store.settled(); }
  void setKeepAboveApplier(std::function<void()> apply) override { panel_.onKeepAboveChanged = std::move(apply); }

private:
  std::unique_ptr<PanelType> owned_;
  PanelType& panel_;
};

}  // namespace kelva
