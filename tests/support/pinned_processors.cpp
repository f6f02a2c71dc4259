/*
 * Narrows a thread's processor mask for the life of an object, and counts the distinct threads
 * that ran bands by gathering their ids in a locked set.
 */
#include "pinned_processors.h"

#include <chrono>
#include <mutex>
#include <set>
#include <thread>

namespace kelva_test {

PinnedToProcessors::PinnedToProcessors(int count) {
  CPU_ZERO(&before_);
  if (sched_getaffinity(0, sizeof before_, &before_) != 0) return;
  cpu_set_t chosen;
  CPU_ZERO(&chosen);
  for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < count; ++cpu) {
    if (!CPU_ISSET(cpu, &before_)) continue;
    CPU_SET(cpu, &chosen);
    ++taken;
  }
  // With too few processors && stops before the mask is changed, and the destructor then has
  // nothing to undo.
  pinned_ = CPU_COUNT(&chosen) == count && sched_setaffinity(0, sizeof chosen, &chosen) == 0;
}

PinnedToProcessors::~PinnedToProcessors() {
  if (pinned_) sched_setaffinity(0, sizeof before_, &before_);
}

int threadsRunningBands(const BandRunner& run) {
  std::mutex lock;
  std::set<std::thread::id> threads;
  run([&](int, int) {
    {
      std::lock_guard<std::mutex> hold(lock);
      threads.insert(std::this_thread::get_id());
    }
    // Spinning outside the lock lets threads overlap.
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(200);
    while (std::chrono::steady_clock::now() < until) {
    }
  });
  return static_cast<int>(threads.size());
}

}  // namespace kelva_test
