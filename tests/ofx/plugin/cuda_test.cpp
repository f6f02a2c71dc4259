// The render through CUDA, against a test driver of our own that carries the
// driver's name and runs the kernel text's CPU build over each launch grid:
// the CUDA declarations, the pooled host-memory path, the host's stream, and
// how a failure on each is handled.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "fake_cuda_driver.h"
#include "plugin_host.h"

namespace kelvatest {
namespace {

constexpr OfxRectI kWindow{5, 4, 50, 30};
constexpr double kClipRate = 25;
// An opaque handle that the tests pass in and compare with what the driver recorded.
void* const kHostStream = reinterpret_cast<void*>(0x5157);

class Cuda : public PluginTest {
 protected:
  void SetUp() override {
    // Checked before the base set-up, because the tests and helpers below dereference the driver's
    // state without a further test.
    ASSERT_NE(driver().state, nullptr);
    PluginTest::SetUp();
  }
  void TearDown() override {
    forgetLaunches();
    PluginTest::TearDown();
  }

  // Largest difference inside the window; pixels outside it must be untouched.
  double worst(const std::vector<float>& expected, OfxRectI window) {
    double w = 0;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const float* got = out->pixel(x, y);
        // The reference is indexed as a whole frame even when the window is smaller: at width 64,
        // pixel (5, 4) starts at (4 * 64 + 5) * 4 = 1044.
        const float* want = &expected[(static_cast<std::size_t>(y) * width + x) * 4];
        const bool inside = x >= window.x1 && x < window.x2 && y >= window.y1 && y < window.y2;
        for (int k = 0; k < 4; ++k) {
          // Outside the window the comparison is by bytes, so even a tiny change counts. The 1e9
          // it returns is far above the tolerance the callers use.
          if (!inside && std::memcmp(got + k, want + k, sizeof(float)) != 0) return 1e9;
          // std::max(w, NaN) would return w and hide the bad pixel, so a value that is not finite
          // is turned into 1e9 first.
          w = std::max(w, std::isfinite(got[k]) ? double(std::abs(got[k] - want[k])) : 1e9);
        }
      }
    return w;
  }

  // The image in device memory of the host's context.
  ofxtest::HostImage onDevice(const ofxtest::FloatImage& image) {
    // Copies the present pixels to the device, for the output too, so that what lies outside the
    // window can still be compared once the buffer is read back. Only the data pointer of the
    // image description is replaced; the rest still describes the same layout. The pointer is kept
    // in buffers for the test to release.
    CUdeviceptr p = 0;
    const std::size_t bytes = image.pixels.size() * sizeof(float);
    EXPECT_EQ(driver().alloc(&p, bytes), CUDA_SUCCESS);
    EXPECT_EQ(driver().toDevice(p, image.pixels.data(), bytes), CUDA_SUCCESS);
    ofxtest::HostImage i = image.image();
    i.data = reinterpret_cast<void*>(p);
    buffers.push_back(p);
    return i;
  }

