// The two render paths and their shared launch, with small kernels that show
// which kernel ran, what it read and where it wrote.
#include "backends/opencl_programs.h"
#include "backends/opencl_render.h"
#include "backends/opencl_runtime.h"
#include "backends/opencl_state.h"
#include "frame_limits.h"
#include "opencl_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using namespace vgx::ocl;
using kelva_test::ClDevice;

// The values start at 0.5, climb by about 0.01 per float and wrap after 1000 floats, so they are
// all positive. None can be mistaken for the -7 fill that marks unwritten output, and the first
// float, which the test kernels copy into their fourth channel, is 0.5.
std::vector<float> ramp(int w, int h) {
  std::vector<float> v(std::size_t(w) * h * 4);
  for (std::size_t i = 0; i < v.size(); ++i) v[i] = float(i % 1000) * 0.01f + 0.5f;
  return v;
}

// Builds on the base fixture, whose SetUp resets the runtime and the shared state and installs the
// tiny kernels. Tests that need other kernels set their source before the first render, while
// nothing has been built yet.
class OpenCLRender : public kelva_test::TinyKernelTest {
 protected:
  // Host-queue render of a whole w x h image; returns the destination.
  // On `queue` when given, else on the test's in-order queue.
  std::vector<float> onQueue(const VgxParams& p, const std::vector<float>& src, std::string* error = nullptr,
                             double* ms = nullptr, cl_command_queue queue = nullptr) {
    const std::size_t bytes = src.size() * sizeof(float);
    // The -7 fill is also the initial content of the device buffer, so a pixel the kernel skips
    // reads back as -7. Later checks for untouched pixels depend on this.
    std::vector<float> out(src.size(), -7.0f);
    cl_mem s = kelva_test::makeBuffer(dev_, bytes, src.data());
    cl_mem d = kelva_test::makeBuffer(dev_, bytes, out.data());
    std::string e;
    ok_ = vgx::renderOpenCL(queue ? queue : dev_.queue, p, s, d, true, ms, &e);
    // The text is copied on success too, so a message left by an earlier call does not survive in
    // the caller's string.
    if (error) *error = e;
    // This read uses the test's own queue even when the render went to another one. OpenCL does
    // not order commands across queues, so the result relies on the render being complete when
    // renderOpenCL returns.
    EXPECT_TRUE(kelva_test::readBuffer(dev_, d, bytes, out.data()));
    cl().clReleaseMemObject(s);
    cl().clReleaseMemObject(d);
    return out;
  }

  // Result of the latest onQueue call. The render may fail without failing the test there, so a
  // test that expects success must check this before it trusts the pixels.
  bool ok_ = false;
};

// The 9 x 5 window at (2, 1) covers x 2 to 10 and y 1 to 5 of a 13 x 7 image, leaving a border on
// all four sides. A wrong origin, size or row length would therefore either touch the border or
// miss a window pixel.
TEST_F(OpenCLRender, HostQueueRendersTheWindowIntoTheCallersBuffer) {
  const int w = 13, h = 7;
  const std::vector<float> src = ramp(w, h);
  VgxParams p = kelva_test::wholeFrameParams(w, h);
  p.mode = 5;
  p.winX1 = 2;
  p.winY1 = 1;
  p.winW = 9;
  p.winH = 5;
  // A negative start value makes the later check for at least 0 prove that the time was really
  // written.
  double ms = -1;
  std::string error;
  const std::vector<float> out = onQueue(p, src, &error, &ms);
  ASSERT_TRUE(ok_) << error;
  EXPECT_GE(ms, 0.0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const std::size_t i = (std::size_t(y) * w + x) * 4;
      const bool inside = x >= 2 && x < 11 && y >= 1 && y < 6;
      if (!inside) {
        EXPECT_EQ(out[i], -7.0f) << x << "," << y;
        continue;
      }
      EXPECT_EQ(out[i], 2 * src[i]) << x << "," << y;
      EXPECT_EQ(out[i + 1], src[i + 1]);
      EXPECT_EQ(out[i + 2], 5.0f);
      EXPECT_EQ(out[i + 3], src[0]);  // render kernel, no pyramid: the source stands in for it
    }
}

