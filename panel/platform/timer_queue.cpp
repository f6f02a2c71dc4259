/*
 * Keeps callbacks in a multimap keyed by due time and works out when its owner should wake next.
 * Once a window is attached, adding an entry re-arms for the earliest one; fire() runs what is due
 * and arms again. It never sleeps itself, so callbacks run only inside the owner's calls to fire()
 * or fireIfDue().
 */
#include "platform/timer_queue.h"

#include <cmath>
#include <utility>

namespace kelva {

TimerQueue::TimerQueue(Clock clock) : clock_(std::move(clock)) {}

void TimerQueue::add(double seconds, std::function<void()> callback) {
  if (!callback) return;
  const double delay = seconds > 0 ? seconds : 0;  // NaN fails the comparison too
  // upper_bound keeps equal due times in the order they were added.
  const double due = now() + delay;
  timers_.emplace_hint(timers_.upper_bound(due), due, std::move(callback));
  if (windowExists_) arm();
}

void TimerQueue::attachWindow() {
  windowExists_ = true;
  if (!timers_.empty()) arm();
}

void TimerQueue::arm() {
  if (timers_.empty()) {
    armed_ = false;
    return;
  }
  const double start = now();
  const double due = timers_.begin()->first;
  const double ms = (due - start) * 1000.0;
  armed_ = true;
  // An entry two hours ahead arms for 3600000 ms; that firing finds nothing due and arms again for
  // the second hour.
  if (ms > static_cast<double>(maxArmMs)) {
    armedMs_ = maxArmMs;
    fireAt_ = start + static_cast<double>(maxArmMs) / 1000.0;
    return;
  }
  armedMs_ = ms > 1 ? static_cast<long long>(std::ceil(ms)) : 1;
  fireAt_ = due > start ? due : start;
}

int TimerQueue::fire() {
  armed_ = false;
  int ran = 0;
  while (ran < maxCallbacksPerDispatch && !timers_.empty()) {
    auto first = timers_.begin();
    if (first->first > now()) break;
    // Moved out and erased before the call, because the callback may add entries or clear the
    // queue.
    std::function<void()> callback = std::move(first->second);
    timers_.erase(first);
    ++ran;
    callback();
  }
  if (windowExists_) arm();
  return ran;
}

bool TimerQueue::fireIfDue() {
  if (!armed_ || now() < fireAt_) return false;
  fire();
  return true;
}

int TimerQueue::waitMs() const {
  if (!armed_) return -1;
  const double ms = std::ceil((fireAt_ - now()) * 1000.0);
  if (!(ms > 0)) return 0;
  return ms > static_cast<double>(maxArmMs) ? static_cast<int>(maxArmMs) : static_cast<int>(ms);
}

void TimerQueue::clear() {
  timers_.clear();
  armed_ = false;
}

}  // namespace kelva
