/*
 * Checks a timer queue that keeps callbacks by due time and arms one timer for the earliest of
 * them. The tests own the clock, a plain number of seconds, so nothing here sleeps and due times
 * can be hit exactly. Adding an entry arms the timer once a window is attached; firing then runs
 * what is due and arms again for what is left. Two rules shape most cases: no callback runs before
 * its time, and a single arming lasts an hour at most.
 */
#include "platform/timer_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

// A queue on a clock the test moves by hand, with its window already there.
struct FakeClockQueue {
  double t = 10.0;
  // The queue reads t through this pointer at each look, so the object has to stay where it was
  // built and must not be copied.
  kelva::TimerQueue queue{[this] { return t; }};
  FakeClockQueue() { queue.attachWindow(); }
  // Moves the clock to the armed time and fires.
  int fireWhenArmed() {
    // The larger of the two is taken so that the clock never runs backwards when the armed time
    // has already passed.
    t = std::max(t, queue.fireTime());
    return queue.fire();
  }
};

TEST(TimerQueue, EqualDueTimesRunInTheOrderAdded) {
  // The entries go in as c, a, b, d, so the order seen comes from the due time first and from the
  // order of adding only between equals.
  FakeClockQueue q;
  std::string order;
  q.queue.add(0.2, [&] { order += 'c'; });
  q.queue.add(0, [&] { order += 'a'; });
  q.queue.add(0, [&] { order += 'b'; });
  q.queue.add(0.2, [&] { order += 'd'; });
  q.fireWhenArmed();
  EXPECT_EQ(order, "ab");
  q.t += 0.2;
  q.queue.fire();
  EXPECT_EQ(order, "abcd");
}

// The reported delay lies between 1 ms and an hour. A thirtieth of a second is 33.3 ms and reports
// 34, while the firing time stays exact; 3600.5 seconds is cut to 3600, and zero, negative and NaN
// delays are due at once.
TEST(TimerQueue, ArmingDelayFollowsTheEarliestEntry) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The timer fires at the due time itself, never before it; the delay it reports is rounded up.
  struct Case {
    double delay;
    long long armedMs;
    double firesAfter;
  } cases[] = {
      {0, 1, 0},           {-5, 1, 0},          {nan, 1, 0},           {-inf, 1, 0},
      {0.0005, 1, 0.0005}, {0.0015, 2, 0.0015}, {0.0107, 11, 0.0107},  {1.0 / 30, 34, 1.0 / 30},
      {2.5, 2500, 2.5},    {3600, 3600000, 3600}, {3600.5, 3600000, 3600}, {7200, 3600000, 3600},
      {inf, 3600000, 3600},
  };
  for (const Case& c : cases) {
    FakeClockQueue q;
    q.queue.add(c.delay, [] {});
    EXPECT_TRUE(q.queue.armed()) << c.delay;
    EXPECT_EQ(q.queue.armedMs(), c.armedMs) << c.delay;
    EXPECT_DOUBLE_EQ(q.queue.fireTime(), q.t + c.firesAfter) << c.delay;
  }
}

TEST(TimerQueue, NegativeAndNaNDelaysRunAtTheFirstFiring) {
  FakeClockQueue q;
  int ran = 0;
  q.queue.add(-5, [&] { ++ran; });
  q.queue.add(std::numeric_limits<double>::quiet_NaN(), [&] { ++ran; });
  EXPECT_EQ(q.fireWhenArmed(), 2);
  EXPECT_EQ(ran, 2);
  EXPECT_FALSE(q.queue.armed());
}

TEST(TimerQueue, LongDelayReArmsForTheRestWhenTheHourIsUp) {
  struct Case {
    double delay;
    long long secondArmMs;
  } cases[] = {{7200, 3600000}, {5000, 1400000}};
  // The first firing comes at the hour with nothing due, returns 0 and arms for the rest: 5000 -
  // 3600 leaves 1400 seconds, or 1400000 ms. The due time is still counted from the start.
  for (const Case& c : cases) {
    FakeClockQueue q;
    const double start = q.t;
    bool ran = false;
    q.queue.add(c.delay, [&] { ran = true; });
    EXPECT_EQ(q.fireWhenArmed(), 0) << c.delay;
    EXPECT_FALSE(ran);
    EXPECT_EQ(q.queue.armedMs(), c.secondArmMs) << c.delay;
    EXPECT_DOUBLE_EQ(q.queue.fireTime(), start + c.delay);
    EXPECT_EQ(q.fireWhenArmed(), 1);
    EXPECT_TRUE(ran);
  }
}

