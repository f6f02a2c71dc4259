/*
 * Reads time through an atomic function pointer, so a clock installed on one thread can serve
 * readers on the others without a lock.
 */
#include "plugin_clock.h"

#include <atomic>
#include <chrono>
#include <cmath>

namespace {

double realSteadySeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

std::atomic<double (*)()> gClock{&realSteadySeconds};

}  // namespace

double steadySeconds() { return gClock.load(std::memory_order_acquire)(); }

// Floor keeps each step one second wide below zero too: -0.5 gives -1, where a bare cast would
// give 0.
long long steadyWholeSeconds() { return static_cast<long long>(std::floor(steadySeconds())); }

void setSteadyClock(double (*clock)()) {
  gClock.store(clock ? clock : &realSteadySeconds, std::memory_order_release);
}