// The fourth channel encodes both choices as 100 * ext + h, where ext is 1 in kelva_render_ext and
// h is the first float of the last pyramid level. Mode 49 with three levels must give 100 + 3 =
// 103, while mode 12 with two levels must give 2 from the plain kernel. Without levels h is
// src[0], so mode 29 gives 100.5.
TEST_F(OpenCLRender, ModeChoosesTheKernelAndThePyramidRunsEveryLevel) {
  const int w = 9, h = 5;
  const std::vector<float> src = ramp(w, h);
  struct Case {
    int mode, levels;
    float alpha;
  };
  const Case cases[] = {
      {0, 0, src[0]},       {28, 0, src[0]},     {29, 0, 100 + src[0]},
      {49, 3, 100 + 3.0f},  {41, 1, 100 + 1.0f}, {12, 2, 2.0f},
  };
  for (const Case& c : cases) {
    VgxParams p = kelva_test::wholeFrameParams(w, h);
    p.mode = c.mode;
    p.hiLevels = c.levels;
    int total = 0;
    // All eight level slots are filled although the cases use three at most. Offsets count texels,
    // not floats: the widths 3, 4, 5 and height 2 put the levels at 0, 6, 14 and so on, up to a
    // total of 104. The kernel multiplies an offset by 4 to reach the texel's floats.
    for (int l = 0; l < 8; ++l) {
      p.hiW[l] = 3 + l;
      p.hiH[l] = 2;
      p.hiOff[l] = total;
      total += p.hiW[l] * p.hiH[l];
    }
    p.hiTotal = total;
    std::string error;
    const std::vector<float> out = onQueue(p, src, &error);
    ASSERT_TRUE(ok_) << error;
    EXPECT_EQ(out[3], c.alpha) << "mode " << c.mode << " levels " << c.levels;
    // The last pixel is checked as well as the first, which shows that the launch reached the far
    // corner of the image.
    EXPECT_EQ(out[out.size() - 1], c.alpha);
  }
}

// Each pyramid level reads the one below it; every texel of every level must
// be there when the render reads them, on an in-order host queue, on a host
// queue that runs commands out of order, and on the own device.
TEST_F(OpenCLRender, EveryPyramidLevelIsBuiltBeforeTheRenderReadsIt) {
  setKernelSourceForTests(kelva_test::kPyramidDumpKernels);
  const int w = 8, h = 5;
  const std::vector<float> src = ramp(w, h);
  VgxParams p = kelva_test::wholeFrameParams(w, h);
  // Both render kernels in this source do the same dump, so the kernel this mode selects makes no
  // difference to the result.
  p.mode = 47;
  p.hiLevels = 4;
  const int sizes[4][2] = {{6, 4}, {3, 2}, {2, 1}, {1, 1}};
  for (int l = 0; l < 4; ++l) {
    p.hiW[l] = sizes[l][0];
    p.hiH[l] = sizes[l][1];
    // hiTotal doubles as the running offset. Starting from zero, the sizes 24, 6, 2 and 1 give the
    // offsets 0, 24, 30 and 32 and a total of 33 texels.
    p.hiOff[l] = p.hiTotal;
    p.hiTotal += p.hiW[l] * p.hiH[l];
  }
  // The dump writes one texel per destination pixel, so the pyramid has to fit into the 40 pixels
  // of the image. The seven pixels left over are expected to hold -1.
  ASSERT_LE(p.hiTotal, w * h);
  std::vector<float> expected(src.size(), -1.0f);
  for (int l = 0; l < 4; ++l)
    for (int y = 0; y < p.hiH[l]; ++y)
      for (int x = 0; x < p.hiW[l]; ++x) {
        float* t = &expected[std::size_t(p.hiOff[l] + y * p.hiW[l] + x) * 4];
        t[0] = float(l + 1);
        t[1] = float(x);
        t[2] = float(y);
        // Each level adds 1 to the value it reads from the level below, and level 0 starts from
        // src[0]. Level 3 must therefore hold 0.5 + 3 = 3.5, which a level that ran before its
        // predecessor had finished would get wrong unless the old memory happened to match.
        t[3] = src[0] + float(l);
      }

  cl_int code = CL_SUCCESS;
  // A device may not support out-of-order queues. The creation then returns null, and the runs
  // below leave that variant out instead of failing.
  cl_command_queue outOfOrder =
      cl().clCreateCommandQueue(dev_.context, dev_.device, CL_QUEUE_OUT_OF_ORDER_EXEC_MODE_ENABLE, &code);
  std::string error;
  // A missing dependency between commands need not show on a single run, so the three variants are
  // repeated.
  for (int run = 0; run < 4; ++run) {
    EXPECT_EQ(onQueue(p, src, &error), expected) << "in-order host queue " << error;
    if (outOfOrder) {
      EXPECT_EQ(onQueue(p, src, &error, nullptr, outOfOrder), expected) << "out-of-order " << error;
    }
    std::vector<float> own(src.size(), -7.0f);
    ASSERT_TRUE(vgx::renderOpenCLHost(p, src.data(), src.size() * 4, own.data(), own.size() * 4, true, nullptr,
                                      &error))
        << error;
    EXPECT_EQ(own, expected) << "own device";
  }
  if (outOfOrder) cl().clFinish(outOfOrder);
}

