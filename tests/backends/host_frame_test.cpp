// Checks of a frame before any memory is touched: the int range of the
// kernels' indices (every path, the CPU renderer included) and the host-memory
// paths' image sizes.
#include "backends/host_frame.h"
#include "frame_limits.h"
#include "render_cpu.h"
#include "whole_frame_params.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using kelva_test::wholeFrameParams;
using vgx::indicesFitInt;
using vgx::sourceFits;
using vgx::windowRows;

TEST(HostFrame, WindowRowsAndSourceSize) {
  VgxParams p;
  std::memset(&p, 0, sizeof(p));
  p.dstRow = 40;  // 10 pixels a row
  p.dstX1 = 2;
  p.dstY1 = 3;
  p.winX1 = 4;
  p.winY1 = 5;
  p.winW = 6;
  p.winH = 2;
  std::size_t start = 0, end = 0;
  ASSERT_TRUE(windowRows(p, 160 * 4, start, end));
  EXPECT_EQ(start, 160u * 2);  // two rows of 160 bytes below the window
  EXPECT_EQ(end, 160u * 4);
  EXPECT_FALSE(windowRows(p, 160 * 4 - 1, start, end));  // last row ends past the image

  struct Case {
    int winX1, winY1, winW;
    bool inside;
  };
  const Case cases[] = {
      {2, 3, 10, true},   // the whole row
      {1, 3, 4, false},   // starts left of the destination
      {2, 2, 4, false},   // starts below it
      {3, 3, 10, false},  // runs past the row's end
  };
  for (const Case& c : cases) {
    p.winX1 = c.winX1;
    p.winY1 = c.winY1;
    p.winW = c.winW;
    EXPECT_EQ(windowRows(p, 1 << 20, start, end), c.inside) << c.winX1 << "," << c.winY1 << " w" << c.winW;
  }

  VgxParams s;
  std::memset(&s, 0, sizeof(s));
  s.srcW = 3;
  s.srcH = 2;
  s.srcRow = 16;  // padded rows
  EXPECT_TRUE(sourceFits(s, (16 + 12) * 4));
  EXPECT_FALSE(sourceFits(s, (16 + 12) * 4 - 1));
  s.srcRow = 8;  // shorter than a row of pixels
  EXPECT_FALSE(sourceFits(s, 1 << 20));
  s.srcRow = 16;
  s.srcW = 0;
  EXPECT_FALSE(sourceFits(s, 1 << 20));
}

// 2^31 floats is the most an int index can address: 16384 pixels a row (65536
// floats) times 32768 rows is exactly that.
TEST(FrameLimits, EveryIndexMustFitAnInt) {
  struct Case {
    const char* what;
    void (*shape)(VgxParams&);
    bool fits;
  };
  const Case cases[] = {
      {"UHD frame", [](VgxParams& p) { p = wholeFrameParams(3840, 2160); }, true},
      {"2^31 floats", [](VgxParams& p) { p = wholeFrameParams(16384, 32768); }, true},
      {"one row past 2^31 floats", [](VgxParams& p) { p = wholeFrameParams(16384, 32769); }, false},
      {"padded source rows past 2^31",
       [](VgxParams& p) {
         p = wholeFrameParams(16, 16);
         p.srcRow = INT_MAX / 8;
       },
       false},
      {"padded rows within 2^31",
       [](VgxParams& p) {
         p = wholeFrameParams(16, 8);
         p.srcRow = p.dstRow = (INT_MAX - 64) / 8;
       },
       true},
      {"source rows counted downwards",
       [](VgxParams& p) {
         p = wholeFrameParams(16, 16);
         p.srcRow = -(INT_MAX / 8);
       },
       false},
      {"window rows far above the destination's first row",
       [](VgxParams& p) {
         p = wholeFrameParams(16384, 16);
         p.winY1 = 32768;
         p.winH = 1;
       },
       false},
      {"the window's last row just inside",
       [](VgxParams& p) {
         p = wholeFrameParams(16384, 16);
         p.winY1 = 32767;
         p.winH = 1;
       },
       true},
      {"destination starting far below the window",
       [](VgxParams& p) {
         p = wholeFrameParams(16, 16);
         p.dstY1 = INT_MIN + 5;
       },
       false},
      {"window columns past the int range",
       [](VgxParams& p) {
         p = wholeFrameParams(16, 16);
         p.winX1 = INT_MAX - 8;
         p.dstX1 = INT_MAX - 16;
       },
       false},
      {"source rectangle ending past the int range",
       [](VgxParams& p) {
         p = wholeFrameParams(16, 16);
         p.srcY1 = INT_MAX - 4;
       },
       false},
      {"an empty window addresses no destination",
       [](VgxParams& p) {
         p = wholeFrameParams(16, 16);
         p.winY1 = INT_MAX / 2;
         p.winH = 0;
       },
       true},
      {"pyramid of 2^29 texels",
       [](VgxParams& p) {
         p = wholeFrameParams(16, 16);
         p.hiLevels = 1;
         p.hiTotal = 1 << 29;
       },
       true},
      {"pyramid past 2^31 floats",
       [](VgxParams& p) {
         p = wholeFrameParams(16, 16);
         p.hiLevels = 1;
         p.hiTotal = (1 << 29) + 1;
       },
       false},
      {"no pyramid, whatever the total says",
       [](VgxParams& p) {
         p = wholeFrameParams(16, 16);
         p.hiTotal = INT_MAX;
       },
       true},
  };
  for (const Case& c : cases) {
    VgxParams p;
    c.shape(p);
    EXPECT_EQ(indicesFitInt(p), c.fits) << c.what;
  }
}

