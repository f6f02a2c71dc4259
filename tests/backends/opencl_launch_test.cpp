// The shared launch and the own device's buffers: failure texts, buffer growth,
// and many host render threads at once.
#include "backends/opencl_launch.h"
#include "backends/opencl_programs.h"
#include "backends/opencl_render.h"
#include "backends/opencl_runtime.h"
#include "backends/opencl_state.h"
#include "opencl_test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace vgx::ocl;
using kelva_test::ClDevice;

// Exercises the launch layer at two depths: direct calls to launch and grow pin down failure texts
// and capacity bookkeeping, while threads calling the two public render functions compare frames
// pixel by pixel. The base fixture supplies dev_, whose context and queue the tests share. Direct
// launch calls and reads of state() are made under gMutex, but the render calls are made without
// holding it. Worker threads make no gtest assertions; they count bad frames in an atomic that the
// main thread reads after joining them.
class OpenCLLaunch : public kelva_test::TinyKernelTest {};

// The total decides, not the level sizes: the first case describes a 2 by 2 level, yet its hiTotal
// of 0 must fail. Code -61 is CL_INVALID_BUFFER_SIZE, and a negative total has to end in the same
// text as zero.
TEST_F(OpenCLLaunch, APyramidWithoutTexelsFails) {
  std::vector<float> img(16 * 4, 1.0f);
  cl_mem buffer = kelva_test::makeBuffer(dev_, img.size() * 4, img.data());
  struct Case {
    int levels, total, firstW;
    const char* error;
  };
  const Case cases[] = {
      {1, 0, 2, "clCreateBuffer(highlights) failed (-61)"},
      {2, -5, 2, "clCreateBuffer(highlights) failed (-61)"},
  };
  for (const Case& c : cases) {
    VgxParams p = kelva_test::wholeFrameParams(4, 4);
    p.mode = 30;
    p.hiLevels = c.levels;
    p.hiTotal = c.total;
    p.hiW[0] = c.firstW;
    p.hiH[0] = 2;
    p.hiW[1] = p.hiH[1] = 1;
    std::string error;
    std::lock_guard<std::mutex> lock(gMutex);
    // One buffer can stand for both source and destination because the launch is expected to fail
    // and no pixels are examined.
    EXPECT_FALSE(launch(cl(), dev_.queue, dev_.context, dev_.device, p, buffer, buffer, error));
    EXPECT_EQ(error, c.error);
  }
  cl().clFinish(dev_.queue);
  cl().clReleaseMemObject(buffer);
}

TEST_F(OpenCLLaunch, BuffersGrowButNeverShrink) {
  cl_mem mem = nullptr;
  std::size_t cap = 0;
  std::string error;
  ASSERT_TRUE(grow(cl(), dev_.context, mem, cap, 1000, CL_MEM_READ_WRITE, error));
  // Remembers the handle so that the smaller request, 600 bytes against a capacity of 1000, can be
  // shown to reuse the same buffer.
  cl_mem first = mem;
  EXPECT_EQ(cap, 1000u);
  ASSERT_TRUE(grow(cl(), dev_.context, mem, cap, 600, CL_MEM_READ_WRITE, error));
  EXPECT_EQ(mem, first);  // kept
  EXPECT_EQ(cap, 1000u);
  ASSERT_TRUE(grow(cl(), dev_.context, mem, cap, 5000, CL_MEM_READ_WRITE, error));
  EXPECT_EQ(cap, 5000u);

  // A request of 2^62 bytes is meant to be refused by the device. The old 5000-byte buffer is not
  // kept: the handle becomes null and the capacity 0, so the two still agree and nothing is left
  // to release.
  const std::size_t huge = std::size_t(1) << 62;
  EXPECT_FALSE(grow(cl(), dev_.context, mem, cap, huge, CL_MEM_READ_WRITE, error));
  EXPECT_EQ(mem, nullptr);
  EXPECT_EQ(cap, 0u);
  // Only the start of the text and its closing bracket are checked, because the error code between
  // them may differ between devices.
  EXPECT_EQ(error.rfind("clCreateBuffer(" + std::to_string(huge / 1048576) + " MB) failed (", 0), 0u) << error;
  EXPECT_EQ(error.back(), ')');
}