TEST_F(OpenCLRender, HostQueueRefusesBadInputAndSkipsAnEmptyWindow) {
  const std::vector<float> src = ramp(4, 4);
  VgxParams p = kelva_test::wholeFrameParams(4, 4);
  std::string error;
  cl_mem buffer = kelva_test::makeBuffer(dev_, src.size() * 4, src.data());
  // One buffer can serve as source and destination here because these calls are expected to be
  // refused before a kernel uses it.
  EXPECT_FALSE(vgx::renderOpenCL(nullptr, p, buffer, buffer, true, nullptr, &error));
  EXPECT_EQ(error, "missing OpenCL queue or buffers");
  EXPECT_FALSE(vgx::renderOpenCL(dev_.queue, p, nullptr, buffer, true, nullptr, &error));
  EXPECT_FALSE(vgx::renderOpenCL(dev_.queue, p, buffer, nullptr, false, nullptr, nullptr));  // no error text asked
  cl().clReleaseMemObject(buffer);

  // The first pass sets the height to 0 and the second the width. Either one makes the window
  // empty, which counts as success and must leave the destination as it was.
  for (int empty = 0; empty < 2; ++empty) {
    VgxParams e = p;
    (empty ? e.winW : e.winH) = 0;
    const std::vector<float> out = onQueue(e, src, &error);
    EXPECT_TRUE(ok_);
    EXPECT_EQ(out, std::vector<float>(src.size(), -7.0f));
  }
  std::lock_guard<std::mutex> lock(gMutex);
  EXPECT_EQ(state().buildCount, 0);  // nothing was launched, so nothing was built
}

TEST_F(OpenCLRender, AFailedBuildReachesTheCaller) {
  setKernelSourceForTests("this does not compile");
  const std::vector<float> src = ramp(4, 4);
  std::string error;
  onQueue(kelva_test::wholeFrameParams(4, 4), src, &error);
  EXPECT_FALSE(ok_);
  // rfind with position 0 tests for a prefix. What follows the prefix is the driver's own build
  // log, which differs between drivers and so is not compared.
  EXPECT_EQ(error.rfind("OpenCL build failed (-11): ", 0), 0u) << error;
}

// The own-device path on a padded destination with a window inside it.
class OpenCLHostMemory : public OpenCLRender {
 protected:
  // The row length counts floats, neither bytes nor pixels: 4 * 11 + 6 = 50. A destination of nine
  // rows is thus 450 floats or 1800 bytes, while the unpadded source is 396 floats or 1584 bytes.
  static constexpr int w = 11, h = 9, row = 4 * w + 6;  // 6 floats of padding a row
  std::vector<float> src_ = ramp(w, h);
  // The window covers x 3 to 7 and y 2 to 5, and the mode should come back as 7 in the third
  // channel. inWindow repeats these bounds as literals, so the two must be changed together.
  VgxParams params() const {
    VgxParams p = kelva_test::wholeFrameParams(w, h);
    p.dstRow = row;
    p.winX1 = 3;
    p.winY1 = 2;
    p.winW = 5;
    p.winH = 4;
    p.mode = 7;
    return p;
  }
  bool inWindow(int x, int y) const { return x >= 3 && x < 8 && y >= 2 && y < 6; }
};

