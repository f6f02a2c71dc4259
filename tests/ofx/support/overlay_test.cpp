// The overlay: draw calls through the draw suite, pen drags as edit blocks.
#include <gtest/gtest.h>

#include "example_host.h"

namespace ofxtest {
namespace {

// Tests call start() themselves instead of relying on SetUp, so each can choose host options, or
// call it again for a second host. inst and overlay are plain pointers obtained through fx and
// belong to the latest start().
class OfxOverlay : public ::testing::Test {
 protected:
  void start(HostOptions options = {}) {
    fx = std::make_unique<ExampleHost>(options);
    std::string why;
    ASSERT_TRUE(fx->ready(&why)) << why;
    inst = fx->newInstance();
    ASSERT_NE(inst, nullptr);
    // The 64 by 48 frame sets the numbers used below: the default centre of 0.5, 0.5 falls on (32,
    // 24).
    image = std::make_unique<FloatImage>(0, 0, 64, 48);
    inst->setClipImage("Source", image->image());
    inst->setClipImage("Output", image->image());
    // Starts as a failure, so the check below passes only if openOverlay really reports success.
    OfxStatus s = kOfxStatFailed;
    overlay = fx->host().openOverlay(*inst, &s);
    ASSERT_EQ(s, kOfxStatOK);
    ASSERT_NE(overlay, nullptr);
  }
  std::unique_ptr<ExampleHost> fx;
  HostEffect* inst = nullptr;
  HostInteract* overlay = nullptr;
  std::unique_ptr<FloatImage> image;
};

TEST_F(OfxOverlay, DrawGoesThroughTheDrawSuite) {
  start();
  DrawRecorder rec;
  ASSERT_EQ(fx->host().drawOverlay(*overlay, 0, 2.0, &rec), kOfxStatOK);
  const auto prims = rec.primitives();
  ASSERT_EQ(prims.size(), 3u);
  EXPECT_EQ(prims[0].primitive, kOfxDrawPrimitiveLines);
  ASSERT_EQ(prims[0].points.size(), 4u);
  EXPECT_EQ(prims[0].points[0].x, 32 - 20.0);  // centre (32, 24), 10 px at 2 units a pixel
  EXPECT_EQ(prims[0].points[0].y, 24.0);
  EXPECT_FLOAT_EQ(prims[0].colour.a, 0.85f);
  EXPECT_FLOAT_EQ(prims[0].lineWidth, 1.5f);
  EXPECT_EQ(prims[1].primitive, kOfxDrawPrimitiveEllipse);
  EXPECT_EQ(prims[1].points.size(), 2u);
  EXPECT_EQ(prims[1].stipple, kOfxDrawLineStipplePatternDot);
  EXPECT_EQ(prims[2].op, "text");
  EXPECT_EQ(prims[2].text, "centre");
  // The ellipse before it is dotted, so the pattern has to be set back to solid or the text would
  // inherit it.
  EXPECT_EQ(prims[2].stipple, kOfxDrawLineStipplePatternSolid);
}

TEST_F(OfxOverlay, NoDrawContextOrNoDrawSuiteDrawsNothing) {
  start();
  // Null stands for a host that passes no draw context with the draw action.
  EXPECT_EQ(fx->host().drawOverlay(*overlay, 0, 1.0, nullptr), kOfxStatReplyDefault);
  HostOptions options;
  options.drawSuite = false;
  start(options);
  DrawRecorder rec;
  EXPECT_EQ(fx->host().drawOverlay(*overlay, 0, 1.0, &rec), kOfxStatReplyDefault);
  EXPECT_TRUE(rec.calls.empty());
}

TEST_F(OfxOverlay, DragIsOneEditBlockAndRedraws) {
  start();
  // Too far from the centre at (32, 24) to grab it, so the pen is left to the host. The next
  // press, one unit off on each axis, does grab it.
  EXPECT_EQ(fx->host().pen(kOfxInteractActionPenDown, *overlay, 0, {5, 5}, 1.0), kOfxStatReplyDefault);
  ASSERT_EQ(fx->host().pen(kOfxInteractActionPenDown, *overlay, 0, {33, 25}, 1.0), kOfxStatOK);
  ASSERT_EQ(fx->host().pen(kOfxInteractActionPenMotion, *overlay, 0, {48, 36}, 1.0), kOfxStatOK);
  ASSERT_EQ(fx->host().pen(kOfxInteractActionPenUp, *overlay, 0, {48, 36}, 1.0), kOfxStatOK);
  // The drag has already ended, so a second release is ignored and must not add another "end" to
  // the edit blocks.
  EXPECT_EQ(fx->host().pen(kOfxInteractActionPenUp, *overlay, 0, {48, 36}, 1.0), kOfxStatReplyDefault);
  EXPECT_EQ(inst->params->editBlocks(), (std::vector<std::string>{"begin:Example drag", "end"}));
  const auto writes = inst->params->writes();
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0].editBlock, "Example drag");
  // The position is stored relative to the frame: 48 / 64 = 0.75 and 36 / 48 = 0.75. The centre
  // lands on the pen itself; the (1, 1) offset of the press isn't kept.
  EXPECT_EQ(inst->params->valueAt("center", 0), (std::vector<double>{0.75, 0.75}));
  EXPECT_GE(overlay->redraws, 2);
  EXPECT_EQ(fx->host().focus(kOfxInteractActionLoseFocus, *overlay, 0), kOfxStatOK);
}

TEST_F(OfxOverlay, InstanceWithAnOpenOverlayIsDestroyedCleanly) {
  start();
  // The overlay isn't closed first, so taking it down along with the instance is left to the host.
  EXPECT_EQ(fx->host().destroyInstance(inst), kOfxStatOK);
}

TEST_F(OfxOverlay, OverlayOutlivingItsInstanceIgnoresEvents) {
  HostOptions options;
  options.closeOverlaysWithInstance = false;
  start(options);
  ASSERT_EQ(fx->host().destroyInstance(inst), kOfxStatOK);
  DrawRecorder rec;
  EXPECT_EQ(fx->host().drawOverlay(*overlay, 0, 1.0, &rec), kOfxStatReplyDefault);
  // Right on the default centre, where a press would start a drag if the instance still existed.
  EXPECT_EQ(fx->host().pen(kOfxInteractActionPenDown, *overlay, 0, {32, 24}, 1.0), kOfxStatReplyDefault);
  EXPECT_TRUE(rec.calls.empty());
  // The overlay has its own lifetime here and still has to be closed after its instance.
  EXPECT_EQ(fx->host().closeOverlay(overlay), kOfxStatOK);
}

}  // namespace
}  // namespace ofxtest
