// Frame geometry as hosts hand it over: regions of definition, image bounds
// and render windows away from the origin and from one another, half-scale
// renders, and regions at the int limits (an infinite region is
// INT_MIN..INT_MAX), each against the CPU reference on the same geometry.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "params.h"
#include "plugin_host.h"
#include "render_cpu.h"
#include "test_image.h"

namespace kelvatest {
namespace {

constexpr double kClipRate = 25;  // the test host's clips
constexpr double kFrame = 6;

// What a host hands over for one render.
struct Rects {
  const char* name;
  OfxRectD region;  // the source clip's region of definition
  OfxRectI source;  // source image bounds
  OfxRectI output;  // output image bounds
  OfxRectI window;
  double scale = 1;
};

class Geometry : public PluginTest {
 protected:
  void SetUp() override {
    PluginTest::SetUp();
    if (HasFatalFailure()) return;
    // A glass away from the frame centre, so every origin shows in the picture.
    params().setValue("position", {0.62, 0.41});
    params().setValue("rotation", {20});
  }

  // Source and output images with the case's bounds, the source clip's
  // region of definition set apart from its bounds.
  void place(const Rects& c) {
    src = std::make_unique<ofxtest::FloatImage>(c.source.x1, c.source.y1, c.source.x2, c.source.y2);
    out = std::make_unique<ofxtest::FloatImage>(c.output.x1, c.output.y1, c.output.x2, c.output.y2);
    const std::vector<float> frame = vgx::syntheticImage(src->width, src->height);
    std::copy(frame.begin(), frame.end(), src->pixels.begin());
    std::fill(out->pixels.begin(), out->pixels.end(), kSentinel);
    fx->setClipImage(kOfxImageEffectSimpleSourceClipName, src->image());
    fx->setClipImage(kOfxImageEffectOutputClipName, out->image());
    fx->clip(kOfxImageEffectSimpleSourceClipName)->rod = c.region;
  }

  OfxStatus renderCase(const Rects& c) {
    ofxtest::RenderRequest r;
    r.time = kFrame;
    r.window = c.window;
    r.renderScale = {c.scale, c.scale};
    return render(r);
  }

  // The geometry written out from the case's rectangles.
  static vgx::FrameGeom geometryOf(const Rects& c) {
    vgx::FrameGeom g;
    g.frameX1 = c.region.x1;
    g.frameY1 = c.region.y1;
    g.frameW = c.region.x2 - c.region.x1;
    g.frameH = c.region.y2 - c.region.y1;
    g.srcX1 = c.source.x1;
    g.srcY1 = c.source.y1;
    g.srcW = c.source.x2 - c.source.x1;
    g.srcH = c.source.y2 - c.source.y1;
    g.srcRow = g.srcW * 4;
    g.dstX1 = c.output.x1;
    g.dstY1 = c.output.y1;
    g.dstRow = (c.output.x2 - c.output.x1) * 4;
    g.winX1 = std::max(c.window.x1, c.output.x1);
    g.winY1 = std::max(c.window.y1, c.output.y1);
    g.winX2 = std::min(c.window.x2, c.output.x2);
    g.winY2 = std::min(c.window.y2, c.output.y2);
    return g;
  }

  // The output the CPU reference renders on a geometry: the sentinel outside
  // the window.
  std::vector<float> expected(const vgx::FrameGeom& g) {
    vgx::Settings s = settings(kFrame);
    s.frameRate = kClipRate;
    const VgxParams p = vgx::buildParams(s, g, kFrame / kClipRate);
    std::vector<float> pyramid;
    if (p.hiLevels > 0) vgx::buildHighlightsCPU(p, src->pixels.data(), pyramid);
    std::vector<float> result(out->pixels.size(), kSentinel);
    vgx::renderCPU(p, src->pixels.data(), pyramid.empty() ? nullptr : pyramid.data(), result.data(), g.winY1,
                   g.winY2);
    return result;
  }

  int differing(const std::vector<float>& want) const {
    int n = 0;
    for (std::size_t i = 0; i < want.size(); i += 4)
      if (std::memcmp(&out->pixels[i], &want[i], 4 * sizeof(float)) != 0) ++n;
    return n;
  }

  bool untouched() const {
    for (float v : out->pixels)
      if (v != kSentinel) return false;
    return true;
  }

