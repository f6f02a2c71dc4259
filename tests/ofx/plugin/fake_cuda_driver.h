// The test CUDA driver that test_main loaded before anything else, as the
// CUDA test programs reach it: its state and a few of its entry points.
#pragma once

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

}  // namespace kelvatest