TEST(TimerQueue, NoEntryRunsBeforeItsTime) {
  FakeClockQueue q;
  std::string ran;
  q.queue.add(0.0005, [&] { ran += "soon"; });
  q.queue.add(0.0015, [&] { ran += "+later"; });
  EXPECT_EQ(q.queue.fire(), 0);  // fired early, at the time of adding
  EXPECT_EQ(ran, "");
  // A tenth of a microsecond short of the first due time, which must still count as too early.
  q.t += 0.0004999;
  EXPECT_FALSE(q.queue.fireIfDue());
  EXPECT_EQ(q.fireWhenArmed(), 1);
  EXPECT_EQ(ran, "soon");
  EXPECT_DOUBLE_EQ(q.queue.fireTime(), 10.0015);
  EXPECT_EQ(q.fireWhenArmed(), 1);
  EXPECT_EQ(ran, "soon+later");
}

// A callback that waits out the rest of an interval by re-adding itself for what is left runs
// once more at the end of it, not a thousand times at the moment the timer fires.
TEST(TimerQueue, ACallbackThatWaitsOutTheRestOfAnIntervalRunsTwice) {
  FakeClockQueue q;
  const double start = q.t, interval = 1.0 / 30;
  int runs = 0;
  std::function<void()> pace = [&] {
    ++runs;
    const double left = interval - (q.t - start);
    if (left > 1e-9) q.queue.add(left, pace);
  };
  // The first run comes 0.4 ms before the end of the interval and adds itself again for those 0.4
  // ms; the second finds nothing left and stops.
  q.queue.add(interval - 0.0004, pace);
  int fired = 0;
  while (q.queue.armed() && fired < 10) fired += q.fireWhenArmed() > 0;
  EXPECT_EQ(runs, 2);
  EXPECT_GE(q.t, start + interval);
}

TEST(TimerQueue, ASelfRenewingCallbackGivesWayAfterAThousandRuns) {
  FakeClockQueue q;
  int runs = 0;
  std::function<void()> again = [&] {
    ++runs;
    q.queue.add(0, again);
  };
  q.queue.add(0, again);
  // One firing runs at most a thousand callbacks, so an entry that keeps renewing itself with no
  // delay cannot hold up the loop for ever. The one left over is armed for 1 ms later.
  EXPECT_EQ(q.fireWhenArmed(), 1000);
  EXPECT_EQ(runs, 1000);
  EXPECT_TRUE(q.queue.armed());
  EXPECT_EQ(q.queue.armedMs(), 1);
  EXPECT_EQ(q.fireWhenArmed(), 1000);
  EXPECT_EQ(runs, 2000);
}

TEST(TimerQueue, EntriesMadeBeforeTheWindowWaitForIt) {
  double t = 3;
  kelva::TimerQueue queue([&] { return t; });
  int ran = 0;
  queue.add(0, [&] { ++ran; });
  queue.add(1, [&] { ++ran; });
  t = 100;
  EXPECT_FALSE(queue.armed());
  // With nothing armed there is no limit to the wait, which is reported as -1.
  EXPECT_EQ(queue.waitMs(), -1);
  EXPECT_FALSE(queue.fireIfDue());
  EXPECT_EQ(ran, 0);

  queue.attachWindow();
  EXPECT_TRUE(queue.armed());
  EXPECT_EQ(queue.armedMs(), 1);  // both overdue
  t += 0.001;
  EXPECT_TRUE(queue.fireIfDue());
  EXPECT_EQ(ran, 2);
}

TEST(TimerQueue, EachCallbackIsRemovedBeforeItRuns) {
  FakeClockQueue q;
  std::vector<std::size_t> sizesSeen;
  q.queue.add(0, [&] { sizesSeen.push_back(q.queue.size()); });
  q.queue.add(0, [&] { sizesSeen.push_back(q.queue.size()); });
  q.queue.add(5, [] {});
  q.fireWhenArmed();
  // Of three entries the first callback sees two left and the second sees one, the entry due in
  // five seconds.
  EXPECT_EQ(sizesSeen, (std::vector<std::size_t>{2, 1}));
  EXPECT_EQ(q.queue.size(), 1u);
}

TEST(TimerQueue, EmptyCallbacksAreDroppedAndClearRunsNothing) {
  FakeClockQueue q;
  q.queue.add(0, std::function<void()>());
  EXPECT_TRUE(q.queue.empty());
  EXPECT_FALSE(q.queue.armed());

  bool ran = false;
  q.queue.add(0, [&] { ran = true; });
  q.queue.clear();
  EXPECT_FALSE(q.queue.armed());
  q.t += 1;
  EXPECT_FALSE(q.queue.fireIfDue());
  EXPECT_FALSE(ran);
}

TEST(TimerQueue, WaitRoundsUpAndNeverGoesBelowZero) {
  FakeClockQueue q;
  q.queue.add(2.5, [] {});
  EXPECT_EQ(q.queue.waitMs(), 2500);
  q.t += 1.2344;
  EXPECT_EQ(q.queue.waitMs(), 1266);  // 1265.6 ms rounded up, so the loop never wakes early
  EXPECT_FALSE(q.queue.fireIfDue());
  q.t += 5;
  // The entry is overdue by now. A negative wait must not come out, since -1 already means waiting
  // without limit.
  EXPECT_EQ(q.queue.waitMs(), 0);
  EXPECT_TRUE(q.queue.fireIfDue());
}

}  // namespace