// Host render threads on both paths at once: every frame comes out right and
// each (context, device) pair is built once.
TEST_F(OpenCLLaunch, ConcurrentRendersShareOneBuildPerPair) {
  const int w = 16, h = 8;
  std::vector<float> src(std::size_t(w) * h * 4);
  for (std::size_t i = 0; i < src.size(); ++i) src[i] = float(i);
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&, t] {
      for (int frame = 0; frame < 4; ++frame) {
        VgxParams p = kelva_test::wholeFrameParams(w, h);
        // The thread number doubles as the mode, so a frame rendered with another thread's
        // parameters shows up in the third channel.
        p.mode = t;
        std::vector<float> dst(src.size(), -1.0f);
        bool ok = false;
        // Even threads take the host-memory path and odd ones the test's own queue, three threads
        // on each.
        if (t % 2 == 0) {
          ok = vgx::renderOpenCLHost(p, src.data(), src.size() * 4, dst.data(), dst.size() * 4, false, nullptr,
                                     nullptr);
        } else {
          cl_mem s = kelva_test::makeBuffer(dev_, src.size() * 4, src.data());
          cl_mem d = kelva_test::makeBuffer(dev_, dst.size() * 4, dst.data());
          ok = vgx::renderOpenCL(dev_.queue, p, s, d, true, nullptr, nullptr) &&
               kelva_test::readBuffer(dev_, d, dst.size() * 4, dst.data());
          cl().clReleaseMemObject(s);
          cl().clReleaseMemObject(d);
        }
        // Thread 3's pixel at i = 4 must hold 8 in its first channel and 3 in its third. The
        // values are small whole numbers that a float holds exactly, so equality needs no
        // tolerance.
        for (std::size_t i = 0; ok && i < dst.size(); i += 4) ok = dst[i] == 2 * src[i] && dst[i + 2] == float(t);
        if (!ok) failures++;
      }
    });
  }
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
  std::lock_guard<std::mutex> lock(gMutex);
  EXPECT_EQ(state().buildCount, 2);  // the test's context and the own device's
  EXPECT_EQ(state().programs.size(), 2u);
}

// Host-queue renders on two contexts of one device at once, with pyramid
// filters of both entry kernels: every channel of every pixel is the frame's own.
TEST_F(OpenCLLaunch, HostQueuesOfTwoContextsRenderPyramidFramesAtOnce) {
  ClDevice second;
  ASSERT_TRUE(kelva_test::newContext(dev_.device, second));
  const ClDevice* devices[2] = {&dev_, &second};
  const int w = 12, h = 9, levels = 3;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  // The parity of t picks the context and t < 2 picks the mode, so the four threads cover each
  // pairing of context and entry kernel once.
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      const ClDevice& d = *devices[t % 2];
      for (int frame = 0; frame < 5; ++frame) {
        VgxParams p = kelva_test::wholeFrameParams(w, h);
        p.mode = t < 2 ? 12 : 47;  // render and render_ext, both with a pyramid
        p.hiLevels = levels;
        // Each offset is taken before the level's own texels are added. Levels of 4x3, 3x2 and 2x1
        // add 12, 6 and 2 texels, so with hiTotal starting at 0 the offsets are 0, 12 and 18 and
        // the total is 20.
        for (int l = 0; l < levels; ++l) {
          p.hiW[l] = 4 - l;
          p.hiH[l] = 3 - l;
          p.hiOff[l] = p.hiTotal;
          p.hiTotal += p.hiW[l] * p.hiH[l];
        }
        std::vector<float> src(std::size_t(w) * h * 4);
        // A frame has 432 floats, fewer than the step of 1000, so no two frames share a source
        // value and a mix-up between threads cannot pass.
        for (std::size_t i = 0; i < src.size(); ++i) src[i] = float(i) + 1000.0f * float(t * 10 + frame);
        std::vector<float> dst(src.size(), -1.0f);
        cl_mem s = kelva_test::makeBuffer(d, src.size() * 4, src.data());
        cl_mem o = kelva_test::makeBuffer(d, dst.size() * 4, dst.data());
        // The render is told not to wait, so the read that follows has to deliver the finished
        // frame.
        bool ok = vgx::renderOpenCL(d.queue, p, s, o, false, nullptr, nullptr) &&
                  kelva_test::readBuffer(d, o, dst.size() * 4, dst.data());
        cl().clReleaseMemObject(s);
        cl().clReleaseMemObject(o);
        // With three levels, mode 12 expects 3 and mode 47 expects 103.
        const float alpha = (p.mode > 28 ? 100.0f : 0.0f) + float(levels);  // last level's first texel
        for (std::size_t i = 0; ok && i < dst.size(); i += 4)
          ok = dst[i] == 2 * src[i] && dst[i + 1] == src[i + 1] && dst[i + 2] == float(p.mode) &&
               dst[i + 3] == alpha;
        if (!ok) failures++;
      }
    });
  }
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
  std::lock_guard<std::mutex> lock(gMutex);
  EXPECT_EQ(state().buildCount, 2);
}

}  // namespace