  std::vector<CUdeviceptr> buffers;
};

TEST_F(Cuda, DescribeDeclaresCudaWhileADeviceIsThereAndNoNocudaFlag) {
  const ofxtest::PropertySet& d = host->descriptor()->props;
  EXPECT_EQ(d.getString(kOfxImageEffectPropCudaRenderSupported), "true");
  EXPECT_EQ(d.getString(kOfxImageEffectPropCudaStreamSupported), "true");
  EXPECT_EQ(d.getString(kOfxImageEffectPropOpenCLRenderSupported), "true");
  std::vector<std::string> lines = logLinesStartingWith("backends declared: ");
  ASSERT_EQ(lines.size(), 1u);
  // rfind with position 0 is a starts-with test, which leaves the remainder of the line free to
  // vary.
  EXPECT_EQ(lines[0].rfind("backends declared: OpenCL=1 CUDA=1 | CUDA driver 12.4, 1 device(s): Fake GPU (sm_86); ", 0),
            0u)
      << lines[0];

  // The flag file takes effect at the host's next load.
  writeUserFile("nocuda", "an earlier failure");
  // The flag's answer is cached for a while, so the clock has to move before a new load can see
  // the file.
  advance(3);
  std::string why;
  host.reset();
  ofxtest::TestHost reloaded;
  ASSERT_TRUE(reloaded.loadBundle(KELVA_TEST_BUNDLE, &why)) << why;
  ASSERT_EQ(reloaded.loadPlugin(0), kOfxStatOK);
  ASSERT_EQ(reloaded.describe(), kOfxStatOK);
  EXPECT_EQ(reloaded.descriptor()->props.getString(kOfxImageEffectPropCudaRenderSupported), "false");
  EXPECT_EQ(reloaded.descriptor()->props.getString(kOfxImageEffectPropCudaStreamSupported), "false");
  lines = logLinesStartingWith("backends declared: ");
  // The log carries on across loads: one line from the fixture's describe, one from the reloaded
  // host's.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1].rfind("backends declared: OpenCL=1 CUDA=0 | ", 0), 0u) << lines[1];
}

// A build made without a CUDA compiler carries no PTX module: a host must not
// be offered CUDA (it would hand over streams no frame can render on), and the
// own path does not try it, whatever the driver reports.
TEST_F(Cuda, BuildWithoutThePtxModuleNeverOffersOrTriesCuda) {
  hooks().setCudaModule("");
  // A failed ASSERT returns from the test at once. The destructor resets the hook on that way out
  // as well, so the setting does not leak into later tests in this process.
  struct Restore {
    ~Restore() { hooks().setCudaModule(nullptr); }
  } restore;
  host.reset();
  ofxtest::TestHost reloaded;
  std::string why;
  ASSERT_TRUE(reloaded.loadBundle(KELVA_TEST_BUNDLE, &why)) << why;
  ASSERT_EQ(reloaded.loadPlugin(0), kOfxStatOK);
  ASSERT_EQ(reloaded.describe(), kOfxStatOK);
  EXPECT_EQ(reloaded.descriptor()->props.getString(kOfxImageEffectPropCudaRenderSupported), "false");
  EXPECT_EQ(reloaded.descriptor()->props.getString(kOfxImageEffectPropCudaStreamSupported), "false");
  EXPECT_EQ(reloaded.descriptor()->props.getString(kOfxImageEffectPropOpenCLRenderSupported), "true");
  const std::vector<std::string> lines = logLinesStartingWith("backends declared: ");
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().rfind("backends declared: OpenCL=1 CUDA=0 | CUDA driver 12.4, 1 device(s): ", 0), 0u)
      << lines.back();
  EXPECT_NE(lines.back().find("no CUDA PTX module in this build"), std::string::npos) << lines.back();

  // The context has to be described before an instance can be created in it. The new instance
  // starts without clips, so it is given the fixture's images.
  ASSERT_EQ(reloaded.describeInContext(kOfxImageEffectContextFilter), kOfxStatOK);
  ofxtest::HostEffect* instance = reloaded.createInstance(kOfxImageEffectContextFilter);
  ASSERT_NE(instance, nullptr);
  instance->setClipImage(kOfxImageEffectSimpleSourceClipName, src->image());
  instance->setClipImage(kOfxImageEffectOutputClipName, out->image());
  // Counts driver calls of all kinds, not just launches, so even a probe during the render would
  // show up.
  const std::size_t calls = driver().state->calls.size();
  ofxtest::RenderRequest r;
  r.window = kWindow;
  ASSERT_EQ(reloaded.render(*instance, r), kOfxStatOK);
  EXPECT_EQ(driver().state->calls.size(), calls) << "no CUDA attempt";
  EXPECT_TRUE(logLinesStartingWith("host-memory CUDA path").empty());
  // Offering OpenCL to the host and finding a device for the own path are separate matters: the
  // description says "true" above, yet this frame ends on the CPU.
  EXPECT_EQ(lastBackend(), "CPU");
}

TEST_F(Cuda, PooledHostMemoryPathRendersFirst) {
  writeUserFile("perf");
  // Filter 33 brings in the highlight pyramid, whose levels are launched before the frame itself.
  for (int filter : {11, 33}) {
    SCOPED_TRACE(filter);
    params().setValue("filter", {double(filter)});
    attach(64, 36);
    ASSERT_EQ(renderWindow(kWindow, 4), kOfxStatOK);
    EXPECT_EQ(lastBackend(), "CUDA(private GPU context)");
    // The time given to the reference must be the 4 given to renderWindow, or two different frames
    // are compared.
    EXPECT_LT(worst(reference(4, kClipRate, kWindow), kWindow), 1e-4);
  }
  EXPECT_TRUE(logLinesStartingWith("host-memory").empty());
  // Five seconds on, the statistics are due, and the next render writes the summary line.
  advance(5);
  ASSERT_EQ(renderWindow(kWindow, 4), kOfxStatOK);
  EXPECT_EQ(logLinesStartingWith("perf backend=CUDA(private GPU context) device=CUDA frames=").size(), 1u);
}

