// Many host threads on the plug-in's own pooled CUDA path (the test driver),
// with own OpenCL on PoCL's processor device behind it: all the way on CUDA,
// and with one launch failing mid-run, after which CUDA rests and OpenCL
// renders while the other threads go on.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

#include "concurrency.h"
#include "fake_cuda_driver.h"

namespace kelvatest {
namespace {

const char* const kCudaFailed = "host-memory CUDA path unavailable, trying OpenCL: ";

class CudaConcurrency : public Concurrency {
 protected:
  void SetUp() override {
    ASSERT_NE(driver().state, nullptr);
    Concurrency::SetUp();
  }
  void TearDown() override {
    forgetLaunches();
    Concurrency::TearDown();
  }

  // Frame launches the driver has seen (each frame has one, after its pyramid's).
  static int frameLaunches() {
    std::lock_guard<std::mutex> lock(driver().state->mutex);
    const std::vector<fakecuda::Launch>& launches = driver().state->launches;
    return static_cast<int>(std::count_if(launches.begin(), launches.end(), [](const fakecuda::Launch& l) {
      return l.function == "kelva_render_cuda";
    }));
  }
};

TEST_F(CudaConcurrency, OwnCudaRendersOnManyThreadsWhileTheOverlayDraws) {
  const int before = frameLaunches();
  EXPECT_EQ(renderOnManyThreads(), 0);
  EXPECT_EQ(frameLaunches() - before, kRenders) << "every frame on CUDA";
  expectBandsMatch(Match::kGpuTolerance);
  EXPECT_TRUE(logLinesStartingWith("host-memory").empty()) << "no fallback";
  EXPECT_EQ(lastSummaryBackend(), "CUDA(private GPU context)");
  expectWholeLogLinesAndNoImagesOutstanding();
}

TEST_F(CudaConcurrency, FailedLaunchBacksOffToOpenCLWhileOtherThreadsRender) {
  {
    // A launch a few frames in: every frame launches its pyramid levels and itself.
    std::lock_guard<std::mutex> lock(driver().state->mutex);
    driver().state->failLaunchAt = static_cast<int>(driver().state->launches.size()) + 2 * kThreads;
  }
  const int before = frameLaunches();
  EXPECT_EQ(renderOnManyThreads(), 0);
  const int onCuda = frameLaunches() - before;
  EXPECT_GT(onCuda, 0);
  EXPECT_LT(onCuda, kRenders) << "CUDA rests after its failure";
  EXPECT_EQ(logLinesStartingWith(kCudaFailed).size(), 1u) << "one failure, one line";
  EXPECT_TRUE(logLinesStartingWith("host-memory GPU path unavailable").empty()) << "OpenCL took over, not the CPU";
  EXPECT_EQ(lastSummaryBackend(), "OpenCL(private GPU context)");
  expectBandsMatch(Match::kGpuTolerance);
  expectWholeLogLinesAndNoImagesOutstanding();
}

}  // namespace
}  // namespace kelvatest