// Compares every float of the destination, padding included, since a wrong row length could spill
// into padding or neighbouring pixels. Passing false for full width has the destination uploaded
// first, so pixels left and right of the window come back with their old values.
TEST_F(OpenCLHostMemory, WindowRowsRoundTripAndTheRestIsUntouched) {
  std::vector<float> dst(std::size_t(row) * h, -7.0f);
  std::string error;
  ASSERT_TRUE(vgx::renderOpenCLHost(params(), src_.data(), src_.size() * 4, dst.data(), dst.size() * 4, false,
                                    nullptr, &error))
      << error;
  for (int y = 0; y < h; ++y)
    for (int f = 0; f < row; ++f) {
      const int x = f / 4;
      const float v = dst[std::size_t(y) * row + f];
      if (f < 4 * w && inWindow(x, y)) {
        const std::size_t s = (std::size_t(y) * w + x) * 4;
        const float expect[4] = {2 * src_[s], src_[s + 1], 7.0f, src_[0]};
        EXPECT_EQ(v, expect[f % 4]) << x << "," << y;
      } else {
        EXPECT_EQ(v, -7.0f) << "float " << f << " of row " << y;
      }
    }
  // A second frame reuses the device, the program and the buffers.
  ASSERT_TRUE(vgx::renderOpenCLHost(params(), src_.data(), src_.size() * 4, dst.data(), dst.size() * 4, false,
                                    nullptr, &error));
  std::lock_guard<std::mutex> lock(gMutex);
  // Two frames with one build show that the compiled program was kept between the calls.
  EXPECT_EQ(state().buildCount, 1);
}

// The window spans whole rows 2 to 5, so each pixel in them is written by the kernel and needs no
// earlier content. Rows outside the window must keep the host's -7, which shows that the download
// is limited to the window's rows.
TEST_F(OpenCLHostMemory, FullWidthSkipsTheDestinationUpload) {
  VgxParams p = params();
  p.winX1 = 0;
  p.winW = w;
  std::vector<float> dst(std::size_t(row) * h, -7.0f);
  std::string error;
  ASSERT_TRUE(vgx::renderOpenCLHost(p, src_.data(), src_.size() * 4, dst.data(), dst.size() * 4, true, nullptr,
                                    &error))
      << error;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const std::size_t s = (std::size_t(y) * w + x) * 4;
      const float v = dst[std::size_t(y) * row + x * 4];
      EXPECT_EQ(v, (y >= 2 && y < 6) ? 2 * src_[s] : -7.0f) << x << "," << y;
    }
}

TEST_F(OpenCLHostMemory, TimingCarriesThisCallsBuildOnly) {
  std::vector<float> dst(std::size_t(row) * h, 0.0f);
  vgx::HostTiming t;
  // The negative value marks a field the call did not write. The first call builds the program and
  // must replace it, while the later call finds the program built and must leave it alone.
  t.buildMs = -5;
  std::string error;
  ASSERT_TRUE(
      vgx::renderOpenCLHost(params(), src_.data(), src_.size() * 4, dst.data(), dst.size() * 4, false, &t, &error))
      << error;
  double lastBuild = 0;
  std::string name;
  {
    // The values are copied inside a short scope so that gMutex is free again before the next
    // render call.
    std::lock_guard<std::mutex> lock(gMutex);
    lastBuild = state().lastBuildMs;
    name = state().host.name;
  }
  EXPECT_EQ(t.buildMs, lastBuild);
  EXPECT_GT(t.buildMs, 0.0);
  EXPECT_EQ(t.device, name);
  EXPECT_FALSE(t.device.empty());
  EXPECT_GE(t.uploadMs, 0.0);
  EXPECT_GE(t.kernelMs, 0.0);
  EXPECT_GE(t.downloadMs, 0.0);

  // A build made for another context adds to the running total, not to this path's record.
  {
    // The second context sits on the same device. The build for it shows that programs are kept
    // per context and that such a build does not leak into the timing of the next host-memory
    // call.
    ClDevice other;
    ASSERT_TRUE(kelva_test::newContext(dev_.device, other));
    std::lock_guard<std::mutex> lock(gMutex);
    ASSERT_NE(kernelFor(cl(), other.context, other.device).render, nullptr);
  }
  vgx::HostTiming later;
  later.buildMs = -5;
  ASSERT_TRUE(vgx::renderOpenCLHost(params(), src_.data(), src_.size() * 4, dst.data(), dst.size() * 4, false,
                                    &later, &error));
  EXPECT_EQ(later.buildMs, -5);  // this call built nothing
  EXPECT_EQ(later.device, name);
}

