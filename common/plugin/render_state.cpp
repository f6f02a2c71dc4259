/*
 * Keeps two independent deadlines and a counter in process-wide atomics. A failure stores a
 * deadline and each check only compares against it, so a back-off runs out by itself and nothing
 * has to clear it.
 */
#include "render_state.h"

#include <atomic>
#include <limits>

namespace {

constexpr long long kBackoffSeconds = 60;
// No `now` is below the smallest value, so both paths start out not backed off.
constexpr long long kNever = std::numeric_limits<long long>::min();

// Atomic without a lock: threads that fail together all store about the same time.
std::atomic<long long> gBackoffUntil{kNever};
std::atomic<long long> gCudaBackoffUntil{kNever};
std::atomic<int> gRenderCount{0};

}  // namespace

// The comparison is strict: a failure at 100 stores 160, so 159 is still backed off and 160 is
// not.
bool ownGpuBackedOff(long long now) { return now < gBackoffUntil.load(); }

void backOffOwnGpu(long long now) { gBackoffUntil.store(now + kBackoffSeconds); }

bool ownCudaBackedOff(long long now) { return now < gCudaBackoffUntil.load(); }

void backOffOwnCuda(long long now) { gCudaBackoffUntil.store(now + kBackoffSeconds); }

int countRender() { return gRenderCount.fetch_add(1); }

void resetRenderStateForTests() {
  gBackoffUntil.store(kNever);
  gCudaBackoffUntil.store(kNever);
  gRenderCount.store(0);
}
