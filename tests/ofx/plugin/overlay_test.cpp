// The on-screen glass overlay in the host's viewer: where each handle is
// drawn, what a drag on it writes, one undo step per drag, the filter arrows,
// and nothing at all while the controls are hidden.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "params.h"
#include "plugin_host.h"
#include "randomize.h"

namespace kelvatest {
namespace {

constexpr double kW = 1920, kH = 1080;
constexpr double kPx = 2;  // canonical units per screen pixel
constexpr double kPi = 3.14159265358979323846;
// hot() compares these bytes exactly, so the literals must be the very floats the overlay passes
// as its highlight colour.
constexpr float kHot[4] = {1, 0.78f, 0.35f, 0.95f};

// The glass in canonical coordinates, with theta in radians. The handles are arranged around
// anchor, which equals centre until the glass comes too close to the frame's edge.
struct Pose {
  OfxPointD centre, anchor;
  double radius, theta;
};

OfxPointD add(OfxPointD a, double dx, double dy) { return {a.x + dx, a.y + dy}; }
double dist(OfxPointD a, OfxPointD b) { return std::hypot(a.x - b.x, a.y - b.y); }

// pose() and handleAt() work out expected places from vgx::buildParams and the current settings,
// while draw(), pen() and drag() send actions through the host as a viewer does. A test compares
// the two.
class Overlay : public PluginTest {
 protected:
  // A fatal failure in the base SetUp returns from that function alone, so it is checked before fx
  // and host are used.
  void SetUp() override {
    PluginTest::SetUp();
    if (HasFatalFailure()) return;
    // Only the source's region of definition matters to the overlay.
    fx->clip(kOfxImageEffectSimpleSourceClipName)->rod = {0, 0, kW, kH};
    overlay = host->openOverlay(*fx);
    ASSERT_NE(overlay, nullptr);
  }

  // The glass as the engine places it at time 0 of the glass motion, and the
  // handles' anchor kept 116 px inside the frame.
  Pose pose(double time = 0, double px = kPx) {
    vgx::FrameGeom g;
    g.frameW = kW;
    g.frameH = kH;
    // `time` only picks the values of keyframed parameters; the motion time given to buildParams
    // stays 0.
    const VgxParams p = vgx::buildParams(settings(time), g, 0);
    Pose q;
    // cx, cy and radius are fractions of the frame height, so x is scaled by kH as well: cx 0.1
    // lands 108 units right of 960, not 192.
    q.centre = {kW / 2 + p.cx * kH, kH / 2 + p.cy * kH};
    q.radius = p.radius * kH;
    q.theta = p.rot;
    // At scale 2 the margin is 232 units, which holds x in 232..1688 and y in 232..848. The cap at
    // half the frame keeps std::clamp's low bound from passing its high one, which is undefined:
    // at scale 10 the 1160 units become 960 and 540, and both bounds meet in the centre.
    const double mx = std::min(116 * px, kW / 2), my = std::min(116 * px, kH / 2);
    q.anchor = {std::clamp(q.centre.x, mx, kW - mx), std::clamp(q.centre.y, my, kH - my)};
    return q;
  }

  // shapeAt() and outlineAt() return pointers into this vector, so a test that reads through them
  // has to keep the result in a variable.
  std::vector<ofxtest::DrawCall> draw(double time = 0, double px = kPx, OfxStatus* status = nullptr) {
    ofxtest::DrawRecorder recorder;
    const OfxStatus s = host->drawOverlay(*overlay, time, px, &recorder);
    if (status) *status = s;
    return recorder.primitives();
  }

  // Uses the fixed scale kPx; tests of other scales call host->pen themselves. kOfxStatOK means
  // the overlay took the event, kOfxStatReplyDefault that it left it to the host.
  OfxStatus pen(const char* action, OfxPointD at, double time = 0) {
    return host->pen(action, *overlay, time, at, kPx);
  }

  // A drag from one point to another, through a point on the way.
  void drag(OfxPointD from, OfxPointD to, double time = 0) {
    // A failed ASSERT leaves drag() but not the calling test. The waypoint lies (3, -5) off the
    // middle of the line; tests of written values read the last write, so the end point relative
    // to the press is what counts.
    ASSERT_EQ(pen(kOfxInteractActionPenDown, from, time), kOfxStatOK);
    ASSERT_EQ(pen(kOfxInteractActionPenMotion, {(from.x + to.x) / 2 + 3, (from.y + to.y) / 2 - 5}, time), kOfxStatOK);
    ASSERT_EQ(pen(kOfxInteractActionPenMotion, to, time), kOfxStatOK);
    ASSERT_EQ(pen(kOfxInteractActionPenUp, to, time), kOfxStatOK);
  }

  // The value the last write of a drag left on a parameter.
  std::vector<double> lastWrite(const std::string& name) {
    // Later matches replace earlier ones. An empty result means no recorded write to this
    // parameter, which some tests rely on.
    std::vector<double> v;
    for (const ofxtest::ParamWrite& w : params().writes())
      if (w.name == name) v = w.values;
    return v;
  }

  // Where the overlay puts a handle for the current settings, worked out
  // from the glass pose (a pivot or clear zone on the anchor sits aside).
  OfxPointD handleAt(int kind) {
    // Kinds: 2 scale, 3 rotation, 4 tilt knob, 5 proximity, 6 pivot, 7 clear zone. Any other, such
    // as 1 for the glass centre, gives the anchor.
    const Pose g = pose();
    const vgx::Settings s = settings();
    const double c = std::cos(g.theta), sn = std::sin(g.theta);
    const OfxPointD a = g.anchor;
    switch (kind) {
      case 2:
        // The scale and rotation handles turn with the glass, 84 px along its x axis and 70 px
        // along its y axis. With theta 0 and scale 2 they sit 168 units right of the anchor and
        // 140 above it.
        return add(a, 84 * kPx * c, 84 * kPx * sn);
      case 3:
        return add(a, -70 * kPx * sn, 70 * kPx * c);
      case 4:
        // The tilt pad's centre is 36.4 px below the anchor, and its 24 px radius stands for 70
        // degrees. Tilt Y moves the knob right and tilt X moves it down: a tilt X of 35 lowers it
        // 12 px, or 24 units.
        return add(a, s.tiltY / 70 * 24 * kPx, -36.4 * kPx - s.tiltX / 70 * 24 * kPx);
      case 5:
        return add(a, 0, -104 * kPx);
      case 6: {
        // The pivot is measured in glass radii along the frame's axes, so theta plays no part
        // here, unlike in the clear zone below.
        const OfxPointD pivot = add(g.centre, s.pivotX * g.radius, s.pivotY * g.radius);
        // Up to and including 30.8 px (61.6 units) from the anchor the pivot would crowd the
        // centre handle, so its handle stands 50.4 px to the left and above instead.
        return dist(pivot, a) > 30.8 * kPx ? pivot : add(a, -50.4 * kPx, 50.4 * kPx);
      }
      case 7: {
        // The offset is in glass radii along the glass's own axes, so it is rotated by theta
        // before it is added to the centre.
        const OfxPointD zone =
            add(g.centre, g.radius * (s.clearX * c - s.clearY * sn), g.radius * (s.clearX * sn + s.clearY * c));
        // The zone's handle steps aside to the upper right and the pivot's to the upper left, so
        // both can sit on the centre without covering each other.
        return dist(zone, a) > 30.8 * kPx ? zone : add(a, 50.4 * kPx, 50.4 * kPx);
      }
      default:
        return a;
    }
  }

