#include "frame_buffers.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

#include "plugin_clock.h"

namespace kelva_adobe {

namespace {

struct Pair {
  std::unique_ptr<float[]> source, destination;
  std::size_t floats = 0;
};

// The kept pair and the thread that frees it once idle. The thread exits when
// nothing is kept; the next pair given back starts another.
struct Retained {
  std::mutex lock;  // everything below
  std::condition_variable changed;
  Pair pair;
  double givenBackAt = 0;  // steady seconds
  std::thread reaper;
  bool reaperDone = true;  // no reaper runs, or it runs no more code under the lock

  ~Retained() {
    // The module may be unloaded: its reaper must not outlive its code.
    std::unique_lock<std::mutex> guard(lock);
    Pair dropped = std::exchange(pair, Pair{});
    std::thread running = std::move(reaper);
    changed.notify_all();
    guard.unlock();
    if (running.joinable()) running.join();
  }
};

Retained& retained() {
  static Retained r;
  return r;
}

// Moves the kept pair out when it has sat unused long enough; called under the lock.
Pair takeIdle(Retained& r) {
  if (r.pair.source && steadySeconds() - r.givenBackAt >= kRetainedIdleSeconds) return std::exchange(r.pair, Pair{});
  return Pair{};
}

void reap() {
  Retained& r = retained();
  std::unique_lock<std::mutex> guard(r.lock);
  Pair dropped;
  while (r.pair.source) {
    dropped = takeIdle(r);
    if (dropped.source) break;
    r.changed.wait_for(guard, std::chrono::duration<double>(r.givenBackAt + kRetainedIdleSeconds - steadySeconds()));
  }
  r.reaperDone = true;
  guard.unlock();  // the pair is freed outside the lock
}

}  // namespace

bool retainsPairOf(std::size_t floats) { return floats <= kMaxRetainedBytes / (2 * sizeof(float)); }

FrameBuffers::FrameBuffers(std::size_t floats) {
  Pair dropped;
  {
    Retained& r = retained();
    std::lock_guard<std::mutex> guard(r.lock);
    if (r.pair.floats == floats && r.pair.source) {
      source_ = std::move(r.pair.source);
      destination_ = std::move(r.pair.destination);
      floats_ = floats;
      r.pair = Pair{};
      return;
    }
    // Another frame size: the kept pair goes before the new one is made.
    dropped = std::exchange(r.pair, Pair{});
  }
  dropped = Pair{};
  source_.reset(new float[floats]);
  destination_.reset(new float[floats]);
  floats_ = floats;
}

FrameBuffers::~FrameBuffers() {
  Pair dropped{std::move(source_), std::move(destination_), floats_};
  if (!retainsPairOf(floats_)) return;
  Retained& r = retained();
  std::lock_guard<std::mutex> guard(r.lock);
  if (r.reaperDone) {
    // The last reaper has left the lock for good, so joining it here is short.
    if (r.reaper.joinable()) r.reaper.join();
    try {
      r.reaper = std::thread(reap);
    } catch (...) {
      return;  // without a reaper nothing would free a kept pair: it goes now
    }
    r.reaperDone = false;
  }
  // The newest pair stays: the next frame is most likely the same size.
  std::swap(dropped, r.pair);
  r.givenBackAt = steadySeconds();
}

std::size_t retainedFrameBytes() {
  Retained& r = retained();
  std::lock_guard<std::mutex> guard(r.lock);
  return r.pair.source ? r.pair.floats * 2 * sizeof(float) : 0;
}

void releaseRetainedFrameBuffers() {
  Retained& r = retained();
  Pair dropped;
  std::lock_guard<std::mutex> guard(r.lock);
  dropped = std::exchange(r.pair, Pair{});
  r.changed.notify_all();  // the reaper finds nothing kept and exits
}

void releaseIdleFrameBuffers() {
  Retained& r = retained();
  Pair dropped;
  std::lock_guard<std::mutex> guard(r.lock);
  dropped = takeIdle(r);
}

void wakeFrameBufferReaperForTests() {
  Retained& r = retained();
  std::lock_guard<std::mutex> guard(r.lock);
  r.changed.notify_all();
}

}  // namespace kelva_adobe