// The host-memory paths' refusals, in the order they are tried: the first
// problem of a frame names it.
TEST(HostFrame, RefusalsNameTheFirstProblem) {
  std::vector<float> img(16 * 16 * 4, 1.0f);
  const std::size_t bytes = img.size() * 4;
  struct Case {
    const char* what;
    bool nullSource, nullDestination;
    int winY1, srcH;
    std::size_t srcBytes;
    const char* refusal;
  };
  const Case cases[] = {
      {"fine", false, false, 0, 16, bytes, nullptr},
      {"no source", true, false, 0, 16, bytes, "missing source or destination image"},
      {"no destination", false, true, 0, 16, bytes, "missing source or destination image"},
      // Refused on its geometry alone: nothing of the too small images is read.
      {"source of 2^32 floats", false, false, 0, 1 << 26, bytes, vgx::kFrameTooLargeText},
      {"source short of its geometry", false, false, 0, 16, bytes - 4, "source image smaller than its geometry"},
      {"window below the destination", false, false, -1, 16, bytes, "render window outside the destination image"},
  };
  for (const Case& c : cases) {
    VgxParams p = wholeFrameParams(16, 16);
    p.srcH = c.srcH;
    p.winY1 = c.winY1;
    std::size_t start = 7, end = 7;
    const char* refusal = vgx::hostFrameRefusal(p, c.nullSource ? nullptr : img.data(), c.srcBytes,
                                                c.nullDestination ? nullptr : img.data(), bytes, start, end);
    EXPECT_STREQ(refusal, c.refusal) << c.what;
    if (!c.refusal) {
      EXPECT_EQ(start, 0u);
      EXPECT_EQ(end, bytes);
    }
  }
}

// The CPU renderer builds its indices the same way, so it refuses the same frames.
TEST(FrameLimits, TheCpuRendererRefusesFramesPastIntIndices) {
  std::vector<float> src(16 * 4, 0.5f), dst(16 * 4, -7.0f);
  VgxParams p = wholeFrameParams(4, 4);
  p.srcRow = 1 << 30;  // four rows of 2^30 floats, past what an int reaches; never read
  try {
    vgx::renderCPU(p, src.data(), nullptr, dst.data(), 0, 4);
    ADD_FAILURE() << "renderCPU rendered a frame past the int range";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), vgx::kFrameTooLargeText);
  }
  EXPECT_EQ(dst, std::vector<float>(16 * 4, -7.0f));
  p.hiLevels = 1;
  p.hiTotal = 1;
  p.hiW[0] = p.hiH[0] = 1;
  std::vector<float> hi;
  EXPECT_THROW(vgx::buildHighlightsCPU(p, src.data(), hi), std::invalid_argument);
}

}  // namespace