// The destination has nine rows, so a window at row 6 with four rows ends at 10 and is refused. In
// the second case the window's pixels end at byte 1728, yet 1799 bytes are too few, because the
// size check counts the last row with its padding. The last case shortens the source by one float.
TEST_F(OpenCLHostMemory, BadWindowsAndImagesAreRefusedBeforeAnyUpload) {
  std::vector<float> dst(std::size_t(row) * h, -7.0f);
  const std::vector<float> untouched = dst;
  std::string error;
  struct Case {
    int winY1, winH, winX1, winW;
    std::size_t dstBytes, srcBytes;
    const char* text;
  };
  const std::size_t full = dst.size() * 4, source = src_.size() * 4;
  const Case cases[] = {
      {6, 4, 3, 5, full, source, "render window outside the destination image"},  // last row past the end
      {5, 4, 3, 5, full - 1, source, "render window outside the destination image"},  // one byte short
      {-1, 4, 3, 5, full, source, "render window outside the destination image"},
      {2, 4, -1, 5, full, source, "render window outside the destination image"},
      {2, 4, 10, 3, full, source, "render window outside the destination image"},
      {2, 4, 3, 5, full, source - 4, "source image smaller than its geometry"},
  };
  for (const Case& c : cases) {
    VgxParams p = params();
    p.winY1 = c.winY1;
    p.winH = c.winH;
    p.winX1 = c.winX1;
    p.winW = c.winW;
    EXPECT_FALSE(vgx::renderOpenCLHost(p, src_.data(), c.srcBytes, dst.data(), c.dstBytes, false, nullptr, &error))
        << c.winX1 << "," << c.winY1 << " " << c.dstBytes << " " << c.srcBytes;
    EXPECT_EQ(error, c.text) << c.winX1 << "," << c.winY1;
    EXPECT_EQ(dst, untouched);
  }
  EXPECT_FALSE(vgx::renderOpenCLHost(params(), nullptr, 0, dst.data(), full, false, nullptr, &error));
  EXPECT_EQ(error, "missing source or destination image");

  // With an empty window even null images of zero size are accepted, so the empty check comes
  // ahead of the one that refused the null source just above.
  VgxParams empty = params();
  empty.winW = 0;
  EXPECT_TRUE(vgx::renderOpenCLHost(empty, nullptr, 0, nullptr, 0, false, nullptr, &error));
}

// With fullWidth the window's rows are not uploaded: whatever the row padding
// held on the device (here from the frame before) comes back in it.
TEST_F(OpenCLHostMemory, FullWidthLeavesRowPaddingToTheDeviceBuffer) {
  VgxParams p = params();
  p.winX1 = 0;
  p.winW = w;
  std::vector<float> first(std::size_t(row) * h, -7.0f);
  std::string error;
  ASSERT_TRUE(vgx::renderOpenCLHost(p, src_.data(), src_.size() * 4, first.data(), first.size() * 4, false, nullptr,
                                    &error))
      << error;
  // The fill differs from the first frame's -7 so that the two can be told apart afterwards.
  // Padding of -7 in a window row must come from the device buffer, and -9 there would mean the
  // row had been uploaded after all.
  std::vector<float> second(std::size_t(row) * h, -9.0f);
  // This frame has to match the first one in size and directly follow it, since the test depends
  // on the device buffer and its contents being kept.
  ASSERT_TRUE(vgx::renderOpenCLHost(p, src_.data(), src_.size() * 4, second.data(), second.size() * 4, true,
                                    nullptr, &error))
      << error;
  for (int y = 0; y < h; ++y) {
    const bool windowRow = y >= p.winY1 && y < p.winY1 + p.winH;
    for (int f = 0; f < row; ++f) {
      const std::size_t i = std::size_t(y) * row + f;
      // Window rows: the same pixels, and the padding the first frame uploaded.
      EXPECT_EQ(second[i], windowRow ? first[i] : -9.0f) << "float " << f << " of row " << y;
      if (windowRow && f >= 4 * w) {
        EXPECT_EQ(second[i], -7.0f) << "padding float " << f << " of row " << y;
      }
    }
  }
}