  // Tests that close the overlay themselves set this to null afterwards, so that no stale pointer
  // is left in the fixture.
  ofxtest::HostInteract* overlay = nullptr;
};

std::vector<ofxtest::DrawCall> texts(const std::vector<ofxtest::DrawCall>& calls) {
  std::vector<ofxtest::DrawCall> out;
  for (const ofxtest::DrawCall& c : calls)
    if (c.op == "text") out.push_back(c);
  return out;
}

// A format that uses one number leaves b unread, which snprintf allows. Results longer than 63
// characters would be cut.
std::string printed(const char* format, double a, double b = 0) {
  char text[64];
  std::snprintf(text, sizeof text, format, a, b);
  return text;
}

// The colour pass of the shape whose points average to `at` (the shadow pass
// comes first with the same points).
// (A triangle's points average 1.4 px below its handle.)
const ofxtest::DrawCall* shapeAt(const std::vector<ofxtest::DrawCall>& calls, OfxDrawPrimitive primitive,
                                 std::size_t points, OfxPointD at) {
  // Keeping the last match is what selects the colour pass. It also decides between shapes of the
  // same kind on one centre: the one drawn later is returned.
  const ofxtest::DrawCall* found = nullptr;
  for (const ofxtest::DrawCall& c : calls) {
    if (c.op != "draw" || c.primitive != primitive || c.points.size() != points) continue;
    OfxPointD mean{0, 0};
    // An ellipse is recorded as two opposite corners, so the mean of its points is its centre.
    for (const OfxPointD& p : c.points) mean = add(mean, p.x / points, p.y / points);
    if (dist(mean, at) < 1e-6) found = &c;
  }
  return found;
}

// The glass outline: the widest ellipse around `centre` (the rotation ring
// may share its centre).
const ofxtest::DrawCall* outlineAt(const std::vector<ofxtest::DrawCall>& calls, OfxPointD centre) {
  // Because the comparison below is strict, the first of equally wide ellipses stays. Of an
  // outline's two passes that is the shadow, so use the result for position and size, not for
  // colour.
  const ofxtest::DrawCall* widest = nullptr;
  for (const ofxtest::DrawCall& c : calls) {
    if (c.op != "draw" || c.primitive != kOfxDrawPrimitiveEllipse || c.points.size() != 2) continue;
    if (dist(add(c.points[0], (c.points[1].x - c.points[0].x) / 2, (c.points[1].y - c.points[0].y) / 2), centre) > 1e-6)
      continue;
    if (!widest || c.points[1].x > widest->points[1].x) widest = &c;
  }
  return widest;
}

// All four channels count, alpha included, and there is no tolerance.
bool hot(const ofxtest::DrawCall& c) { return std::memcmp(&c.colour, kHot, sizeof kHot) == 0; }

// Moves the tilt, pivot and clear zone handles off their neutral places. Position, scale and
// proximity are left alone, so tests that drag those must restore them separately.
void setControls(ofxtest::HostParamSet& p) {
  p.setValue("rotation", {30});
  p.setValue("tiltX", {35});
  p.setValue("tiltY", {-14});
  p.setValue("pivot", {0.6, -0.4});
  p.setValue("clearOn", {1});
  p.setValue("clearOffset", {0.3, 0.2});
  p.setValue("clearSize", {40});
  p.setValue("clearAspect", {1.5});
}

TEST_F(Overlay, HandlesSitWhereTheGlassIsWithRotationAndPixelScale) {
  setControls(params());
  const Pose g = pose();
  // With a sine near zero the turned and unturned places would coincide, and the test would pass
  // without showing that the handles rotate.
  ASSERT_GT(std::abs(std::sin(g.theta)), 0.1) << "a rotated glass";
  const double c = std::cos(g.theta), s = std::sin(g.theta);
  const OfxPointD a = g.anchor;
  const OfxPointD pad = add(a, 0, -36.4 * kPx);
  // Tilt Y -14 is 4.8 px to the left (9.6 units) and tilt X 35 is 12 px down (24 units) from the
  // pad's centre.
  const OfxPointD knob = add(pad, -14.0 / 70 * 24 * kPx, -35.0 / 70 * 24 * kPx);
  const OfxPointD pivot = add(g.centre, 0.6 * g.radius, -0.4 * g.radius);
  // The offset (0.3, 0.2) turned by theta; the pivot above keeps the frame's axes.
  const OfxPointD clear = add(g.centre, g.radius * (0.3 * c - 0.2 * s), g.radius * (0.3 * s + 0.2 * c));
  const struct {
    const char* name;
    OfxDrawPrimitive primitive;
    std::size_t points;
    OfxPointD at;
  } shapes[] = {
      {"glass outline", kOfxDrawPrimitiveEllipse, 2, g.centre},
      {"rotation ring", kOfxDrawPrimitiveEllipse, 2, a},
      {"rotation handle", kOfxDrawPrimitiveEllipse, 2, add(a, -70 * kPx * s, 70 * kPx * c)},
      {"scale handle", kOfxDrawPrimitiveLineLoop, 4, add(a, 84 * kPx * c, 84 * kPx * s)},
      {"tilt pad", kOfxDrawPrimitiveEllipse, 2, pad},
      {"tilt knob", kOfxDrawPrimitiveLineLoop, 4, knob},
      {"proximity handle", kOfxDrawPrimitiveLineLoop, 3, add(a, 0, -104 * kPx - 1.4 * kPx)},
      {"pivot handle", kOfxDrawPrimitiveLines, 4, pivot},
      {"clear zone", kOfxDrawPrimitiveEllipse, 2, clear},
      {"centre cross", kOfxDrawPrimitiveLines, 8, a},
  };
  const std::vector<ofxtest::DrawCall> calls = draw();
  for (const auto& shape : shapes) EXPECT_NE(shapeAt(calls, shape.primitive, shape.points, shape.at), nullptr) << shape.name;

  // Sizes in screen pixels times the pixel scale.
  const auto halfWidth = [](const ofxtest::DrawCall* e) { return (e->points[1].x - e->points[0].x) / 2; };
  EXPECT_DOUBLE_EQ(halfWidth(shapeAt(calls, kOfxDrawPrimitiveEllipse, 2, g.centre)), g.radius);
  EXPECT_DOUBLE_EQ(halfWidth(shapeAt(calls, kOfxDrawPrimitiveEllipse, 2, pad)), 24 * kPx);
  const ofxtest::DrawCall* zone = shapeAt(calls, kOfxDrawPrimitiveEllipse, 2, clear);
  // Clear size 40 means 0.4 of the glass radius. The aspect 1.5 widens only x, giving half axes of
  // 0.6 and 0.4 radii.
  EXPECT_DOUBLE_EQ(halfWidth(zone), g.radius * 0.4 * 1.5);
  EXPECT_DOUBLE_EQ((zone->points[1].y - zone->points[0].y) / 2, g.radius * 0.4);
  EXPECT_EQ(zone->stipple, kOfxDrawLineStipplePatternDash);
  EXPECT_TRUE(hot(*shapeAt(calls, kOfxDrawPrimitiveLines, 8, a))) << "the centre cross is always hot";
  // The search needs the mean of the three points, 1.4 px below the handle, while the check after
  // it looks at one point, 7 px above the handle.
  const ofxtest::DrawCall* triangle = shapeAt(calls, kOfxDrawPrimitiveLineLoop, 3, add(a, 0, -104 * kPx - 1.4 * kPx));
  ASSERT_NE(triangle, nullptr);
  EXPECT_DOUBLE_EQ(triangle->points[2].y, a.y - 104 * kPx + 7 * kPx);
  // Not dragging: every shape gets a wide shadow pass first.
  const auto first = std::find_if(calls.begin(), calls.end(), [](const ofxtest::DrawCall& c) { return c.op == "draw"; });
  // The first stroke recorded must be a shadow: 3.2 wide with alpha 0.55.
  EXPECT_FLOAT_EQ(first->lineWidth, 3.2f);
  EXPECT_FLOAT_EQ(first->colour.a, 0.55f);
}

TEST_F(Overlay, GlassOutsideTheFrameKeepsItsHandlesInside) {
  // Puts the centre right of the frame and below it, so the anchor is clamped on both axes.
  params().setValue("position", {1.7, -0.6});
  const Pose g = pose();
  ASSERT_GT(g.centre.x, kW);
  ASSERT_LT(g.centre.y, 0);
  // The cross goes to the nearest allowed corner, 232 units in from the right and bottom edges:
  // (1688, 232).
  EXPECT_NE(shapeAt(draw(), kOfxDrawPrimitiveLines, 8, {kW - 116 * kPx, 116 * kPx}), nullptr);
  // A pixel scale so large that 116 px passes the middle: the frame centre.
  EXPECT_NE(shapeAt(draw(0, 10), kOfxDrawPrimitiveLines, 8, {kW - 960, 540}), nullptr);
}

// Pixels shown 4/3 as wide as tall: the render works on 1440 x 1080 pixels of
// the 1920-wide canonical frame, so the glass shows as a wide ellipse and the
// handles on it and the drags follow it; a host that gives no ratio has square pixels.
TEST_F(Overlay, OnWidePixelsTheGlassAndItsHandlesSitWhereTheRenderDrawsThem) {
  const double aspect = 4.0 / 3;
  fx->clip(kOfxImageEffectSimpleSourceClipName)->props.setDouble(kOfxImagePropPixelAspectRatio, aspect);
  params().setValue("position", {0.3, 0.5});
  params().setValue("pivot", {0.5, 0.5});
  vgx::FrameGeom frame;
  // The engine gets the frame in square pixels: 1920 / (4/3) = 1440 wide, with the height
  // unchanged.
  frame.frameW = kW / aspect;
  frame.frameH = kH;
  const VgxParams p = vgx::buildParams(settings(), frame, 0);
  // Only x is multiplied by the aspect on the way back to canonical units: cx 0.1 is 108 pixels
  // and 144 units, while cy 0.1 stays at 108.
  const OfxPointD centre{kW / 2 + p.cx * kH * aspect, kH / 2 + p.cy * kH};
  const double r = p.radius * kH;
  const OfxPointD pivot = add(centre, 0.5 * r * aspect, 0.5 * r);
  const std::vector<ofxtest::DrawCall> calls = draw();
  const ofxtest::DrawCall* outline = outlineAt(calls, centre);
  ASSERT_NE(outline, nullptr);
  EXPECT_NEAR(outline->points[1].x - centre.x, r * aspect, 1e-6);
  EXPECT_NEAR(outline->points[1].y - centre.y, r, 1e-6);
  EXPECT_NE(shapeAt(calls, kOfxDrawPrimitiveLines, 4, pivot), nullptr);
  // A quarter radius on both axes, stretched in x as the glass is, has to take the pivot from 0.5
  // to 0.75. If the drag ignored the aspect, x would come out near 0.833.
  drag(pivot, add(pivot, 0.25 * r * aspect, 0.25 * r));
  const std::vector<double> written = lastWrite("pivot");
  ASSERT_EQ(written.size(), 2u);
  EXPECT_NEAR(written[0], 0.75, 1e-9);
  EXPECT_NEAR(written[1], 0.75, 1e-9);

  // A ratio of 0 stands for a host that gives none. pose() knows no aspect, so agreement with it
  // shows that pixels are then taken as square.
  fx->clip(kOfxImageEffectSimpleSourceClipName)->props.setDouble(kOfxImagePropPixelAspectRatio, 0);
  params().setValue("position", {0.5, 0.5});
  params().setValue("pivot", {0, 0});
  const Pose square = pose();
  const std::vector<ofxtest::DrawCall> squareCalls = draw();
  const ofxtest::DrawCall* circle = outlineAt(squareCalls, square.centre);
  ASSERT_NE(circle, nullptr);
  EXPECT_NEAR(circle->points[1].x - square.centre.x, square.radius, 1e-6);
}

TEST_F(Overlay, PivotOnTheCentreMovesUpLeftOfTheAnchor) {
  const Pose g = pose();
  // The pivot's default place counts as near the anchor, which is the condition for stepping
  // aside.
  ASSERT_LT(dist(g.centre, g.anchor), 30.8 * kPx);
  // 50.4 px at scale 2 is 100.8 units left and as many up.
  EXPECT_NE(shapeAt(draw(), kOfxDrawPrimitiveLines, 4, add(g.anchor, -50.4 * kPx, 50.4 * kPx)), nullptr);
}

TEST_F(Overlay, DragsWriteFromTheDragStartState) {
  setControls(params());
  params().setValue("scale", {120});
  params().setValue("proximity", {40});
  // Taken before the first press. Each expected value is this state plus the whole movement of the
  // drag, because the glass and its handles may move while the drag is under way.
  const vgx::Settings s0 = settings();
  const Pose g = pose();
  const double c = std::cos(g.theta), s = std::sin(g.theta);
  const OfxPointD a = g.anchor;
  const OfxPointD rotationHandle = add(a, -70 * kPx * s, 70 * kPx * c);
  const OfxPointD scaleHandle = add(a, 84 * kPx * c, 84 * kPx * s);
  const OfxPointD knob = add(a, -14.0 / 70 * 24 * kPx, -36.4 * kPx - 35.0 / 70 * 24 * kPx);
  const OfxPointD pivot = add(g.centre, 0.6 * g.radius, -0.4 * g.radius);
  const OfxPointD clear = add(g.centre, g.radius * (0.3 * c - 0.2 * s), g.radius * (0.3 * s + 0.2 * c));
  // The rotation handle turned 200 degrees about the anchor: the short way is -160.
  const double turn = 200 * kPi / 180;
  // An ordinary rotation of the handle about the anchor. Angle changes are taken the short way, so
  // 30 degrees must become -130, not 230.
  const OfxPointD turned = add(a, (rotationHandle.x - a.x) * std::cos(turn) - (rotationHandle.y - a.y) * std::sin(turn),
                               (rotationHandle.x - a.x) * std::sin(turn) + (rotationHandle.y - a.y) * std::cos(turn));
  const double dx = 31, dy = -17;

  // Worked values: 1.5 times the press distance makes scale 120 into 180, and 9 times would give
  // 1080, clamped to 400. A 12 px move right on the pad's 24 px radius adds 35 degrees, so tilt Y
  // goes from -14 to 21; 24 px down would bring tilt X to 105, clamped to 70. Proximity gains one
  // per 2 px downward: 50 px gives 65, and 400 px upward stops at 0.
  const struct {
    const char* handle;
    OfxPointD from, to;
    const char* key;
    std::vector<double> expected;
  } drags[] = {
      {"centre", a, add(a, 96, -54), "position", {s0.posX + 96 / kW, s0.posY - 54 / kH}},
      {"scale", scaleHandle, add(a, (scaleHandle.x - a.x) * 1.5, (scaleHandle.y - a.y) * 1.5), "scale", {120 * 1.5}},
      {"scale, clamped", scaleHandle, add(a, (scaleHandle.x - a.x) * 9, (scaleHandle.y - a.y) * 9), "scale", {400}},
      {"rotation, the short way", rotationHandle, turned, "rotation", {30 - 160}},
      {"tilt Y", knob, add(knob, 12 * kPx, 0), "tiltY", {-14 + 12.0 / 24 * 70}},
      {"tilt X, clamped", knob, add(knob, 0, -24 * kPx), "tiltX", {70}},
      {"proximity", add(a, 0, -104 * kPx), add(a, 0, -104 * kPx - 50 * kPx), "proximity", {40 + 25}},
      {"proximity, clamped", add(a, 0, -104 * kPx), add(a, 0, -104 * kPx + 400 * kPx), "proximity", {0}},
      {"pivot", pivot, add(pivot, dx, dy), "pivot", {0.6 + dx / g.radius, -0.4 + dy / g.radius}},
      {"clear zone, in the glass's frame", clear, add(clear, dx, dy), "clearOffset",
       {0.3 + (dx * c + dy * s) / g.radius, 0.2 + (-dx * s + dy * c) / g.radius}},
  };
  for (const auto& d : drags) {
    SCOPED_TRACE(d.handle);
    // lastWrite() and editBlocks() look at the whole record, so the previous drag has to be
    // cleared out first.
    params().clearRecords();
    drag(d.from, d.to);
    const std::vector<double> written = lastWrite(d.key);
    ASSERT_EQ(written.size(), d.expected.size());
    for (std::size_t i = 0; i < written.size(); ++i) EXPECT_NEAR(written[i], d.expected[i], 1e-9) << i;
    // Both motions write, yet there is one begin and one end, so the host can undo the drag as a
    // single step.
    EXPECT_EQ(params().editBlocks(), (std::vector<std::string>{"begin:Kelva glass", "end"}));
    // A write outside the block would not belong to that undo step.
    for (const ofxtest::ParamWrite& w : params().writes()) EXPECT_EQ(w.editBlock, "Kelva glass") << w.name;
    // Back to the start state for the next drag.
    setControls(params());
    // setControls() does not cover these three. If one kept its dragged value, the next press
    // could miss its handle or start from a value other than s0.
    params().setValue("position", {s0.posX, s0.posY});
    params().setValue("scale", {120});
    params().setValue("proximity", {40});
  }
}

TEST_F(Overlay, TiltDragWritesTiltYThenTiltX) {
  const Pose g = pose();
  const OfxPointD knob = add(g.anchor, 0, -36.4 * kPx);
  // drag()'s waypoint is (8, 0) from the knob here, so the first motion leaves tilt X as it was.
  // It still has to write both parameters, in this order.
  drag(knob, add(knob, 10, 10));
  std::vector<std::string> order;
  for (const ofxtest::ParamWrite& w : params().writes()) order.push_back(w.name);
  // The first two writes belong to the first motion; later ones are not checked.
  ASSERT_GE(order.size(), 2u);
  EXPECT_EQ(order[0], "tiltY");
  EXPECT_EQ(order[1], "tiltX");
}

TEST_F(Overlay, AnimatedControlsGetAKeyAtTheDragTime) {
  // Two equal keys make the parameter animated while the glass stays still, so any change at time
  // 40 comes from the drag.
  params().setKey("position", 0, {0.5, 0.5});
  params().setKey("position", 100, {0.5, 0.5});
  const Pose g = pose(40);
  // 192 of 1920 units is 0.1, so position x goes from 0.5 to 0.6.
  drag(g.anchor, add(g.anchor, 192, 0), 40);
  const std::vector<ofxtest::ParamWrite> writes = params().writes();
  ASSERT_FALSE(writes.empty());
  // A write without a time would not be a key at the frame being dragged, so both the flag and the
  // time are checked.
  EXPECT_TRUE(writes.back().atTime);
  EXPECT_EQ(writes.back().time, 40);
  EXPECT_NEAR(params().valueAt("position", 40)[0], 0.6, 1e-9);
}

TEST_F(Overlay, ValueLabelFollowsTheDraggedHandle) {
  const Pose g = pose();
  ASSERT_EQ(pen(kOfxInteractActionPenDown, g.anchor), kOfxStatOK);
  // Adds 0.05 to x and 0.1 to y. The pen stays down, so the next draw shows the overlay in the
  // middle of a drag.
  ASSERT_EQ(pen(kOfxInteractActionPenMotion, add(g.anchor, 96, 108)), kOfxStatOK);
  std::vector<ofxtest::DrawCall> calls = draw();
  // Captures calls by reference, so after the list is drawn again below, the same lambda counts in
  // the new one.
  const auto text = [&](const std::string& s) {
    return std::count_if(calls.begin(), calls.end(), [&](const ofxtest::DrawCall& c) { return c.op == "text" && c.text == s; });
  };
  const vgx::Settings now = settings();
  char label[64];
  std::snprintf(label, sizeof label, "%.3f, %.3f", now.posX, now.posY);
  EXPECT_EQ(text(label), 2) << label << ": one shadow copy and the label";
  EXPECT_EQ(text("KALEIDOSCOPE"), 0);
  EXPECT_EQ(text("PRISMS"), 0) << "no filter browser while dragging";
  // The first stroke is already 1.5 wide, where the idle overlay starts with a 3.2 wide shadow.
  const auto cross = std::find_if(calls.begin(), calls.end(), [](const ofxtest::DrawCall& c) { return c.op == "draw"; });
  EXPECT_FLOAT_EQ(cross->lineWidth, 1.5f) << "no shadow strokes while dragging";
  ASSERT_EQ(pen(kOfxInteractActionPenUp, add(g.anchor, 96, 108)), kOfxStatOK);

  calls = draw();
  EXPECT_EQ(text("PRISMS"), 5) << "caption: four shadow copies and the text";
  EXPECT_EQ(text("Kaleidoscope"), 5);
}

TEST_F(Overlay, FilterArrowsStepAndWrapInOneUndoStep) {
  // Knows the texts of filters 49 and 0 only. The longer of label and caption sets the distance:
  // 25 characters for filter 49 give h = 312.5, so its arrows are at x 599.5 and 1320.5; the 12 of
  // "Kaleidoscope" give 762 and 1158.
  const auto arrow = [&](int filter, bool next) {
    const std::size_t longest = std::max(std::strlen(filter == 49 ? "Optical Diffusion - Black" : "Kaleidoscope"),
                                         std::strlen(filter == 49 ? "DIFFUSION" : "PRISMS"));
    const double h = 12.5 * kPx * longest / 2;
    return OfxPointD{kW / 2 + (next ? h + 24 * kPx : -h - 24 * kPx), kH - 56 * kPx};
  };
  params().setValue("filter", {49});
  // The press alone performs the step, and from the last filter, 49, it wraps to 0.
  ASSERT_EQ(pen(kOfxInteractActionPenDown, arrow(49, true)), kOfxStatOK);
  EXPECT_EQ(params().valueAt("filter", 0), std::vector<double>{0});
  EXPECT_EQ(params().editBlocks(), (std::vector<std::string>{"begin:Kelva filter", "end"}));
  EXPECT_EQ(pen(kOfxInteractActionPenUp, arrow(49, true)), kOfxStatReplyDefault) << "an arrow is no drag";

  params().clearRecords();
  // Filter 0 is current now, so the arrow is looked up with its shorter label; stepping back wraps
  // to 49.
  ASSERT_EQ(pen(kOfxInteractActionPenDown, arrow(0, false)), kOfxStatOK);
  EXPECT_EQ(params().valueAt("filter", 0), std::vector<double>{49});
  // The filter change reaches the instance like a user's: enabledness follows.
  EXPECT_EQ(fx->params->find("twist")->props.getInt(kOfxParamPropEnabled) != 0, vgx::filterUsesControl(49, "twist"));
}

TEST_F(Overlay, HiddenControlsDrawNothingAndTakeNoPen) {
  params().setValue("showControls", {0});
  // Starts as OK so that kOfxStatReplyDefault can only have come from the draw action.
  OfxStatus status = kOfxStatOK;
  EXPECT_TRUE(draw(0, kPx, &status).empty());
  EXPECT_EQ(status, kOfxStatReplyDefault);
  const Pose g = pose();
  // Presses where the centre handle would be if it were shown; the motion after it would write a
  // position if a drag had begun.
  EXPECT_EQ(pen(kOfxInteractActionPenDown, g.anchor), kOfxStatReplyDefault);
  EXPECT_EQ(pen(kOfxInteractActionPenMotion, add(g.anchor, 50, 0)), kOfxStatReplyDefault);
  EXPECT_TRUE(params().writes().empty());
}

TEST_F(Overlay, ClearZoneOnlyWhenOn) {
  // Puts the zone 0.9 radii left and up in the glass's frame, away from the other handles, so that
  // a press there can only be taken by the zone.
  params().setValue("clearOffset", {-0.9, 0.9});
  const Pose g = pose();
  const double c = std::cos(g.theta), s = std::sin(g.theta);
  const OfxPointD clear = add(g.centre, g.radius * (-0.9 * c - 0.9 * s), g.radius * (-0.9 * s + 0.9 * c));
  // No dashed line may appear, since dashes mark the clear zone.
  for (const ofxtest::DrawCall& call : draw()) EXPECT_NE(call.stipple, kOfxDrawLineStipplePatternDash);
  EXPECT_EQ(pen(kOfxInteractActionPenDown, clear), kOfxStatReplyDefault);
  params().setValue("clearOn", {1});
  EXPECT_EQ(pen(kOfxInteractActionPenDown, clear), kOfxStatOK);
}

TEST_F(Overlay, MotionPathOnlyForMovingGlass) {
  const auto pathStrips = [&]() {
    // The point count identifies the path: 48 steps and the start make 49 points. The filter
    // arrows are line strips too, but with 3 points.
    int n = 0;
    for (const ofxtest::DrawCall& c : draw())
      if (c.primitive == kOfxDrawPrimitiveLineStrip && c.points.size() == 49 && c.op == "draw") {
        EXPECT_EQ(c.stipple, kOfxDrawLineStipplePatternDot);
        ++n;
      }
    return n;
  };
  EXPECT_EQ(pathStrips(), 0) << "Static";
  params().setValue("glassMotion", {10});
  EXPECT_EQ(pathStrips(), 0) << "Custom (Keyframes)";
  params().setValue("glassMotion", {1});
  EXPECT_EQ(pathStrips(), 2) << "shadow and colour passes";
}

TEST_F(Overlay, HoverLightsTheHandleUnderThePen) {
  const Pose g = pose();
  const OfxPointD proximity = add(g.anchor, 0, -104 * kPx);
  // Only the change matters, so the count before the hover is the baseline.
  const int redraws = overlay->redraws;
  // Hovering leaves the event to the host, yet the change of handle under the pen must ask for one
  // redraw.
  EXPECT_EQ(pen(kOfxInteractActionPenMotion, add(proximity, 3, 3)), kOfxStatReplyDefault);
  EXPECT_EQ(overlay->redraws, redraws + 1);
  EXPECT_EQ(pen(kOfxInteractActionPenMotion, add(proximity, 4, 3)), kOfxStatReplyDefault);
  EXPECT_EQ(overlay->redraws, redraws + 1) << "same handle: no redraw";
  const OfxPointD triangleMean = add(g.anchor, 0, -104 * kPx - 1.4 * kPx);
  // Kept in a variable because triangle points into it.
  const std::vector<ofxtest::DrawCall> hovered = draw();
  const ofxtest::DrawCall* triangle = shapeAt(hovered, kOfxDrawPrimitiveLineLoop, 3, triangleMean);
  ASSERT_NE(triangle, nullptr);
  EXPECT_TRUE(hot(*triangle));
  // Losing the focus ends the hover, so the triangle is drawn in its normal colour again even
  // though the pen never moved away.
  ASSERT_EQ(host->focus(kOfxInteractActionLoseFocus, *overlay, 0), kOfxStatOK);
  const std::vector<ofxtest::DrawCall> left = draw();
  ASSERT_NE(shapeAt(left, kOfxDrawPrimitiveLineLoop, 3, triangleMean), nullptr);
  EXPECT_FALSE(hot(*shapeAt(left, kOfxDrawPrimitiveLineLoop, 3, triangleMean)));
}

TEST_F(Overlay, LosingFocusMidDragClosesTheDragAndItsUndoStep) {
  const Pose g = pose();
  ASSERT_EQ(pen(kOfxInteractActionPenDown, g.anchor), kOfxStatOK);
  ASSERT_EQ(pen(kOfxInteractActionPenMotion, add(g.anchor, 40, 0)), kOfxStatOK);
  // The drag's edit block is still open, which is what the loss of focus has to clean up.
  EXPECT_EQ(params().openEditBlocks(), 1);
  ASSERT_EQ(host->focus(kOfxInteractActionLoseFocus, *overlay, 0), kOfxStatOK);
  EXPECT_EQ(params().openEditBlocks(), 0);
  // Counted after the focus is lost. The next motion goes to 80 instead of 40, so a drag still
  // alive would write a new position and raise the count.
  const std::size_t writes = params().writes().size();
  EXPECT_EQ(pen(kOfxInteractActionPenMotion, add(g.anchor, 80, 0)), kOfxStatReplyDefault) << "the drag is over";
  EXPECT_EQ(pen(kOfxInteractActionPenUp, add(g.anchor, 80, 0)), kOfxStatReplyDefault);
  EXPECT_EQ(params().writes().size(), writes);
}

TEST_F(Overlay, ClosingTheViewerMidDragClosesItsUndoStep) {
  const Pose g = pose();
  ASSERT_EQ(pen(kOfxInteractActionPenDown, g.anchor), kOfxStatOK);
  // There has been a press but no motion, so a drag that has written nothing must be closed as
  // well. A block left open would keep the host's undo step unfinished.
  ASSERT_EQ(host->closeOverlay(overlay), kOfxStatOK);
  overlay = nullptr;
  EXPECT_EQ(params().openEditBlocks(), 0);
}

TEST_F(Overlay, StatisticsSummariseDrawsAndDragMotions) {
  // The presence of this file turns the statistics on.
  writeUserFile("perf");
  const Pose g = pose();
  draw();  // starts the summary clock, and counts
  draw();
  ASSERT_EQ(pen(kOfxInteractActionPenDown, g.anchor), kOfxStatOK);
  ASSERT_EQ(pen(kOfxInteractActionPenMotion, add(g.anchor, 40, 0)), kOfxStatOK);
  // Moves the plug-in's clock instead of waiting. The next motion is then late enough to print the
  // summary and is itself counted in it, which makes two motions; the press is not one.
  advance(5);
  ASSERT_EQ(pen(kOfxInteractActionPenMotion, add(g.anchor, 60, 0)), kOfxStatOK);
  const std::vector<std::string> lines = logLinesStartingWith("perf overlay ");
  ASSERT_EQ(lines.size(), 1u);
  // rfind with position 0 tests whether the line starts with this text.
  EXPECT_EQ(lines[0].rfind("perf overlay draws=2 (median ", 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find(" pen-motions=2 (avg "), std::string::npos) << lines[0];
}

// The label beside the dragged handle: its value with the handle's precision
// and suffix, bottom-left aligned at a fixed offset from the handle, over one
// shadow copy 1.2 px down-left.
TEST_F(Overlay, ValueLabelOfEveryHandle) {
  setControls(params());
  params().setValue("scale", {120});
  params().setValue("proximity", {40});
  params().setValue("pivot", {0.6, -0.4});
  const vgx::Settings s0 = settings();
  // Formats each value as the overlay should. C2 B0 is the degree sign in UTF-8. A hex escape runs
  // on over following hex digits, so a letter such as A directly after \xB0 would become part of
  // it.
  const auto label = [](int kind, const vgx::Settings& s) -> std::string {
    switch (kind) {
      case 1: return printed("%.3f, %.3f", s.posX, s.posY);
      case 2: return printed("%.0f%%", s.scale);
      case 3: return printed("%.1f\xC2\xB0", s.rotation);
      case 4: return printed("X %.1f\xC2\xB0  Y %.1f\xC2\xB0", s.tiltX, s.tiltY);
      case 5: return printed("%.1f", s.proximity);
      case 6: return printed("%.2f, %.2f", s.pivotX, s.pivotY);
      default: return "";
    }
  };
  // The sample pins one label without help from the formatter above: 40 px down adds 20 to
  // proximity 40, giving "60.0".
  const struct {
    int kind;
    OfxPointD move;      // canonical units
    double offset;       // px from the handle to the label
    const char* sample;  // the label for the values the move gives, written out
  } cases[] = {
      {1, {96, -54}, 14, nullptr},
      {2, {40, 30}, 9, nullptr},
      {3, {-60, -25}, 9, nullptr},
      {4, {10 * kPx, 6 * kPx}, 10, nullptr},
      {5, {0, -40 * kPx}, 9, "60.0"},
      {6, {30, -20}, 9, nullptr},
      {7, {30, -20}, 0, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    // Worked out from the restored start state, so each press lands on its handle.
    const OfxPointD from = handleAt(c.kind);
    ASSERT_EQ(pen(kOfxInteractActionPenDown, from), kOfxStatOK);
    ASSERT_EQ(pen(kOfxInteractActionPenMotion, add(from, c.move.x, c.move.y)), kOfxStatOK);
    const vgx::Settings now = settings();
    const std::vector<ofxtest::DrawCall> shown = texts(draw());
    if (c.kind == 7) {
      EXPECT_TRUE(shown.empty()) << "the clear zone has no label";
    } else {
      ASSERT_EQ(shown.size(), 2u);
      const std::string text = label(c.kind, now);
      // If the text stayed the same, a label stuck at the old value would pass unnoticed.
      EXPECT_NE(text, label(c.kind, s0)) << "the move changed the value";
      if (c.sample) {
        EXPECT_EQ(text, c.sample);
      }
      // handleAt() runs again with the changed settings, so the label is expected beside the
      // handle's new place and not beside the pen. The scale handle, for example, stays 84 px from
      // the anchor however far it is pulled.
      const OfxPointD at = add(handleAt(c.kind), c.offset * kPx, c.offset * kPx);
      for (const ofxtest::DrawCall& t : shown) {
        EXPECT_EQ(t.text, text);
        EXPECT_EQ(t.alignment, kOfxDrawTextAlignmentLeft | kOfxDrawTextAlignmentBottom);
      }
      // The shadow copy is 2.4 units left and 2.4 below.
      EXPECT_NEAR(shown[0].points[0].x, at.x - 1.2 * kPx, 1e-9);
      EXPECT_NEAR(shown[0].points[0].y, at.y - 1.2 * kPx, 1e-9);
      EXPECT_FLOAT_EQ(shown[0].colour.a, 0.55f) << "shadow first";
      EXPECT_NEAR(shown[1].points[0].x, at.x, 1e-9);
      EXPECT_NEAR(shown[1].points[0].y, at.y, 1e-9);
      EXPECT_FLOAT_EQ(shown[1].colour.a, 0.85f);
    }
    // Ends the drag before the values are reset, so that the next press starts a new one.
    ASSERT_EQ(pen(kOfxInteractActionPenUp, add(from, c.move.x, c.move.y)), kOfxStatOK);
    setControls(params());
    params().setValue("position", {s0.posX, s0.posY});
    params().setValue("scale", {120});
    params().setValue("proximity", {40});
    params().setValue("pivot", {0.6, -0.4});
  }
}

// The browser: a caption from each category above the filter's label, both
// centred by their own length; the arrows sit outside the wider of the two.
TEST_F(Overlay, FilterBrowserCaptionsAndArrows) {
  const struct {
    int filter;
    const char* label;
    const char* caption;
  } cases[] = {
      {0, "Kaleidoscope", "PRISMS"},
      {42, "Faceted Lens", "PRISMS"},
      {45, "Mirror Glass", "GHOSTING"},
      {5, "Ghost - Full", "GHOSTING"},
      {14, "Halo", "RIPPLE & REFRACTION"},
      {46, "Swirl", "RIPPLE & REFRACTION"},
      {38, "Magnifying Glass", "DIOPTER & FOCUS"},
      {24, "Creative - Double Vision", "CREATIVE GLASS"},
      {41, "Diffraction Glass", "LIGHT & SPECTRUM"},
      {31, "Spectral Streak - Blue", "LIGHT & SPECTRUM"},
      {48, "Optical Diffusion - Soft", "DIFFUSION"},
  };
  const double row = kH - 56 * kPx;
  const double cx = kW / 2;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    params().setValue("filter", {double(c.filter)});
    const std::vector<ofxtest::DrawCall> calls = draw();
    // The caption and the label are drawn after their shadow copies, so the last match is the text
    // itself.
    const auto lastText = [&](const std::string& s) -> const ofxtest::DrawCall* {
      const ofxtest::DrawCall* found = nullptr;
      for (const ofxtest::DrawCall& t : calls)
        if (t.op == "text" && t.text == s) found = &t;
      return found;
    };
    const ofxtest::DrawCall* caption = lastText(c.caption);
    const ofxtest::DrawCall* name = lastText(c.label);
    ASSERT_NE(caption, nullptr);
    ASSERT_NE(name, nullptr);
    // Text width is reckoned as 12.5 px per character: the 6 of "PRISMS" make 150 units, so it
    // starts at 960 - 75 = 885.
    EXPECT_NEAR(caption->points[0].x, cx - 12.5 * kPx * std::strlen(c.caption) / 2, 1e-9);
    EXPECT_NEAR(caption->points[0].y, row + 16 * kPx, 1e-9);
    EXPECT_NEAR(name->points[0].x, cx - 12.5 * kPx * std::strlen(c.label) / 2, 1e-9);
    EXPECT_NEAR(name->points[0].y, row - 8 * kPx, 1e-9);
    EXPECT_EQ(name->alignment, kOfxDrawTextAlignmentLeft);

    // For filter 14 the caption, with 19 characters, is wider than "Halo": h is 237.5, and the
    // arrows sit 285.5 units either side of 960.
    const double h = 12.5 * kPx * std::max(std::strlen(c.caption), std::strlen(c.label)) / 2;
    const OfxPointD previous{cx - h - 24 * kPx, row};
    const OfxPointD next{cx + h + 24 * kPx, row};
    // Chevrons: the tip 4.2 px out, the arms 4.2 px back, 7 px up and down.
    EXPECT_NE(shapeAt(calls, kOfxDrawPrimitiveLineStrip, 3, add(previous, 4.2 * kPx / 3, 0)), nullptr);
    // shapeAt() compares mean points: one tip at +4.2 and two arms at -4.2 average to -1.4 px. The
    // previous arrow is the mirror image, hence the opposite sign.
    EXPECT_NE(shapeAt(calls, kOfxDrawPrimitiveLineStrip, 3, add(next, -4.2 * kPx / 3, 0)), nullptr);
    // And the arrows answer there.
    ASSERT_EQ(pen(kOfxInteractActionPenDown, next), kOfxStatOK);
    EXPECT_EQ(params().valueAt("filter", 0), std::vector<double>{double((c.filter + 1) % 50)});
    // The arrow places were worked out for this filter's texts, so the filter is put back before
    // the other arrow is pressed.
    params().setValue("filter", {double(c.filter)});
    ASSERT_EQ(pen(kOfxInteractActionPenDown, previous), kOfxStatOK);
    // Adding 49 steps back by one without a negative remainder: filter 0 gives 49.
    EXPECT_EQ(params().valueAt("filter", 0), std::vector<double>{double((c.filter + 49) % 50)});
  }
}

// The dotted path is the glass centre over one pass (two with Loop or Ping
// Pong) from the path's start, without the handheld shake.
TEST_F(Overlay, MotionPathSamplesFromTheStartOverOneOrTwoPasses) {
  params().setValue("glassMotion", {4});  // Arc Sweep
  params().setValue("pathStart", {1.5});
  params().setValue("pathSpeed", {250});
  params().setValue("pathDuration", {4});
  params().setValue("shake", {60});
  const struct {
    const char* name;
    bool loop, pingPong;
    double span;  // seconds: 4 x 100 / 250 per pass
  } cases[] = {{"once", false, false, 1.6}, {"Loop", true, false, 3.2}, {"Ping Pong", false, true, 3.2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    params().setValue("pathLoop", {c.loop ? 1.0 : 0.0});
    params().setValue("pathPingPong", {c.pingPong ? 1.0 : 0.0});
    // The reference keeps every path setting and drops only the shake.
    vgx::Settings still = settings();
    still.shake = 0;
    vgx::FrameGeom frame;
    frame.frameW = kW;
    frame.frameH = kH;
    const ofxtest::DrawCall* path = nullptr;
    const std::vector<ofxtest::DrawCall> calls = draw();
    // Matches both passes and keeps the later one; path points into calls, which lives as long as
    // the loop body.
    for (const ofxtest::DrawCall& call : calls)
      if (call.op == "draw" && call.primitive == kOfxDrawPrimitiveLineStrip && call.points.size() == 49) path = &call;
    ASSERT_NE(path, nullptr);
    // Both ends are included. With "once" the samples run from 1.5 s to 3.1 s; with Loop, 3.1 s is
    // reached at k = 24.
    for (int k = 0; k <= 48; ++k) {
      const VgxParams p = vgx::buildParams(still, frame, 1.5 + c.span * k / 48);
      EXPECT_NEAR(path->points[k].x, kW / 2 + p.cx * kH, 1e-6) << k;
      EXPECT_NEAR(path->points[k].y, kH / 2 + p.cy * kH, 1e-6) << k;
    }
    // With the shake the samples would differ: the path is the still one.
    vgx::Settings shaken = settings();
    // One sample is enough to show that the shake matters here. With "once", sample 17 is at about
    // 2.07 s.
    const VgxParams wobbly = vgx::buildParams(shaken, frame, 1.5 + c.span * 17 / 48);
    EXPECT_GT(std::hypot(path->points[17].x - (kW / 2 + wobbly.cx * kH), path->points[17].y - (kH / 2 + wobbly.cy * kH)),
              1e-3);
  }
}

// Default clear zone (Clear Center on, offset 0, 0) sits on the glass centre:
// its handle moves aside so a press on the centre cross moves the glass.
TEST_F(Overlay, ClearZoneOnTheCentreLeavesTheCrossToTheGlass) {
  params().setValue("clearOn", {1});
  const Pose g = pose();
  const OfxPointD grip = add(g.anchor, 50.4 * kPx, 50.4 * kPx);
  // Confirms that the zone counts as near the centre, so its handle really has moved to the grip.
  ASSERT_EQ(handleAt(7).x, grip.x);

  // The middle of the cross and points 12 px out to the right and upward must all take hold of the
  // glass.
  for (const OfxPointD& press : {g.anchor, add(g.anchor, 12 * kPx, 0), add(g.anchor, 0, 12 * kPx)}) {
    params().clearRecords();
    drag(press, add(press, 40, 20));
    EXPECT_FALSE(lastWrite("position").empty());
    EXPECT_TRUE(lastWrite("clearOffset").empty());
    // The drag moved the glass; without this the next press would no longer be on the cross.
    params().setValue("position", {0.5, 0.5});
  }
  params().clearRecords();
  // The grip stands aside from the zone, so the offset has to follow the pen's movement and not
  // its position.
  drag(grip, add(grip, 40, 20));
  const std::vector<double> offset = lastWrite("clearOffset");
  ASSERT_EQ(offset.size(), 2u);
  EXPECT_GT(offset[0], 0);
  EXPECT_TRUE(lastWrite("position").empty());

  // The zone is drawn where it is; a small dashed ring marks its handle.
  params().setValue("clearOffset", {0, 0});
  const std::vector<ofxtest::DrawCall> calls = draw();
  // The glass outline has the same centre. shapeAt() returns the last ellipse drawn there, and the
  // dashes below show that it is the zone.
  const ofxtest::DrawCall* zone = shapeAt(calls, kOfxDrawPrimitiveEllipse, 2, g.centre);
  const ofxtest::DrawCall* ring = shapeAt(calls, kOfxDrawPrimitiveEllipse, 2, grip);
  ASSERT_NE(ring, nullptr);
  EXPECT_EQ(ring->stipple, kOfxDrawLineStipplePatternDash);
  // A fixed 7 px radius, 14 units at this scale, whatever the size of the zone.
  EXPECT_DOUBLE_EQ((ring->points[1].x - ring->points[0].x) / 2, 7 * kPx);
  ASSERT_NE(zone, nullptr);
  EXPECT_EQ(zone->stipple, kOfxDrawLineStipplePatternDash);
}

// A zero, negative or non-finite pixel scale, or a pen position that is not a
// number, would write NaN or infinity into the tilt and proximity.
TEST_F(Overlay, PenEventsWithoutAUsableScaleOrPositionAreIgnored) {
  const double nan = std::nan("");
  const double inf = HUGE_VAL;
  const Pose g = pose();
  const OfxPointD knob = add(g.anchor, 0, -36.4 * kPx);
  const struct {
    double px;
    OfxPointD pen;
  } cases[] = {{0, knob}, {-2, knob}, {nan, knob}, {inf, knob}, {kPx, {nan, knob.y}}, {kPx, {knob.x, inf}},
               {kPx, {-inf, nan}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.px) + " " + std::to_string(c.pen.x) + " " + std::to_string(c.pen.y));
    params().clearRecords();
    // With no drag under way, a press on the knob must be refused and must open no edit block.
    EXPECT_EQ(host->pen(kOfxInteractActionPenDown, *overlay, 0, c.pen, c.px), kOfxStatReplyDefault);
    EXPECT_EQ(host->pen(kOfxInteractActionPenMotion, *overlay, 0, c.pen, c.px), kOfxStatReplyDefault);
    EXPECT_TRUE(params().editBlocks().empty());

    // In the middle of a drag on the tilt knob and the proximity handle.
    for (const OfxPointD& start : {knob, add(g.anchor, 0, -104 * kPx)}) {
      // The drag starts and ends with valid events on the same spot. The bad motion between them
      // must write nothing and must not end the drag, or the release would no longer be answered
      // with OK.
      ASSERT_EQ(pen(kOfxInteractActionPenDown, start), kOfxStatOK);
      EXPECT_EQ(host->pen(kOfxInteractActionPenMotion, *overlay, 0, c.pen, c.px), kOfxStatReplyDefault);
      ASSERT_EQ(pen(kOfxInteractActionPenUp, start), kOfxStatOK);
    }
    EXPECT_TRUE(params().writes().empty());
    const vgx::Settings s = settings();
    EXPECT_TRUE(std::isfinite(s.tiltX) && std::isfinite(s.tiltY) && std::isfinite(s.proximity));

    OfxStatus status = kOfxStatOK;
    // Written as a negation so that NaN, which fails both tests, counts as unusable. The cases
    // with a bad pen position have a good scale, so there is nothing to check about drawing.
    if (!(c.px > 0 && std::isfinite(c.px))) {
      EXPECT_TRUE(draw(0, c.px, &status).empty());
      EXPECT_EQ(status, kOfxStatReplyDefault);
    }
  }
}

// A host that refuses edit blocks still gets every drag and arrow click.
TEST_F(Overlay, HostsThatRefuseEditBlocksStillGetDragsAndArrows) {
  // From here on the host turns down each request to open an edit block.
  params().editBlockAnswer = kOfxStatFailed;
  const Pose g = pose();
  drag(g.anchor, add(g.anchor, 96, 0));
  ASSERT_EQ(lastWrite("position").size(), 2u);
  EXPECT_NEAR(lastWrite("position")[0], 0.5 + 96 / kW, 1e-9);
  // Brings the glass back under g, from which the next handle's place is computed.
  params().setValue("position", {0.5, 0.5});
  const OfxPointD proximity = add(g.anchor, 0, -104 * kPx);
  drag(proximity, add(proximity, 0, -20 * kPx));
  // 20 px down adds 10 to the default of 50.
  EXPECT_EQ(lastWrite("proximity"), std::vector<double>{60});
  // "Kaleidoscope" is longer than its caption "PRISMS", so it alone sets the arrow's distance.
  const double h = 12.5 * kPx * std::strlen("Kaleidoscope") / 2;
  ASSERT_EQ(pen(kOfxInteractActionPenDown, {kW / 2 + h + 24 * kPx, kH - 56 * kPx}), kOfxStatOK);
  EXPECT_EQ(params().valueAt("filter", 0), std::vector<double>{1});
  EXPECT_TRUE(params().editBlocks().empty());
  EXPECT_EQ(params().openEditBlocks(), 0);
  // Closing the viewer mid-drag closes nothing the host never opened.
  ASSERT_EQ(pen(kOfxInteractActionPenDown, g.anchor), kOfxStatOK);
  // The host accepts edit blocks again before the overlay closes, so an end sent for the refused
  // block would show up in the record.
  params().editBlockAnswer = kOfxStatOK;
  ASSERT_EQ(host->closeOverlay(overlay), kOfxStatOK);
  overlay = nullptr;
  EXPECT_TRUE(params().editBlocks().empty());
}

}  // namespace
}  // namespace kelvatest
