#include "platform/linux/window_post.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace kelva {

WindowPostGate::State::State() : wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

WindowPostGate::State::~State() {
  if (wake >= 0) ::close(wake);
}

WindowPostGate::WindowPostGate() : state_(std::make_shared<State>()) {}

WindowPostGate::~WindowPostGate() { shut(); }

bool WindowPostGate::open() {
  std::lock_guard<std::mutex> hold(state_->lock);
  if (state_->type == 0) {
    const Uint32 type = SDL_RegisterEvents(1);
    if (type == static_cast<Uint32>(-1)) return false;
    state_->type = type;
  }
  state_->open = true;
  return true;
}

void WindowPostGate::shut() {
  std::lock_guard<std::mutex> hold(state_->lock);
  if (!state_->open) return;
  state_->open = false;
  // Posts happen under the lock, so nothing new arrives while the queue is emptied.
  SDL_Event events[64];
  int n;
  while ((n = SDL_PeepEvents(events, 64, SDL_GETEVENT, state_->type, state_->type)) > 0)
    for (int i = 0; i < n; ++i) delete static_cast<std::function<void()>*>(events[i].user.data1);
}

PostToWindow WindowPostGate::poster() const {
  std::shared_ptr<State> state = state_;
  return [state](std::function<void()> callback) {
    std::lock_guard<std::mutex> hold(state->lock);
    if (!state->open || !callback) return false;
    SDL_Event event{};
    event.type = state->type;
    auto* record = new std::function<void()>(std::move(callback));
    event.user.data1 = record;
    if (SDL_PushEvent(&event) != 1) {
      delete record;
      return false;
    }
    const std::uint64_t one = 1;
    if (state->wake >= 0 && ::write(state->wake, &one, sizeof one) < 0) {
      // Only a counter at its limit refuses, and that one is readable already.
    }
    return true;
  };
}

void WindowPostGate::waitForPost(int maxWaitMs) const {
  pollfd ready{state_->wake, POLLIN, 0};  // without a counter (-1) it only waits out the time
  ::poll(&ready, 1, maxWaitMs);
  clearWake();
}

void WindowPostGate::runQueued() const {
  if (state_->type == 0) return;
  // Taken from SDL's queue without pumping it, which would read the display.
  SDL_Event event;
  while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, state_->type, state_->type) == 1) run(event);
}

void WindowPostGate::clearWake() const {
  std::uint64_t count = 0;
  if (state_->wake >= 0 && ::read(state_->wake, &count, sizeof count) < 0) {
    // Nothing was posted.
  }
}

bool WindowPostGate::run(const SDL_Event& event) const {
  if (state_->type == 0 || event.type != state_->type) return false;
  std::unique_ptr<std::function<void()>> record(static_cast<std::function<void()>*>(event.user.data1));
  if (record && *record) (*record)();
  return true;
}

}  // namespace kelva