// After a failed launch the own buffers are released: the next, smaller frame
// gets buffers of its own size instead of the grown ones.
TEST_F(OpenCLHostMemory, AFailedLaunchReleasesTheGrownBuffers) {
  // A 40 x 30 image takes 19200 bytes, well above the 1584 and 1800 bytes of the fixture's images.
  // Capacities left over from this frame would therefore be noticed later.
  const int bigW = 40, bigH = 30;
  const std::vector<float> bigSrc = ramp(bigW, bigH);
  std::vector<float> bigDst(bigSrc.size(), 0.0f);
  std::string error;
  ASSERT_TRUE(vgx::renderOpenCLHost(kelva_test::wholeFrameParams(bigW, bigH), bigSrc.data(), bigSrc.size() * 4,
                                    bigDst.data(), bigDst.size() * 4, false, nullptr, &error))
      << error;
  // The lambda takes gMutex itself and std::mutex is not recursive, so it must not be called while
  // the lock is held. That is why the block that checks the handles closes before the next use.
  auto caps = [] {
    std::lock_guard<std::mutex> lock(gMutex);
    return std::make_pair(state().host.srcCap, state().host.dstCap);
  };
  EXPECT_EQ(caps(), std::make_pair(bigSrc.size() * 4, bigDst.size() * 4));

  VgxParams failing = params();
  // This failure comes after the checks on the window and image sizes have passed, so it exercises
  // the cleanup of a launch already under way.
  failing.hiLevels = 1;  // a pyramid without texels: its buffer cannot be made
  failing.hiW[0] = failing.hiH[0] = 1;
  std::vector<float> dst(std::size_t(row) * h, -7.0f);
  EXPECT_FALSE(vgx::renderOpenCLHost(failing, src_.data(), src_.size() * 4, dst.data(), dst.size() * 4, false,
                                     nullptr, &error));
  EXPECT_EQ(error, "clCreateBuffer(highlights) failed (-61)");
  {
    std::lock_guard<std::mutex> lock(gMutex);
    EXPECT_EQ(state().host.src, nullptr);
    EXPECT_EQ(state().host.dst, nullptr);
  }
  EXPECT_EQ(caps(), std::make_pair(std::size_t(0), std::size_t(0)));

  ASSERT_TRUE(vgx::renderOpenCLHost(params(), src_.data(), src_.size() * 4, dst.data(), dst.size() * 4, false,
                                    nullptr, &error))
      << error;
  EXPECT_EQ(caps(), std::make_pair(src_.size() * 4, dst.size() * 4));
  // Pixel (4, 3) lies inside the window, so this confirms that the new buffers are usable and not
  // merely of the right size.
  EXPECT_EQ(dst[std::size_t(3) * row + 4 * 4], 2 * src_[(std::size_t(3) * w + 4) * 4]);
}

// Past 2^31 floats an image's int indices wrap: refused by both paths before
// anything reaches a kernel, whatever the buffers.
TEST_F(OpenCLHostMemory, FramesPastIntIndicesAreRefusedOnBothPaths) {
  setKernelSourceForTests(kelva_test::kIdleKernels);  // a frame that got through would still write nothing
  VgxParams p = params();
  // With rows of 2^30 floats, row 2 starts at float 2^31, one past the largest int. The window
  // begins at that row, so its first pixel is already out of reach.
  p.srcRow = 1 << 30;  // rows of 2^30 floats, described but never read
  std::string error;
  const std::vector<float> out = onQueue(p, src_, &error);
  EXPECT_FALSE(ok_);
  EXPECT_EQ(error, vgx::kFrameTooLargeText);
  EXPECT_EQ(out, std::vector<float>(src_.size(), -7.0f));

  VgxParams tall = params();
  tall.winY1 = 1 << 30;  // the window's rows far past the destination's first row
  tall.winH = 4;
  std::vector<float> dst(std::size_t(row) * h, -7.0f);
  // The tall frame also lies outside the destination, yet the expected text is the one for frames
  // that are too large. The index limit must therefore be tested before the window bounds.
  for (const VgxParams& frame : {p, tall}) {
    // Clearing the text keeps the message of the previous refusal from satisfying the next
    // comparison.
    error.clear();
    EXPECT_FALSE(vgx::renderOpenCLHost(frame, src_.data(), src_.size() * 4, dst.data(), dst.size() * 4, false,
                                       nullptr, &error));
    EXPECT_EQ(error, vgx::kFrameTooLargeText);
  }
  onQueue(tall, src_, &error);
  EXPECT_FALSE(ok_);
  EXPECT_EQ(error, vgx::kFrameTooLargeText);
  EXPECT_EQ(dst, std::vector<float>(std::size_t(row) * h, -7.0f));
}

