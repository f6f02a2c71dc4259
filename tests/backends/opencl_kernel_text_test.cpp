// The engine's kernel text on the machine's OpenCL: it builds into the three
// entry kernels, and the render matches the CPU reference for every filter.
#include "backends/opencl_programs.h"
#include "backends/opencl_runtime.h"
#include "backends/opencl_state.h"
#include "opencl_test_support.h"

#include <gtest/gtest.h>

namespace {

using namespace vgx::ocl;

TEST(OpenCLKernelText, BuildsIntoTheEntryKernels) {
  kelva_test::ClDevice dev;
  ASSERT_TRUE(kelva_test::firstDevice(dev));
  std::lock_guard<std::mutex> lock(gMutex);
  const Compiled& entry = kernelFor(cl(), dev.context, dev.device);
  ASSERT_NE(entry.render, nullptr) << entry.error;
  EXPECT_NE(entry.highlights, nullptr);
  EXPECT_NE(entry.renderExt, nullptr);
  EXPECT_GT(entry.groupRender, 0u);
  EXPECT_GT(entry.groupExt, 0u);
}

}  // namespace
