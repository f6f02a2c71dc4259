// The own GPU paths of the render driver: pooled CUDA on the test driver
// (which runs the kernel text's CPU build over each launch grid), OpenCL on
// PoCL's processor device when the program may take it, and the fall-back to
// the CPU with its 60-second back-off.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>

#include "adobe_fixture.h"
#include "fake_cuda.h"
#include "images.h"

namespace aetest {
namespace {

// Renders small frames through the effect against a fake CUDA driver and judges each by launch
// count, log lines and picture. A test first breaks or empties the driver, then renders: CUDA is
// tried first, OpenCL next, and the CPU last. What is expected after a CUDA failure depends on
// whether OpenCL may use the processor device in this build. The driver's state is shared by the
// whole process, so the fixture resets it before and after each test.
constexpr int kWidth = 40, kHeight = 24;
const std::string kFallback = "host-memory GPU path unavailable, rendering on the CPU: ";
const std::string kPrivate = "render backend: private GPU context: ";
const bool kOpenCLOnPocl = std::strcmp(KELVA_OWN_OPENCL_DEVICE_TYPE, "cpu") == 0;

// The library is opened once and never closed, so the returned reference stays valid. Opening a
// loaded library again yields the same instance, which is how the tests and the effect can share
// one state.
fakecuda::State& driver() {
  static fakecuda::State* state = [] {
    void* handle = ::dlopen(KELVA_FAKE_CUDA, RTLD_NOW | RTLD_LOCAL);
    return handle ? reinterpret_cast<fakecuda::State* (*)()>(::dlsym(handle, "fakeCudaState"))() : nullptr;
  }();
  return *state;
}

void resetDriver() {
  void* handle = ::dlopen(KELVA_FAKE_CUDA, RTLD_NOW | RTLD_LOCAL);
  reinterpret_cast<void (*)()>(::dlsym(handle, "fakeCudaReset"))();
}

// Takes the driver's mutex itself, so calling it while holding that mutex would deadlock.
std::size_t launches() {
  std::lock_guard<std::mutex> guard(driver().mutex);
  return driver().launches.size();
}

class Gpu : public AdobeTest {
 protected:
  void SetUp() override {
    // The driver is reset before the effect is set up, so no failure or launch from an earlier
    // test is seen. Teardown runs the other way round.
    resetDriver();
    AdobeTest::SetUp();
    host->in.width = kWidth;
    host->in.height = kHeight;
    setUpEffect();
    input = std::make_unique<World>(kWidth, kHeight, 2);
    output = std::make_unique<World>(kWidth, kHeight, 2);
    fillWorld(*input, true);
  }
  void TearDown() override {
    AdobeTest::TearDown();
    resetDriver();
  }

  // The frame against the CPU picture by the self-test's rule.
  void expectLikeTheCpu() {
    // The reference uses default settings, so this holds only while a test leaves the parameters
    // alone. It allows small differences, since GPU and CPU results need not match bit for bit.
    const std::vector<float> cpu = expectedFrame(vgx::Settings{}, *input, true, 0);
    const kelva_selftest::DiffStats d = kelva_selftest::compareImages(bufferOf(*output, true), cpu);
    EXPECT_TRUE(kelva_selftest::passesRule(d)) << "mean " << d.mean << " p99.9 " << d.p999;
  }

  std::unique_ptr<World> input, output;
};

TEST_F(Gpu, PooledCudaRendersFirstAndLogsItsBackendOnce) {
  ASSERT_EQ(host->smartRender(*input, *output), PF_Err_NONE);
  EXPECT_GT(launches(), 0u);
  ASSERT_EQ(host->smartRender(*input, *output), PF_Err_NONE);
  EXPECT_EQ(logLinesStartingWith(kPrivate).size(), 1u);
  EXPECT_TRUE(logLinesStartingWith(kFallback).empty());
  expectLikeTheCpu();
}

TEST_F(Gpu, AFailingCudaLaunchTriesOpenCLNext) {
  {
    std::lock_guard<std::mutex> guard(driver().mutex);
    // Fails launch number 0 only; later launches work again, which the back-off test relies on.
    driver().failLaunchAt = 0;
  }
  ASSERT_EQ(host->smartRender(*input, *output), PF_Err_NONE);
  if (kOpenCLOnPocl) {
    EXPECT_TRUE(logLinesStartingWith(kFallback).empty()) << "OpenCL rendered the frame";
    EXPECT_EQ(logLinesStartingWith(kPrivate).size(), 1u);
  } else {
    ASSERT_EQ(logLinesStartingWith(kFallback).size(), 1u);
    EXPECT_EQ(logLinesStartingWith("render backend: CPU").size(), 1u);
  }
  expectLikeTheCpu();
}

TEST_F(Gpu, WithoutACudaDeviceOpenCLOrTheCpuRenders) {
  {
    std::lock_guard<std::mutex> guard(driver().mutex);
    // With no device the driver must see no launch at all, unlike a launch that fails.
    driver().devices.clear();
  }
  ASSERT_EQ(host->smartRender(*input, *output), PF_Err_NONE);
  EXPECT_EQ(launches(), 0u);
  EXPECT_EQ(logLinesStartingWith(kPrivate).size(), kOpenCLOnPocl ? 1u : 0u);
  EXPECT_EQ(logLinesStartingWith(kFallback).size(), kOpenCLOnPocl ? 0u : 1u);
  expectLikeTheCpu();
}

TEST_F(Gpu, AfterTheBackOffTheGpuIsTriedAgainAndItsBackendLoggedOnce) {
  if (kOpenCLOnPocl) GTEST_SKIP() << "PoCL renders every frame: nothing backs off";
  {
    std::lock_guard<std::mutex> guard(driver().mutex);
    driver().failLaunchAt = 0;
  }
  ASSERT_EQ(host->smartRender(*input, *output), PF_Err_NONE);
  ASSERT_EQ(logLinesStartingWith(kFallback).size(), 1u);
  const std::size_t tried = launches();
  // 59.5 seconds is still inside the back-off, and the further 0.5 reaches exactly 60, when the
  // GPU must be tried again.
  advance(59.5);
  ASSERT_EQ(host->smartRender(*input, *output), PF_Err_NONE);
  EXPECT_EQ(launches(), tried) << "no GPU call within the back-off";
  EXPECT_EQ(logLines().size(), 3u) << "and no line";
  advance(0.5);
  ASSERT_EQ(host->smartRender(*input, *output), PF_Err_NONE);
  // A second render after the recovery shows that the backend line is not repeated.
  ASSERT_EQ(host->smartRender(*input, *output), PF_Err_NONE);
  EXPECT_GT(launches(), tried);
  EXPECT_EQ(logLinesStartingWith(kPrivate).size(), 1u);
  EXPECT_EQ(logLinesStartingWith(kFallback).size(), 1u);
  expectLikeTheCpu();
}

}  // namespace
}  // namespace aetest
