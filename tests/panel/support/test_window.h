#pragma once
// The window thread of a test: worker threads post callbacks to it, and the test runs them on
// its own thread until what it waits for has happened. Closing it refuses later posts, as a
// window that is gone does.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/post_to_window.h"

namespace kelva_test {

class TestWindow {
public:
  TestWindow() : state_(std::make_shared<State>()) {}
  ~TestWindow() { close(); }

  kelva::PostToWindow poster() const {
    return [state = state_](std::function<void()> callback) {
      std::lock_guard<std::mutex> lock(state->lock);
      if (state->closed) return false;  // the callback is destroyed unrun by the caller's copy
      state->queue.push_back(std::move(callback));
      state->posted.notify_all();
      return true;
    };
  }

  // Runs posted callbacks, in order, until `done` holds or `limit` has passed without it.
  // The limit only guards against a hang: a passing test never waits it out.
  bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      if (done()) return true;
      std::function<void()> next;
      {
        std::unique_lock<std::mutex> lock(state_->lock);
        // Woken now and then, for conditions that no posted callback changes.
        const auto until = std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(10));
        if (!state_->posted.wait_until(lock, until, [&] { return !state_->queue.empty(); })) {
          if (std::chrono::steady_clock::now() >= deadline) return done();
          continue;
        }
        next = std::move(state_->queue.front());
        state_->queue.pop_front();
      }
      next();
    }
  }

  // Runs what has been posted so far.
  void runPending() {
    for (;;) {
      std::function<void()> next;
      {
        std::lock_guard<std::mutex> lock(state_->lock);
        if (state_->queue.empty()) return;
        next = std::move(state_->queue.front());
        state_->queue.pop_front();
      }
      next();
    }
  }

  // Refuses later posts and drops what waits, unrun.
  void close() {
    std::deque<std::function<void()>> dropped;
    std::lock_guard<std::mutex> lock(state_->lock);
    state_->closed = true;
    dropped.swap(state_->queue);
  }

private:
  struct State {
    std::mutex lock;
    std::condition_variable posted;
    std::deque<std::function<void()>> queue;
    bool closed = false;
  };
  std::shared_ptr<State> state_;
};

}  // namespace kelva_test
