// CPU reference against OpenCL for every filter mode, at Draft, Standard and
// High with the self-test's comparison look, on small odd-sized frames whose
// source does not start at the origin. The program is built once (the
// host-memory path's second context loads it from the program cache).
#include "backends/opencl_programs.h"
#include "backends/opencl_render.h"
#include "backends/opencl_runtime.h"
#include "backends/opencl_state.h"
#include "driver.h"
#include "images.h"
#include "opencl_test_support.h"
#include "params.h"
#include "render_cpu.h"
#include "settings.h"
#include "test_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

namespace {

using kelva_test::ClDevice;

// One frame layout: frame, source and destination share an origin away from
// (0, 0); rows carry padding floats after their last pixel.
struct Layout {
  int x1, y1, w, h, pad;
  int row() const { return w * 4 + pad; }
  std::size_t floats() const { return std::size_t(row()) * std::size_t(h); }
};

vgx::FrameGeom geometry(const Layout& l) {
  vgx::FrameGeom g;
  g.frameX1 = l.x1;
  g.frameY1 = l.y1;
  g.frameW = l.w;
  g.frameH = l.h;
  g.srcX1 = g.dstX1 = g.winX1 = l.x1;
  g.srcY1 = g.dstY1 = g.winY1 = l.y1;
  g.srcW = l.w;
  g.srcH = l.h;
  g.srcRow = g.dstRow = l.row();
  g.winX2 = l.x1 + l.w;
  g.winY2 = l.y1 + l.h;
  return g;
}

// The synthetic frame in a padded layout (padding floats hold a marker).
std::vector<float> sourceImage(const Layout& l) {
  const std::vector<float> img = vgx::syntheticImage(l.w, l.h);
  std::vector<float> out(l.floats(), -3.0f);
  for (int y = 0; y < l.h; ++y)
    std::copy(img.begin() + long(y) * l.w * 4, img.begin() + long(y + 1) * l.w * 4, out.begin() + long(y) * l.row());
  return out;
}

std::vector<float> renderOnCPU(const VgxParams& p, const std::vector<float>& src, const Layout& l) {
  std::vector<float> dst(l.floats(), -7.0f);
  std::vector<float> hi;
  if (p.hiLevels > 0) vgx::buildHighlightsCPU(p, src.data(), hi);
  vgx::renderCPU(p, src.data(), hi.empty() ? nullptr : hi.data(), dst.data(), p.winY1, p.winY1 + p.winH);
  return dst;
}

class OpenCLAgainstCPU : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(kelva_test::firstDevice(dev_)) << "no OpenCL device"; }

  bool onQueue(const VgxParams& p, const std::vector<float>& src, const Layout& l, std::vector<float>& out,
               std::string& error) {
    const std::size_t bytes = l.floats() * sizeof(float);
    out.assign(l.floats(), -7.0f);
    cl_mem s = kelva_test::makeBuffer(dev_, bytes, src.data());
    cl_mem d = kelva_test::makeBuffer(dev_, bytes, out.data());
    const bool ok = vgx::renderOpenCL(dev_.queue, p, s, d, true, nullptr, &error) &&
                    kelva_test::readBuffer(dev_, d, bytes, out.data());
    vgx::ocl::cl().clReleaseMemObject(s);
    vgx::ocl::cl().clReleaseMemObject(d);
    return ok;
  }

  ClDevice dev_;
};

vgx::Settings comparisonLook(int filter, int quality) {
  vgx::Settings s = kelva_selftest::comparisonLook(filter);
  s.quality = quality;
  return s;
}

// The self-test's error statistics and its rule for a GPU picture.
using kelva_selftest::compareImages;
using kelva_selftest::DiffStats;
using kelva_selftest::passesRule;