// Plants the outcome of a failed search in the shared state and renders twice. Both calls must
// return the stored text instead of searching again, even though SetUp has just found a device on
// this machine. The resets in the next SetUp keep the planted failure away from other tests.
TEST_F(OpenCLHostMemory, AFailedDeviceSearchIsKeptForTheProcess) {
  {
    std::lock_guard<std::mutex> lock(gMutex);
    state().host.opened = true;  // as after a search that found no GPU
    state().host.error = "no OpenCL GPU device";
  }
  std::vector<float> dst(std::size_t(row) * h, -7.0f);
  for (int call = 0; call < 2; ++call) {
    std::string error;
    vgx::HostTiming t;
    EXPECT_FALSE(vgx::renderOpenCLHost(params(), src_.data(), src_.size() * 4, dst.data(), dst.size() * 4, false,
                                       &t, &error));
    EXPECT_EQ(error, "no OpenCL GPU device");
    EXPECT_TRUE(t.device.empty());
  }
  const std::string status = vgx::openclDiagnostics();
  EXPECT_NE(status.find("kernel builds=0 (0 ms total); private device=none (no OpenCL GPU device)"),
            std::string::npos)
      << status;
}

TEST_F(OpenCLHostMemory, StatusNamesTheOpenedDevice) {
  std::vector<float> dst(std::size_t(row) * h, 0.0f);
  vgx::HostTiming t;
  ASSERT_TRUE(
      vgx::renderOpenCLHost(params(), src_.data(), src_.size() * 4, dst.data(), dst.size() * 4, false, &t, nullptr));
  const std::string status = vgx::openclDiagnostics();
  // The build count is exactly 1 because SetUp reset the state and this test renders once. The
  // time after the bracket varies, so only the start of the text is compared.
  EXPECT_EQ(status.rfind("OpenCL runtime: present; kernel builds=1 (", 0), 0u) << status;
  EXPECT_NE(status.find("private device=" + t.device), std::string::npos) << status;
}

// No OpenCL library at all: every entry point fails cleanly.
TEST(OpenCLWithoutRuntime, EveryEntryPointFailsWithTheRuntimeText) {
  // This is a plain TEST because the fixture's SetUp demands a device. Both resets are needed: the
  // first points the loader at a library name that does not exist, and the second drops state kept
  // from tests that had a runtime.
  resetRuntimeForTests("libKelvaNoSuchOpenCL.so.1");
  resetStateForTests();
  EXPECT_EQ(vgx::openclProc("clGetPlatformIDs"), nullptr);
  EXPECT_EQ(vgx::openclProc("clCreateProgramWithBinary"), nullptr);
  EXPECT_FALSE(cl().ok);
  EXPECT_EQ(vgx::openclDiagnostics(), "OpenCL runtime: not found");

  VgxParams p = kelva_test::wholeFrameParams(4, 4);
  std::vector<float> src(64, 1.0f), dst(64, -7.0f);
  std::string error;
  // The address of this int serves as a handle that is not null, which gets past the check for
  // missing arguments. It is no real OpenCL object, so the missing runtime has to be reported
  // before the handle is used.
  int fakeQueue = 0;
  EXPECT_FALSE(vgx::renderOpenCL(&fakeQueue, p, &fakeQueue, &fakeQueue, true, nullptr, &error));
  EXPECT_EQ(error, "OpenCL runtime not available");
  error.clear();
  vgx::HostTiming t;
  t.buildMs = -5;
  EXPECT_FALSE(vgx::renderOpenCLHost(p, src.data(), 256, dst.data(), 256, false, &t, &error));
  EXPECT_EQ(error, "OpenCL runtime not available");
  EXPECT_EQ(t.buildMs, -5);
  EXPECT_TRUE(t.device.empty());
  EXPECT_EQ(dst, std::vector<float>(64, -7.0f));
  EXPECT_FALSE(vgx::renderOpenCLHost(p, src.data(), 256, dst.data(), 256, false, nullptr, nullptr));
  // Null brings back the default library, so tests that run later in the same process can find a
  // runtime again.
  resetRuntimeForTests(nullptr);
  resetStateForTests();
}

}  // namespace
