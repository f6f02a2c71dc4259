#pragma once
// Worker results travel to the window thread as SDL user events that own a heap callback; each
// post also counts up a wake counter the window's wait watches. The gate stays shut until the
// window's event type exists and after shut-down: a post then frees its callback without
// running it, and shutting frees every callback still queued.
#include <SDL.h>

#include <memory>
#include <mutex>

#include "platform/post_to_window.h"

namespace kelva {

class WindowPostGate {
public:
  WindowPostGate();
  ~WindowPostGate();

  // After SDL's event system is up; false when no event type is left.
  bool open();
  // Frees the callbacks still queued; later posts fail.
  void shut();
  // The poster for worker threads; it stays safe to call after the gate and window are gone.
  PostToWindow poster() const;
  // Runs the callback of an event of the gate's type and frees it. False for other events.
  bool run(const SDL_Event& event) const;
  // Readable after a post; clearWake makes it unreadable again.
  int wakeFd() const { return state_->wake; }
  void clearWake() const;
  // Waits up to maxWaitMs for a post, then runs every callback queued, without the display.
  void waitForPost(int maxWaitMs) const;
  void runQueued() const;

private:
  struct State {
    State();
    ~State();
    std::mutex lock;
    bool open = false;
    Uint32 type = 0;
    int wake = -1;  // an eventfd
  };
  std::shared_ptr<State> state_;
};

}  // namespace kelva