TEST_F(Cuda, PooledFailureTriesOpenCLThenTheCpu) {
  // The position of the launch that is to fail. 0 hits the first one, so the very first frame has
  // to fall back.
  driver().state->failLaunchAt = 0;
  ASSERT_EQ(renderWindow(kWindow), kOfxStatOK);
  const std::vector<std::string> cuda = logLinesStartingWith("host-memory CUDA path unavailable, trying OpenCL: ");
  ASSERT_EQ(cuda.size(), 1u);
  EXPECT_GT(cuda[0].size(), std::strlen("host-memory CUDA path unavailable, trying OpenCL: ")) << "with the reason";
  EXPECT_EQ(logLinesStartingWith("host-memory GPU path unavailable, rendering on the CPU: ").size(), 1u);
  EXPECT_EQ(lastBackend(), "CPU");
  // After the fallback the pixels must equal the reference exactly; the GPU tolerance does not
  // apply to a CPU frame.
  EXPECT_EQ(differingPixels(reference(0, kClipRate, kWindow)), 0);
}

TEST_F(Cuda, NocudaFlagSkipsCudaSilently) {
  writeUserFile("nocuda");
  advance(3);  // past the answer describe cached
  const std::size_t launches = driver().state->launches.size();
  ASSERT_EQ(renderWindow(kWindow), kOfxStatOK);
  EXPECT_EQ(driver().state->launches.size(), launches);
  EXPECT_TRUE(logLinesStartingWith("host-memory CUDA path").empty());
  // Skipping CUDA leaves no line of its own, but the own OpenCL path is still tried, and its
  // failure is logged as usual.
  EXPECT_EQ(logLinesStartingWith("host-memory GPU path unavailable, rendering on the CPU: ").size(), 1u);
}

TEST_F(Cuda, HostStreamRendersInTheHostsContext) {
  // CUDA allocates in the current context, so this comes before the two onDevice calls.
  ASSERT_EQ(driver().setCurrent(driver().hostContext(0)), CUDA_SUCCESS);
  const ofxtest::HostImage deviceSource = onDevice(*src);
  const ofxtest::HostImage deviceOutput = onDevice(*out);
  fx->setClipImage(kOfxImageEffectSimpleSourceClipName, deviceSource);
  fx->setClipImage(kOfxImageEffectOutputClipName, deviceOutput);
  ofxtest::RenderRequest r;
  r.window = kWindow;
  r.cuda = true;
  r.cudaStream = kHostStream;
  ASSERT_EQ(render(r), kOfxStatOK);
  EXPECT_EQ(lastBackend(), "CUDA(host buffers)");
  ASSERT_FALSE(driver().state->launches.empty());
  // The frame's own launch follows those of its pyramid, so the last one recorded is the one to
  // look at.
  EXPECT_EQ(driver().state->launches.back().stream, kHostStream);
  EXPECT_EQ(driver().state->launches.back().context, driver().hostContext(0));
  // The result lies in device memory, while worst() reads the host image; it is copied back first.
  ASSERT_EQ(driver().toHost(out->pixels.data(), reinterpret_cast<CUdeviceptr>(deviceOutput.data),
                            out->pixels.size() * sizeof(float)),
            CUDA_SUCCESS);
  EXPECT_LT(worst(reference(0, kClipRate, kWindow), kWindow), 1e-4);
  EXPECT_FALSE(userFileExists("nocuda"));
  for (CUdeviceptr p : buffers) driver().release(p);
}

TEST_F(Cuda, HostStreamFailureFailsTheFrameAndWritesNocuda) {
  ASSERT_EQ(driver().setCurrent(driver().hostContext(1)), CUDA_SUCCESS);
  fx->setClipImage(kOfxImageEffectSimpleSourceClipName, onDevice(*src));
  fx->setClipImage(kOfxImageEffectOutputClipName, onDevice(*out));
  driver().state->failLaunchAt = 0;
  ofxtest::RenderRequest r;
  r.window = kWindow;
  r.cuda = true;
  r.cudaStream = kHostStream;
  // Unlike the pooled path, a failure on the host's stream has no fallback: the frame itself
  // fails, and the flag file keeps CUDA off at the next load.
  ASSERT_EQ(render(r), kOfxStatFailed);
  const std::vector<std::string> lines =
      logLinesStartingWith("CUDA render failed, CUDA will be disabled for the next launch: ");
  ASSERT_EQ(lines.size(), 1u);
  const std::string reason = readUserFile("nocuda");
  ASSERT_FALSE(reason.empty());
  // One reason text has to appear unchanged in four places: the flag file, this line, the "render
  // failed" line and the message shown to the user.
  EXPECT_EQ(lines[0], "CUDA render failed, CUDA will be disabled for the next launch: " + reason);
  EXPECT_EQ(logLinesStartingWith("render failed: " + reason).size(), 1u);
  ASSERT_TRUE(fx->hasPersistentMessage);
  EXPECT_EQ(fx->persistentMessage.text, "Kelva GPU render failed: " + reason);
  for (CUdeviceptr p : buffers) driver().release(p);
}

}  // namespace
}  // namespace kelvatest