TEST_F(OpenCLAgainstCPU, EveryFilterAtEveryQuality) {
  {
    // The kernel text builds into its three entry kernels on this device.
    std::lock_guard<std::mutex> lock(vgx::ocl::gMutex);
    const vgx::ocl::Compiled& entry = vgx::ocl::kernelFor(vgx::ocl::cl(), dev_.context, dev_.device);
    ASSERT_NE(entry.render, nullptr) << entry.error;
    EXPECT_NE(entry.highlights, nullptr);
    EXPECT_NE(entry.renderExt, nullptr);
    EXPECT_GT(entry.groupRender, 0u);
    EXPECT_GT(entry.groupExt, 0u);
  }
  const Layout queueLayout{7, 5, 41, 23, 8};
  const Layout hostLayout{-3, 11, 23, 31, 4};
  const std::vector<float> queueSrc = sourceImage(queueLayout);
  const std::vector<float> hostSrc = sourceImage(hostLayout);
  const double t = 0.75;  // the surfaces animate with time

  struct Worst {
    double p999 = -1, mean = 0;
    std::string where;
  } worst;
  auto note = [&worst](const DiffStats& d, const std::string& where) {
    if (d.p999 > worst.p999 || (d.p999 == worst.p999 && d.mean > worst.mean)) worst = Worst{d.p999, d.mean, where};
  };

  const char* qualityNames[3] = {"Draft", "Standard", "High"};
  for (int mode = 0; mode < vgx::filterCount(); ++mode) {
    const std::string name = vgx::filterInfo(mode)->name;
    SCOPED_TRACE("filter " + std::to_string(mode) + " " + name);
    std::string error;
    std::vector<float> gpu;

    // Pass-through: with mix 0, or with the glass off the frame, every pixel is the source.
    for (int identity = 0; identity < 2; ++identity) {
      vgx::Settings s = comparisonLook(mode, 1);
      (identity ? s.posX : s.mix) = identity ? 6 : 0;
      const VgxParams p = vgx::buildParams(s, geometry(queueLayout), t);
      ASSERT_TRUE(onQueue(p, queueSrc, queueLayout, gpu, error)) << error;
      std::vector<float> expect = queueSrc;
      for (int y = 0; y < queueLayout.h; ++y)  // the render writes pixels, never row padding
        std::fill_n(expect.begin() + long(y) * queueLayout.row() + queueLayout.w * 4, queueLayout.pad, -7.0f);
      EXPECT_TRUE(gpu == expect) << (identity ? "glass off the frame" : "mix 0") << " is not the source";
      EXPECT_TRUE(renderOnCPU(p, queueSrc, queueLayout) == expect);
    }

    double filterP999 = 0, filterMean = 0;
    for (int q = 0; q < 3; ++q) {
      const VgxParams p = vgx::buildParams(comparisonLook(mode, q), geometry(queueLayout), t);
      ASSERT_TRUE(onQueue(p, queueSrc, queueLayout, gpu, error)) << error;
      const DiffStats d = compareImages(renderOnCPU(p, queueSrc, queueLayout), gpu);
      EXPECT_TRUE(passesRule(d)) << qualityNames[q] << ": mean " << d.mean << ", p99.9 " << d.p999
                             << (d.nonFinite ? ", non-finite values" : "");
      note(d, name + " (mode " + std::to_string(mode) + ", " + qualityNames[q] + ", host queue)");
      filterP999 = std::max(filterP999, d.p999);
      filterMean = std::max(filterMean, d.mean);
    }

    // The plug-in's own device, host memory, destination rows uploaded first.
    const VgxParams p = vgx::buildParams(comparisonLook(mode, 1), geometry(hostLayout), t);
    std::vector<float> host(hostLayout.floats(), -7.0f);
    ASSERT_TRUE(vgx::renderOpenCLHost(p, hostSrc.data(), hostSrc.size() * 4, host.data(), host.size() * 4, false,
                                      nullptr, &error))
        << error;
    const DiffStats d = compareImages(renderOnCPU(p, hostSrc, hostLayout), host);
    EXPECT_TRUE(passesRule(d)) << "host memory: mean " << d.mean << ", p99.9 " << d.p999;
    note(d, name + " (mode " + std::to_string(mode) + ", Standard, host memory)");
    filterP999 = std::max(filterP999, d.p999);
    filterMean = std::max(filterMean, d.mean);
    std::printf("  %2d %-28s worst p99.9 %.2e  worst mean %.2e\n", mode, name.c_str(), filterP999, filterMean);
  }
  std::printf("Worst filter: %s: p99.9 %.3e (bound 2e-02), mean %.3e (bound 1e-03)\n", worst.where.c_str(),
              worst.p999, worst.mean);
  std::printf("%s\n", vgx::openclDiagnostics().c_str());
}

