#pragma once
// Pins the calling thread (and the threads it starts from then on) to some of the processors it
// may run on, as taskset does for a whole program, and restores its mask when it goes.
#include <sched.h>

#include <functional>

namespace kelva_test {

class PinnedToProcessors {
public:
  // The first `count` processors of the current mask; pinned() is false when there are fewer.
  explicit PinnedToProcessors(int count);
  ~PinnedToProcessors();
  PinnedToProcessors(const PinnedToProcessors&) = delete;
  PinnedToProcessors& operator=(const PinnedToProcessors&) = delete;

  bool pinned() const { return pinned_; }

private:
  cpu_set_t before_;
  bool pinned_ = false;
};

// How many threads ran bands in one call of `run`, which spreads a band function (first, end)
// over 4000 rows on worker threads. Each band keeps its thread busy for a moment, so that every
// worker started gets to take some.
using BandRunner = std::function<void(const std::function<void(int first, int end)>& band)>;
int threadsRunningBands(const BandRunner& run);

}  // namespace kelva_test
