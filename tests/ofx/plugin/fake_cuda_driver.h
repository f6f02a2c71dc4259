// The test CUDA driver that test_main loaded before anything else, as the
// CUDA test programs reach it: its state and a few of its entry points.
#pragma once

#include <mutex>

#include "fake_cuda.h"

namespace kelvatest {

struct Driver {
  fakecuda::State* state = nullptr;
  CUcontext (*hostContext)(int) = nullptr;
  CUresult (*setCurrent)(CUcontext) = nullptr;
  CUresult (*alloc)(CUdeviceptr*, std::size_t) = nullptr;
  CUresult (*toDevice)(CUdeviceptr, const void*, std::size_t) = nullptr;
  CUresult (*toHost)(void*, CUdeviceptr, std::size_t) = nullptr;
  CUresult (*release)(CUdeviceptr) = nullptr;
};

const Driver& driver();

// Clears what a test left in the driver: the launch it was told to fail and the launches seen.
inline void forgetLaunches() {
  std::lock_guard<std::mutex> lock(driver().state->mutex);
  driver().state->failLaunchAt = -1;
  driver().state->launches.clear();
}

}  // namespace kelvatest