  std::size_t renderLines() { return logLinesStartingWith("render instance=").size(); }
};

TEST_F(Geometry, FrameSourceOutputAndWindowEachAtTheirOwnPlace) {
  const Rects cases[] = {
      {"region of definition off the origin", {-16, 8, 56, 48}, {-12, 10, 52, 46}, {-16, 8, 56, 48}, {-4, 14, 40, 40}},
      {"output and window away from the source",
       {100, -50, 196, 4},
       {104, -46, 184, 0},
       {120, -40, 190, 2},
       {126, -30, 170, -6}},
      {"half-scale render", {-30, -20, 66, 34}, {-26, -18, 62, 30}, {-20, -12, 60, 30}, {-10, -8, 50, 26}, 0.5},
  };
  // Without and with the highlight pyramid.
  for (int filter : {20, 33}) {
    params().setValue("filter", {double(filter)});
    for (const Rects& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", filter " + std::to_string(filter));
      place(c);
      ASSERT_EQ(renderCase(c), kOfxStatOK);
      const vgx::FrameGeom g = geometryOf(c);
      EXPECT_EQ(differing(expected(g)), 0);

      // The case tells the origins apart: taking one for another changes the picture.
      vgx::FrameGeom frameAtSource = g;
      frameAtSource.frameX1 = g.srcX1;
      frameAtSource.frameY1 = g.srcY1;
      vgx::FrameGeom sourceAtOutput = g;
      sourceAtOutput.srcX1 = g.dstX1;
      sourceAtOutput.srcY1 = g.dstY1;
      vgx::FrameGeom frameAtOrigin = g;
      frameAtOrigin.frameX1 = 0;
      frameAtOrigin.frameY1 = 0;
      for (const vgx::FrameGeom& wrong : {frameAtSource, sourceAtOutput, frameAtOrigin})
        EXPECT_GT(differing(expected(wrong)), 0);
    }
  }
  EXPECT_NE(logLinesStartingWith("render instance=").back().find(" scale=0.50 "), std::string::npos);
}

TEST_F(Geometry, RegionsAtTheIntLimitsRenderOrLeaveTheOutputAlone) {
  constexpr OfxRectI kBounds{0, 0, 64, 36};
  constexpr OfxRectI kWindow{5, 4, 50, 30};
  constexpr OfxRectD kRegion{0, 0, 64, 36};
  const struct {
    Rects rects;
    bool renders;
  } cases[] = {
      {{"infinite source region", {INT_MIN, INT_MIN, INT_MAX, INT_MAX}, kBounds, kBounds, kWindow}, false},
      {{"source region infinite in x", {INT_MIN, 0, INT_MAX, 36}, kBounds, kBounds, kWindow}, false},
      {{"source region infinite upward", {0, 0, 64, INT_MAX}, kBounds, kBounds, kWindow}, false},
      {{"empty source region", {10, 0, 10, 36}, kBounds, kBounds, kWindow}, false},
      {{"inverted source region", {64, 36, 0, 0}, kBounds, kBounds, kWindow}, false},
      {{"window beyond the output, near the limit", kRegion, kBounds, kBounds, {INT_MAX - 10, 0, INT_MAX, 36}}, false},
      {{"infinite render window", kRegion, kBounds, kBounds, {INT_MIN, INT_MIN, INT_MAX, INT_MAX}}, true},
      {{"huge finite source region", {INT_MIN + 1, -1000000000, INT_MAX - 1, 1000000000}, kBounds, kBounds, kWindow},
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rects.name);
    place(c.rects);
    const std::size_t lines = renderLines();
    ASSERT_EQ(renderCase(c.rects), kOfxStatOK);
    if (c.renders) {
      EXPECT_EQ(differing(expected(geometryOf(c.rects))), 0);
      EXPECT_EQ(renderLines(), lines + 1);
    } else {
      EXPECT_TRUE(untouched());
      EXPECT_EQ(renderLines(), lines) << "nothing rendered";
    }
    EXPECT_FALSE(fx->hasPersistentMessage);
    EXPECT_EQ(fx->outstandingImages(), 0);
  }
}

TEST_F(Geometry, ImageBoundsWiderThanIntRenderNothing) {
  place({"", {0, 0, 64, 36}, {0, 0, 64, 36}, {0, 0, 64, 36}, {0, 0, 64, 36}});
  // Bounds no image can have, on the real (small) memory: nothing may be read.
  const struct {
    const char* clip;
    OfxRectI bounds;
  } cases[] = {{kOfxImageEffectSimpleSourceClipName, {-2000000000, 0, 2000000000, 36}},
               {kOfxImageEffectSimpleSourceClipName, {0, INT_MIN, 64, INT_MAX}},
               {kOfxImageEffectOutputClipName, {-2000000000, 0, 2000000000, 36}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.clip) + " " + std::to_string(c.bounds.x1));
    ofxtest::HostImage image = (c.clip == std::string(kOfxImageEffectOutputClipName) ? out : src)->image();
    const OfxRectD region = fx->clip(kOfxImageEffectSimpleSourceClipName)->rod;
    image.bounds = c.bounds;
    fx->setClipImage(c.clip, image);
    fx->clip(kOfxImageEffectSimpleSourceClipName)->rod = region;
    ASSERT_EQ(renderWindow({0, 0, 64, 36}), kOfxStatOK);
    EXPECT_TRUE(untouched());
    fx->setClipImage(kOfxImageEffectSimpleSourceClipName, src->image());
    fx->setClipImage(kOfxImageEffectOutputClipName, out->image());
  }
}

}  // namespace
}  // namespace kelvatest
