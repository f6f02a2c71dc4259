#pragma once
// The one-shot timer queue behind Platform::after: one shared timeline of callbacks, served by
// a single timer that is always armed for the earliest entry. It runs on the clock it is given
// (seconds, steady), so it works the same under the window loop and under a test's fake clock.
//
// The owner waits until fireTime() and then calls fire(); waitMs() gives that wait for an event
// loop. Until attachWindow() nothing is armed and entries only wait.
#include <cstddef>
#include <functional>
#include <map>

namespace kelva {

class TimerQueue {
public:
  using Clock = std::function<double()>;

  // A dispatch runs at most this many callbacks, so a callback that keeps re-adding itself
  // cannot starve painting and input.
  static constexpr int maxCallbacksPerDispatch = 1000;
  // The timer is armed at most an hour ahead. An entry never runs before its due time: a
  // callback that re-arms itself for the rest of an interval would otherwise spin.
  static constexpr long long maxArmMs = 3600000;

  explicit TimerQueue(Clock clock);

  double now() const { return clock_(); }

  // Adds a callback due `seconds` from now (negative or NaN counts as 0), after every entry with
  // the same due time. An empty callback is dropped: it could only fail when it came due.
  void add(double seconds, std::function<void()> callback);

  // The window exists: arms the timer for entries that were waiting, and from now on after
  // every change of the queue.
  void attachWindow();

  // The timer fired: runs the entries that are due, oldest first, each removed before it is
  // called (so it may add entries, itself included), at most maxCallbacksPerDispatch of them,
  // then re-arms for the earliest remaining entry. Returns how many callbacks ran.
  int fire();

  // Fires when the timer is armed and its time has come. True when it fired.
  bool fireIfDue();

  bool armed() const { return armed_; }
  // The clock reading at which the armed timer fires: the earliest due time (or the reading at
  // arming when that is overdue), or an hour after arming for an entry further ahead.
  double fireTime() const { return fireAt_; }
  // The delay of the latest arming in whole milliseconds, rounded up, at least 1.
  long long armedMs() const { return armedMs_; }
  // Milliseconds an event loop may wait before the timer fires (rounded up, 0 when overdue);
  // -1 when nothing is armed.
  int waitMs() const;

  std::size_t size() const { return timers_.size(); }
  bool empty() const { return timers_.empty(); }
  // Drops every entry without running it (shut-down) and disarms.
  void clear();

private:
  void arm();

  Clock clock_;
  std::multimap<double, std::function<void()>> timers_;
  bool windowExists_ = false;
  bool armed_ = false;
  double fireAt_ = 0;
  long long armedMs_ = 0;
};

}  // namespace kelva
