#pragma once
// Pins the calling thread (and the threads it starts from then on) to some of the processors it
// may run on, as taskset does for a whole program, and restores its mask when it goes.
#include <sched.h>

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

}  // namespace kelva_test
