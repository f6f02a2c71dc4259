// KelvaGlassOSC in the test host: where the controls sit, what a click or a
// drag writes, and what is drawn (recorded by the test canvas).
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "fx_fixture.h"
#include "fx_params.h"
#include "param_table.h"
#include "params.h"

namespace fxtest {
namespace {

// Each test sets up the shared test host (parameter values, canvas size, pixel scale, withheld
// interfaces), asks the controls for the glass geometry, then sends mouse events or a draw and
// compares the host's values, its write records or the recorded canvas calls. The geometry is a
// snapshot, so a test that changes a value fetches it again before working out where to press.
// Expected numbers are worked out in canvas pixels with y running upward.
constexpr double kPi = 3.14159265358979323846;

// The controls hold the addresses of the host and of measure. Members are destroyed in reverse
// order, so measure is declared first to outlive the controls.
class Overlay : public FxTest {
 protected:
  void SetUp() override {
    FxTest::SetUp();
    controls = std::make_unique<kelva_fxplug::KelvaGlassOSC>(&host, &measure);
  }

  // A failed glass call is recorded without stopping the test, which then goes on with a default
  // geometry.
  osc::G geometry() {
    osc::G g;
    EXPECT_TRUE(controls->glass(g, FxTime{}));
    return g;
  }

  // Presses at `from`, drags to `to` and lets go.
  void drag(FxPoint2D from, FxPoint2D to) {
    // The flag is checked after the press alone: a press that finds no part leaves it false, and
    // the following drag would then test nothing.
    bool update = false;
    controls->mouseDownAtPosition(from.x, from.y, 0, &update, FxTime{});
    EXPECT_TRUE(update) << "no part at " << from.x << "," << from.y;
    controls->mouseDraggedAtPosition(to.x, to.y, 0, &update, FxTime{});
    controls->mouseUpAtPosition(to.x, to.y, 0, &update, FxTime{});
  }