// A host may hand over a queue that runs commands out of order. Each pyramid
// level reads the one below it and the render reads them all, so on such a
// queue the frame must still come out exactly as on an in-order queue, and be
// complete when the call returns without waiting.
TEST_F(OpenCLAgainstCPU, OutOfOrderQueueRendersLikeAnInOrderQueue) {
  const vgx::ocl::CL& api = vgx::ocl::cl();
  cl_int code = CL_SUCCESS;
  cl_command_queue outOfOrder =
      api.clCreateCommandQueue(dev_.context, dev_.device, CL_QUEUE_OUT_OF_ORDER_EXEC_MODE_ENABLE, &code);
  if (!outOfOrder) GTEST_SKIP() << "this device has no out-of-order queues (" << code << ")";

  const Layout layout{0, 0, 96, 64, 4};
  const std::vector<float> src = sourceImage(layout);
  const std::size_t bytes = layout.floats() * sizeof(float);
  auto render = [&](cl_command_queue queue, const VgxParams& p, bool wait, std::vector<float>& out) {
    out.assign(layout.floats(), -7.0f);
    cl_mem s = kelva_test::makeBuffer(dev_, bytes, src.data());
    cl_mem d = kelva_test::makeBuffer(dev_, bytes, out.data());
    std::string error;
    const bool ok = vgx::renderOpenCL(queue, p, s, d, wait, nullptr, &error);
    EXPECT_TRUE(ok) << error;
    // A blocking read on the same queue, as a host reads its frame back.
    EXPECT_EQ(api.clEnqueueReadBuffer(queue, d, CL_TRUE, 0, bytes, out.data(), 0, nullptr, nullptr), CL_SUCCESS);
    api.clReleaseMemObject(s);
    api.clReleaseMemObject(d);
    return ok;
  };

  int pyramidFilters = 0;
  for (int mode = 0; mode < vgx::filterCount(); ++mode) {
    if (!vgx::usesHighlights(mode)) continue;
    ++pyramidFilters;
    SCOPED_TRACE("filter " + std::to_string(mode) + " " + vgx::filterInfo(mode)->name);
    const VgxParams p = vgx::buildParams(comparisonLook(mode, 2), geometry(layout), 0.5);
    ASSERT_GE(p.hiLevels, 2);
    std::vector<float> inOrder, shuffled;
    ASSERT_TRUE(render(dev_.queue, p, true, inOrder));
    for (int run = 0; run < 3; ++run) {
      ASSERT_TRUE(render(outOfOrder, p, run == 0, shuffled));
      EXPECT_TRUE(std::memcmp(inOrder.data(), shuffled.data(), bytes) == 0) << "run " << run;
    }
  }
  EXPECT_GT(pyramidFilters, 0);
  api.clFinish(outOfOrder);
}

}  // namespace

// Where a control passes the point a formula turns over, the device must still render what
// the CPU renders: Organic Surround's ramp past the rim at the largest openings, and the
// starbursts' and spectrum streak's tint fading in around their default Chroma.
TEST_F(OpenCLAgainstCPU, AgreesWhereControlsTurnFormulasOver) {
  const Layout layout{7, 5, 41, 23, 8};
  const std::vector<float> src = sourceImage(layout);
  struct Case {
    int filter;
    double opening, chroma, irregularity;
  };
  const Case cases[] = {
      {VGX_ORGANIC_SURROUND, 240, 30, 100}, {VGX_ORGANIC_SURROUND, 250, 30, 100},
      {VGX_ORGANIC_SURROUND, 260, 30, 100}, {VGX_ORGANIC_SURROUND, 300, 30, 100},
      {VGX_STAR_4, 100, 30, 30},            {VGX_STAR_6, 100, 30.1, 30},
      {VGX_STAR_8, 100, 30.5, 30},          {VGX_STREAK_SPECTRUM, 100, 0.5, 30},
  };
  for (const Case& c : cases) {
    vgx::Settings s;
    s.filter = c.filter;
    s.opening = c.opening;
    s.chroma = c.chroma;
    s.irregularity = c.irregularity;
    const VgxParams p = vgx::buildParams(s, geometry(layout), 0.0);
    std::vector<float> gpu;
    std::string error;
    ASSERT_TRUE(onQueue(p, src, layout, gpu, error)) << error;
    const DiffStats d = compareImages(renderOnCPU(p, src, layout), gpu);
    EXPECT_TRUE(passesRule(d)) << vgx::filterInfo(c.filter)->name << ", Opening " << c.opening << " %, Chroma "
                               << c.chroma << " %: mean " << d.mean << ", p99.9 " << d.p999;
  }
}

