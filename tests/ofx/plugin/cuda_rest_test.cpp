// The own CUDA path beside a working own OpenCL path (PoCL's processor device
// stands in for a GPU): after a CUDA failure OpenCL renders the frame, and
// CUDA rests for a minute instead of failing and logging on every frame.
#include <gtest/gtest.h>

#include <cstdint>

#include "fake_cuda_driver.h"
#include "plugin_host.h"

namespace kelvatest {
namespace {

constexpr OfxRectI kWindow{5, 4, 50, 30};
const char* const kCudaFailed = "host-memory CUDA path unavailable, trying OpenCL: ";

class CudaRest : public PluginTest {
 protected:
  void SetUp() override {
    ASSERT_NE(driver().state, nullptr);
    PluginTest::SetUp();
  }
  void TearDown() override {
    failAllocations(false);
    PluginTest::TearDown();
  }

  static void failAllocations(bool fail) {
    std::lock_guard<std::mutex> lock(driver().state->mutex);
    driver().state->failAllocFrom = fail ? 0 : SIZE_MAX;
  }
  static std::size_t driverCalls() {
    std::lock_guard<std::mutex> lock(driver().state->mutex);
    return driver().state->calls.size();
  }
  std::size_t failureLines() { return logLinesStartingWith(kCudaFailed).size(); }
};

TEST_F(CudaRest, FailingCudaRestsAMinuteWhileOpenCLRenders) {
  failAllocations(true);
  ASSERT_EQ(renderWindow(kWindow), kOfxStatOK);
  ASSERT_EQ(lastBackend(), "OpenCL(private GPU context)");
  EXPECT_EQ(failureLines(), 1u);
  EXPECT_TRUE(logLinesStartingWith("host-memory GPU path unavailable").empty());

  const std::size_t calls = driverCalls();
  for (double step : {1.0, 30.0, 28.0}) {
    advance(step);
    ASSERT_EQ(renderWindow(kWindow), kOfxStatOK);
    EXPECT_EQ(lastBackend(), "OpenCL(private GPU context)");
  }
  EXPECT_EQ(driverCalls(), calls) << "CUDA rests";
  EXPECT_EQ(failureLines(), 1u) << "one line for the episode";

  advance(1);  // a minute after the failure: tried again, fails again
  ASSERT_EQ(renderWindow(kWindow), kOfxStatOK);
  EXPECT_GT(driverCalls(), calls);
  EXPECT_EQ(failureLines(), 2u);

  failAllocations(false);
  advance(60);
  ASSERT_EQ(renderWindow(kWindow), kOfxStatOK);
  EXPECT_EQ(lastBackend(), "CUDA(private GPU context)");
  EXPECT_EQ(failureLines(), 2u);
}

}  // namespace
}  // namespace kelvatest
