/*
 * Holds the backend's one State object, built on first use, and its lock.
 */
#include "backends/opencl_state.h"

namespace vgx {
namespace ocl {

std::mutex gMutex;

State& state() {
  static State s;
  return s;
}

void resetStateForTests() {
  std::lock_guard<std::mutex> lock(gMutex);
  state() = State();
}

}  // namespace ocl
}  // namespace vgx
