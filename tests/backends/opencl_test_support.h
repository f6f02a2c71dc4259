#pragma once
// A context and queue of the tests' own on the first OpenCL device, made
// through the backend's entry-point table, plus the small kernels the tests
// build instead of the full kernel text.
#include "backends/opencl_params.h"
#include "backends/opencl_runtime.h"
#include "whole_frame_params.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelva_test {

struct ClDevice {
  cl_device_id device = nullptr;
  cl_context context = nullptr;
  cl_command_queue queue = nullptr;
};

// First device of any type on the first platform that has one; false when
// there is no OpenCL device at all.
bool firstDevice(ClDevice& out);

// Another context (with its own queue) on the same device.
bool newContext(cl_device_id device, ClDevice& out);

cl_mem makeBuffer(const ClDevice& d, std::size_t bytes, const void* init);
bool readBuffer(const ClDevice& d, cl_mem mem, std::size_t bytes, void* out);

// Kernels with the entry points and arguments of the real ones. A render item
// stores (2 * src.r, src.g, mode, 100 * ext + h), where h is texel 0 of the
// last pyramid level when the block has one (each highlights item writes
// level + 1 there) and src.r of the first source pixel otherwise.
extern const char kTinyKernels[];

// Kernels that show the whole pyramid: each highlights item writes
// (level + 1, x, y, w) where w is src.r of the first source pixel on level 0
// and the w of the texel at (2x, 2y) of the level below (clamped) plus 1 above
// it, so a level that ran before the one below it shows. Render item t of the
// window (row by row) copies pyramid texel t, or (-1, -1, -1, -1) past it, to
// destination float 4t: the window must start at the destination's first pixel
// with unpadded rows.
extern const char kPyramidDumpKernels[];

// Kernels that write nothing, for frames that must not reach a kernel at all.
extern const char kIdleKernels[];

// A variant of kTinyKernels unique to this process and moment (its own cache
// key), for tests that watch the cache file of their build.
std::string uniqueTinyKernels(const std::string& tag);

// A fresh runtime and backend state that builds kTinyKernels, and a context
// and queue of the tests' own on the first device.
class TinyKernelTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  ClDevice dev_;
  std::string text_;
};

}  // namespace kelva_test