  FixedMeasure measure;
  std::unique_ptr<kelva_fxplug::KelvaGlassOSC> controls;
};

// The glass itself stays at its far position (cx is beyond 1920), while the anchor of its handles
// is held 116 px from the edge, times the pixel scale. At scale 2 that is 1920 - 232 = 1688 across
// and 232 up.
TEST_F(Overlay, AGlassFarOutsideKeepsItsHandlesOnTheImage) {
  host.value("position").x = 6;
  host.value("position").y = -4;
  for (double px : {1.0, 2.0}) {
    host.pixelScale = px;
    const osc::G g = geometry();
    EXPECT_DOUBLE_EQ(g.gx, 1920 - 116 * px);
    EXPECT_DOUBLE_EQ(g.gy, 116 * px);
    EXPECT_GT(g.cx, 1920);
  }
  host.canvasX1 = 150;  // an image narrower than the margins: its middle
  host.canvasY1 = 100;
  // The loop leaves the pixel scale at 2, so the two margins want 464 px of an object 150 by 100
  // and no room is left between them.
  const osc::G small = geometry();
  EXPECT_DOUBLE_EQ(small.gx, 75);
  EXPECT_DOUBLE_EQ(small.gy, 50);
}

TEST_F(Overlay, HiddenControlsClearTheOverlayAndHitNothing) {
  host.valueOf(kelva_fxplug::kShowControlsId).number = 0;
  RecordingCanvas canvas;
  controls->drawOSCWithWidth(1920, 1080, 0, &canvas, FxTime{});
  // Clearing still has to happen when nothing is drawn, or the controls of an earlier draw would
  // stay on the screen.
  EXPECT_EQ(canvas.calls, (std::vector<std::string>{"clear", "flush"}));
  const osc::G dummy;
  // With default values this point is the middle of the glass, where a press would otherwise find
  // a part.
  EXPECT_EQ(controls->hitTestOSCAtMousePosition(960, 540, FxTime{}), 0);
}

TEST_F(Overlay, MissingHostInterfacesAndEmptyObjectsAreLoggedThreeTimesInAll) {
  // A width of zero makes glass() fail although every interface is there.
  host.objectW = 0;
  osc::G g;
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(controls->glass(g, FxTime{}));
  host.objectW = 1920;
  host.withheld = {FxProtocol::OnScreenControl_v4, FxProtocol::ParameterRetrieval_v6};
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(controls->glass(g, FxTime{}));
  // The first cause uses up the three lines, so the second cause, failing three more times, logs
  // nothing until the count is reset.
  EXPECT_EQ(logLinesStartingWith("osc: object size unknown").size(), 3u);
  EXPECT_TRUE(logLinesStartingWith("osc: host API missing").empty()) << "the three lines are shared";
  kelva_fxplug::resetOverlayLogForTests();
  EXPECT_FALSE(controls->glass(g, FxTime{}));
  // One line names both missing interfaces.
  EXPECT_EQ(logLinesStartingWith("osc: host API missing"), std::vector<std::string>{"osc: host API missing (osc) (params)"});
  RecordingCanvas canvas;
  controls->drawOSCWithWidth(1920, 1080, 0, &canvas, FxTime{});
  EXPECT_EQ(canvas.calls, (std::vector<std::string>{"clear", "flush"}));
  controls->drawOSCWithWidth(1920, 1080, 0, nullptr, FxTime{});
  controls->drawOSCWithWidth(1920, 1080, 0, nullptr, FxTime{});
  EXPECT_EQ(logLinesStartingWith("osc: unsupported overlay pixel format").size(), 1u);
}

// The default pivot lies on the anchor of the handles, where it would cover the grip for the
// position. Its handle therefore moves 50.4 px left and up, times the pixel scale: 100.8 px each
// way here.
TEST_F(Overlay, APivotAtTheCentreMovesAsideWhereItIsDrawnAndPicked) {
  host.pixelScale = 2;
  const osc::G g = geometry();
  const FxPoint2D pivot = osc::handle(g, kelva::kPartPivot);
  EXPECT_NEAR(pivot.x, g.gx - 50.4 * 2, 1e-9);
  EXPECT_NEAR(pivot.y, g.gy + 50.4 * 2, 1e-9);
  // Picking has to use the moved place as well, or the user would see the handle in one spot and
  // have to press another.
  EXPECT_EQ(controls->hitTestOSCAtMousePosition(pivot.x, pivot.y, FxTime{}), kelva::kPartPivot);
  RecordingCanvas canvas;
  controls->drawOSCWithWidth(1920, 1080, 0, &canvas, FxTime{});
  char cross[96];
  // One arm of the cross, from lower left to upper right, as text. The search compares strings, so
  // the number format here has to stay the same as in the canvas records.
  std::snprintf(cross, sizeof cross, " %.6g,%.6g %.6g,%.6g", pivot.x - 14, pivot.y - 14, pivot.x + 14, pivot.y + 14);
  bool drawn = false;
  for (const std::string& call : canvas.calls) drawn = drawn || call.find(cross) != std::string::npos;
  EXPECT_TRUE(drawn) << cross;
}

TEST_F(Overlay, DragsWriteFromThePressState) {
  osc::G g = geometry();
  const FxPoint2D anchor{g.gx, g.gy};
  // Rotation: the handle dragged 190 degrees round the anchor.
  const FxPoint2D rh = osc::handle(g, kelva::kPartRotation);
  // The target angle starts from the handle's own angle, so the turn is 190 degrees wherever the
  // handle sits. The stored rotation wraps into half a turn either way: 190 - 360 = -170.
  const double a = std::atan2(rh.y - anchor.y, rh.x - anchor.x) + 190 * kPi / 180;
  drag(rh, {anchor.x + 70 * std::cos(a), anchor.y + 70 * std::sin(a)});
  EXPECT_NEAR(host.value("rotation").number, -170 * kPi / 180, 1e-9);

  // Scale: twice the press distance from 300 stops at 400.
  host.value("scale").number = 300;
  // Rotation and scale have changed since the last snapshot, so the handle has to be looked up
  // again.
  g = geometry();
  const FxPoint2D sh = osc::handle(g, kelva::kPartScale);
  drag(sh, {g.gx + 2 * (sh.x - g.gx), g.gy + 2 * (sh.y - g.gy)});
  // Twice 300 would be 600; the write stops at the limit of 400.
  EXPECT_EQ(host.value("scale").number, 400);

  // Position: the object distance moved.
  host.takeDefaults();
  g = geometry();
  // The press is 5 px off the centre on purpose: that offset must not leak into the result. 192 of
  // 1920 px adds 0.1 to x and -108 of 1080 px takes 0.1 from y, both from 0.5.
  drag({g.gx + 5, g.gy + 5}, {g.gx + 5 + 192, g.gy + 5 - 108});
  EXPECT_NEAR(host.value("position").x, 0.6, 1e-12);
  EXPECT_NEAR(host.value("position").y, 0.4, 1e-12);
  EXPECT_EQ(controls->draggedPart(), 0) << "the drag ends at mouse up";

  // The press still has to find its part without this interface; only the writing falls away.
  // Earlier records are dropped first so that an empty list means something.
  host.withheld = {FxProtocol::ParameterSetting_v5};
  host.writes.clear();
  g = geometry();
  drag({g.gx, g.gy}, {g.gx + 50, g.gy});
  EXPECT_TRUE(host.writes.empty()) << "no setting interface: the drag writes nothing";
}

// Each drag from its handle, at a pixel scale of 2, against values worked
// out by hand from the press state; writes come in their order.
TEST_F(Overlay, TiltProximityPivotAndClearDragsWriteFromThePressState) {
  host.pixelScale = 2;
  host.value("tiltX").number = 10;
  host.value("tiltY").number = -5;
  host.value("clearOn").number = 1;
  host.value("rotation").number = 30 * kPi / 180;
  // One snapshot serves all the cases, which works only because the end of the loop puts the same
  // values back.
  const osc::G g = geometry();
  const double c = std::cos(g.rot), s = std::sin(g.rot);
  // The values are the press state plus the change: tiltY -5 + 17.5 = 12.5, tiltX 10 + 8.75 =
  // 18.75, proximity 50 + 25 = 75. The order of the keys is the expected order of the writes, and
  // a null key marks a part that writes one parameter.
  const struct {
    int part;
    FxPoint2D by;  // canvas pixels
    const char* keys[2];
    double values[2];
  } cases[] = {
      // 12 px right is 17.5 degrees of tiltY, 6 px down 8.75 more of tiltX (24 px at scale 2 is 70).
      {kelva::kPartTilt, {12, -6}, {"tiltY", "tiltX"}, {12.5, 18.75}},
      // 100 px down at scale 2 adds a quarter of 100.
      {kelva::kPartProximity, {0, -100}, {"proximity", nullptr}, {75, 0}},
      {kelva::kPartPivot, {0.25 * g.r, -0.5 * g.r}, {"pivotX", "pivotY"}, {0.25, -0.5}},
      // The clear centre moves in the glass's own turned axes: (0.3, -0.2) radii.
      {kelva::kPartClear,
       {g.r * (0.3 * c + 0.2 * s), g.r * (0.3 * s - 0.2 * c)},
       {"clearOffsetX", "clearOffsetY"},
       {0.3, -0.2}},
  };
  for (const auto& t : cases) {
    const FxPoint2D from = osc::handle(g, t.part);
    // Stops here if another handle covers this one, since the drag would then move the wrong part.
    ASSERT_EQ(controls->hitTestOSCAtMousePosition(from.x, from.y, FxTime{}), t.part);
    host.writes.clear();
    drag(from, {from.x + t.by.x, from.y + t.by.y});
    std::vector<std::string> written;
    for (int k = 0; k < 2 && t.keys[k]; ++k) {
      EXPECT_NEAR(host.value(t.keys[k]).number, t.values[k], 1e-9) << t.keys[k];
      written.push_back(std::to_string(kelva::findParam(t.keys[k])->id));
    }
    // One write per parameter for the whole gesture, so the press and the release add none of
    // their own.
    ASSERT_EQ(host.writes.size(), written.size()) << t.part;
    for (std::size_t k = 0; k < written.size(); ++k)
      EXPECT_EQ(host.writes[k].substr(0, host.writes[k].find('=')), written[k]) << "order of part " << t.part;
    // The drag changed its own parameters. Without this the next case would start from values that
    // no longer agree with the snapshot.
    host.takeDefaults();
    host.value("tiltX").number = 10;
    host.value("tiltY").number = -5;
    host.value("clearOn").number = 1;
    host.value("rotation").number = 30 * kPi / 180;
  }
}

TEST_F(Overlay, TheClearHandleIsPickedOnItsZoneOnlyWhileTheZoneIsOn) {
  host.value("clearOffsetX").number = 0.6;
  host.value("clearOn").number = 1;
  osc::G g = geometry();
  const kelva::HandlePoint zone = kelva::clearZoneCentre(osc::handleGlass(g));
  const FxPoint2D grip = osc::handle(g, kelva::kPartClear);
  // An offset of 0.6 is 0.6 radii along the glass's own x axis, so the rotation turns it on the
  // canvas.
  EXPECT_NEAR(grip.x, g.cx + 0.6 * g.r * std::cos(g.rot), 1e-9);
  EXPECT_NEAR(grip.y, g.cy + 0.6 * g.r * std::sin(g.rot), 1e-9);
  EXPECT_EQ(grip.x, zone.x);
  // The pick radius lies between 13 and 15 px at a pixel scale of 1.
  EXPECT_EQ(controls->hitTestOSCAtMousePosition(grip.x + 13, grip.y, FxTime{}), kelva::kPartClear);
  EXPECT_NE(controls->hitTestOSCAtMousePosition(grip.x + 15, grip.y, FxTime{}), kelva::kPartClear);
  host.value("clearOn").number = 0;
  // The hit test reads the current values, so switching the zone off counts at once, without a new
  // snapshot.
  EXPECT_EQ(controls->hitTestOSCAtMousePosition(grip.x, grip.y, FxTime{}), kelva::kPartNone);
}

// A 1440 x 1080 clip of pixels shown 4/3 wide on a 1920 x 1080 canvas: the
// render works on 1440 x 1080 pixels, so the glass shows 4/3 as wide as tall
// and its handles sit on it.
TEST_F(Overlay, OnWidePixelsTheGlassAndItsHandlesSitWhereTheRenderDrawsThem) {
  host.objectW = 1440;
  host.pixelAspect = 4.0 / 3;
  host.value("pivotX").number = 0.5;
  host.value("pivotY").number = 0.5;
  host.value("position").x = 0.3;
  const osc::G g = geometry();
  vgx::Settings s = fx->settingsAt(FxTime{}, host);
  vgx::FrameGeom frame;
  frame.frameW = 1440;
  frame.frameH = 1080;
  const VgxParams p = vgx::buildParams(s, frame, 0);
  // Canvas pixels per render pixel across; up and down the factor is 1.
  const double k = 1920.0 / 1440;
  // The block gives the centre as an offset from the middle of the frame in frame heights: times
  // 1080, plus half of 1440, then stretched to the canvas.
  EXPECT_NEAR(g.cx, (720 + 1080 * p.cx) * k, 1e-3);
  EXPECT_NEAR(g.cy, 540 + 1080 * p.cy, 1e-3);  // the block's floats
  EXPECT_NEAR(g.aspect, k, 1e-12);
  EXPECT_NEAR(g.r, 1080 * p.radius, 1e-3);

  RecordingCanvas canvas;
  controls->drawOSCWithWidth(1920, 1080, 0, &canvas, FxTime{});
  char outline[96];
  // Two radii, since a circle in render pixels is an ellipse on the canvas; the horizontal one
  // carries the stretch.
  std::snprintf(outline, sizeof outline, " r %.6g,%.6g", g.r * k, g.r);
  bool drawn = false;
  for (const std::string& call : canvas.calls) drawn = drawn || call.find(outline) != std::string::npos;
  EXPECT_TRUE(drawn) << "an ellipse" << outline;

  // The pivot half a radius right of and above the centre in the image's pixels.
  const FxPoint2D pivot = osc::handle(g, kelva::kPartPivot);
  EXPECT_NEAR(pivot.x, g.cx + 0.5 * g.r * k, 1e-9);
  EXPECT_NEAR(pivot.y, g.cy + 0.5 * g.r, 1e-9);
  // The same stretch has to be undone on the way back: a quarter radius in render pixels on both
  // axes takes 0.5 to 0.75.
  drag(pivot, {pivot.x + 0.25 * g.r * k, pivot.y + 0.25 * g.r});
  EXPECT_NEAR(host.value("pivotX").number, 0.75, 1e-9);
  EXPECT_NEAR(host.value("pivotY").number, 0.75, 1e-9);
}

TEST_F(Overlay, TheFilterArrowsWrapAroundTheCatalogue) {
  const struct {
    int filter;
    int part;
    int selected;
  } cases[] = {{49, kelva::kPartNext, 0}, {0, kelva::kPartPrevious, 49}, {20, kelva::kPartNext, 21}};
  for (const auto& c : cases) {
    host.value("filter").number = c.filter;
    const osc::G g = geometry();
    // The bar is as wide as the filter's name, so the arrows move with each filter and are worked
    // out again.
    const kelva::FilterBar bar = osc::nav(g, measure);
    const double x = c.part == kelva::kPartNext ? bar.centreX + bar.halfWidth + 24 : bar.centreX - bar.halfWidth - 24;
    EXPECT_EQ(controls->hitTestOSCAtMousePosition(x, bar.baseline, FxTime{}), c.part);
    bool update = false;
    controls->mouseDownAtPosition(x, bar.baseline, 0, &update, FxTime{});
    EXPECT_TRUE(update);
    EXPECT_EQ(host.value("filter").number, c.selected) << c.filter;
    EXPECT_EQ(controls->draggedPart(), 0) << "an arrow is a click, not a drag";
  }
  // An index outside the catalogue still yields a name.
  EXPECT_EQ(osc::filterName(400), "Optical Diffusion - Black");
  EXPECT_EQ(osc::filterName(-3), "Kaleidoscope");
  EXPECT_EQ(osc::categoryOf(19, osc::filterName(19)), "CREATIVE GLASS");
}

TEST_F(Overlay, TheMotionPathCoversItsPassesAndNothingForKeyframes) {
  host.value("glassMotion").number = 10;  // "Custom (Keyframes)"
  EXPECT_TRUE(geometry().path.empty());
  host.value("glassMotion").number = 1;  // "Horizontal Sweep"
  host.value("pathSpeed").number = 50;
  host.value("pathDuration").number = 3;
  host.value("pathStart").number = 1;
  host.value("pathLoop").number = 1;
  const osc::G g = geometry();
  // Must stop the test on a mismatch, because back() on an empty path is undefined.
  ASSERT_EQ(g.path.size(), 49u);
  // The last point is the glass 12 seconds into the motion: 3 s at half speed, twice.
  vgx::Settings s = fx->settingsAt(FxTime{}, host);
  // The path is drawn without the shake, so the expected point has to leave it out too.
  s.shake = 0;
  vgx::FrameGeom frame;
  frame.frameW = 1920;
  frame.frameH = 1080;
  // The motion starts at 1 s, and the 12 s count from there.
  const VgxParams end = vgx::buildParams(s, frame, 1 + 12);
  EXPECT_NEAR(g.path.back().x, (1080 * end.cx / 1920 + 0.5) * 1920, 1e-3);
  EXPECT_NEAR(g.path.back().y, (end.cy + 0.5) * 1080, 1e-3);
}

TEST_F(Overlay, KeysAreNotHandled) {
  // Starts as true, so the test fails if the call leaves the flag untouched.
  bool handled = true;
  controls->keyDownAtPosition(&handled);
  EXPECT_FALSE(handled);
  handled = true;
  controls->keyUpAtPosition(&handled);
  EXPECT_FALSE(handled);
  EXPECT_EQ(controls->drawingCoordinates(), 0);
}

TEST_F(Overlay, DrawingCallsMatchTheGolden) {
  host.pixelScale = 2;
  host.value("filter").number = 5;
  host.value("rotation").number = 30 * kPi / 180;
  host.value("clearOn").number = 1;
  host.value("glassMotion").number = 2;
  host.value("tiltX").number = 10;
  osc::G g = geometry();
  const FxPoint2D sh = osc::handle(g, kelva::kPartScale);
  bool update = false;
  // No mouse up follows, so the drawing below shows the controls in the middle of a drag.
  controls->mouseDownAtPosition(sh.x, sh.y, 0, &update, FxTime{});
  controls->mouseDraggedAtPosition(sh.x + 20, sh.y + 10, 0, &update, FxTime{});
  RecordingCanvas canvas(0);
  controls->drawOSCWithWidth(1920, 1080, 0, &canvas, FxTime{});
  std::ostringstream got;
  for (const std::string& call : canvas.calls) got << call << "\n";
  std::ifstream in(KELVA_FXPLUG_OSC_GOLDEN);
  std::stringstream golden;
  // A golden file that can't be opened reads as empty text and fails the comparison.
  golden << in.rdbuf();
  // The old golden has already been read, so the run that rewrites the file still compares against
  // the former text; the next run uses the new one.
  if (std::getenv("KELVA_UPDATE_GOLDEN")) std::ofstream(KELVA_FXPLUG_OSC_GOLDEN) << got.str();
  EXPECT_EQ(got.str(), golden.str());
  EXPECT_EQ(logLinesStartingWith("osc draw ").size(), 1u);
}

}  // namespace
}  // namespace fxtest