// Pixels with a channel that differs by more than limit between two pictures of one layout.
static int pixelsChangedBeyond(const std::vector<float>& a, const std::vector<float>& b, const Layout& l,
                               float limit) {
  int changed = 0;
  for (int y = 0; y < l.h; ++y)
    for (int x = 0; x < l.w; ++x) {
      const std::size_t at = std::size_t(y) * l.row() + std::size_t(x) * 4;
      bool beyond = false;
      for (int c = 0; c < 4; ++c) beyond = beyond || !(std::fabs(a[at + c] - b[at + c]) <= limit);
      changed += beyond ? 1 : 0;
    }
  return changed;
}

// Opening grown in steps of 0.01 % carries the clear outlines of Swirl, Organic Surround, Halo,
// Split Halo and Spectre through the rim: the device renders every step as the CPU does, and from
// one step to the next changes only the few pixels at the outline, as the CPU does. The clear
// centres of Halo, Split Halo and Spectre go on past the rim, through the glass's soft rim to the
// end of what Opening reaches: steps of 0.01 % where the outline is half a pixel past the rim,
// where an edge thinner than a pixel switched runs of pixels at once, and every 25 % beyond.
TEST_F(OpenCLAgainstCPU, AgreesAsClearOutlinesCrossTheRim) {
  const Layout layout{7, 5, 120, 80, 8};
  const std::vector<float> src = sourceImage(layout);
  const struct {
    int filter;
    double irregularity;
    std::vector<double> from;  // Opening at the start of each run of steps, %
    double end;                // the largest Opening swept, %
    int edgePixels;            // how many may change visibly in one step
  } crossings[] = {
      {VGX_SWIRL, 30, {333.30}, 0, 4},             // round outline: the whole rim at 333.33 %
      {VGX_ORGANIC_SURROUND, 30, {295.60}, 0, 4},  // uneven outline: one direction at a time
      {VGX_ORGANIC_SURROUND, 100, {305.76}, 0, 4},
      {VGX_HALO, 30, {249.97, 252.69}, 300, 8},    // round centres: 250 %, 454.55 %, 384.62 %; Halo's
      {VGX_SPLIT_HALO, 30, {454.52, 459.48}, 570, 4},  // arcs smear the narrowed ramp's edge
      {VGX_SPECTRE, 30, {384.58, 386.73}, 485, 4},
  };
  for (const auto& c : crossings) {
    for (double feather : {50.0, 100.0}) {
      const auto render = [&](double opening, std::vector<float>& gpu, std::string& where) {
        vgx::Settings s;
        s.filter = c.filter;
        s.quality = 2;
        s.scale = 70;
        s.feather = feather;
        s.irregularity = c.irregularity;
        s.opening = opening;
        const VgxParams p = vgx::buildParams(s, geometry(layout), 0.0);
        std::string error;
        ASSERT_TRUE(onQueue(p, src, layout, gpu, error)) << error;
        const DiffStats d = compareImages(renderOnCPU(p, src, layout), gpu);
        std::ostringstream at;
        at << std::fixed << std::setprecision(2) << vgx::filterInfo(c.filter)->name << ", Feather " << feather
           << " %, Irregularity " << c.irregularity << " %, Opening " << opening << " %";
        where = at.str();
        EXPECT_TRUE(passesRule(d)) << where << ": mean " << d.mean << ", p99.9 " << d.p999;
      };
      for (double from : c.from) {
        std::vector<float> previous;
        for (int k = 0; k <= 6; ++k) {
          std::vector<float> gpu;
          std::string where;
          render(from + 0.01 * k, gpu, where);
          if (!previous.empty()) {
            EXPECT_LE(pixelsChangedBeyond(previous, gpu, layout, 0.02f), c.edgePixels) << where << ", from 0.01 % less";
          }
          previous = std::move(gpu);
        }
      }
      for (double opening = c.from.back() + 25.0; opening <= c.end; opening += 25.0) {
        std::vector<float> gpu;
        std::string where;
        render(opening, gpu, where);
      }
    }
  }
}
