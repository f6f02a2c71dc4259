#include "glass_handles.h"

#include <gtest/gtest.h>

#include <cmath>

#include "motion.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

kelva::HandleGlass frameOf(double w, double h, double cx, double cy) {
  kelva::HandleGlass g;
  g.x2 = w;
  g.y2 = h;
  g.centreX = cx;
  g.centreY = cy;
  g.radius = 100;
  return g;
}

TEST(GlassHandles, TheClusterStaysInsideTheFrame) {
  const struct {
    double w, h, cx, cy, px;
    double ax, ay;
  } cases[] = {
      {1920, 1080, 5000, -300, 1, 1920 - 116, 116},
      {1920, 1080, 5000, -300, 2, 1920 - 232, 232},
      {1920, 1080, 700, 500, 1, 700, 500},
      {150, 100, -50, 900, 1, 75, 50},  // a frame smaller than the margin: its middle
  };
  for (const auto& c : cases) {
    kelva::HandleGlass g = frameOf(c.w, c.h, c.cx, c.cy);
    kelva::placeAnchor(g, c.px);
    EXPECT_DOUBLE_EQ(g.anchorX, c.ax) << c.cx << " px " << c.px;
    EXPECT_DOUBLE_EQ(g.anchorY, c.ay) << c.cy << " px " << c.px;
  }
}

TEST(GlassHandles, HandlesSitAroundTheAnchorAndArePickedThere) {
  kelva::HandleGlass g = frameOf(1920, 1080, 960, 540);
  g.rotation = kPi / 2;
  g.clearOn = true;
  g.clearX = 0.5;
  kelva::placeAnchor(g, 1);
  const kelva::FilterBar bar = kelva::filterBar(g, 40, 1);
  EXPECT_EQ(bar.baseline, 1080 - 56);
  const struct {
    int part;
    double x, y;
  } cases[] = {
      {kelva::kPartScale, 960, 540 + 84},
      {kelva::kPartRotation, 960 - 70, 540},
      {kelva::kPartTilt, 960, 540 - 36.4},
      {kelva::kPartProximity, 960, 540 - 104},
      {kelva::kPartPivot, 960 - 50.4, 540 + 50.4},  // a pivot on the centre moves aside
      {kelva::kPartClear, 960, 540 + 50},
  };
  for (const auto& c : cases) {
    const kelva::HandlePoint p = kelva::handlePosition(g, c.part, 1);
    EXPECT_NEAR(p.x, c.x, 1e-9) << c.part;
    EXPECT_NEAR(p.y, c.y, 1e-9) << c.part;
    EXPECT_EQ(kelva::pickHandle(g, bar, {p.x + 13, p.y}, 1), c.part) << c.part;
  }
  EXPECT_EQ(kelva::pickHandle(g, bar, {960 + 19, 540}, 1), kelva::kPartCentre);
  EXPECT_EQ(kelva::pickHandle(g, bar, {960 + 150, 540 + 150}, 1), kelva::kPartNone);
  EXPECT_EQ(kelva::pickHandle(g, bar, {960 - 40 - 24, 1080 - 56 + 12}, 1), kelva::kPartPrevious);
  EXPECT_EQ(kelva::pickHandle(g, bar, {960 + 40 + 24 + 14, 1080 - 56}, 1), kelva::kPartNext);
  g.clearOn = false;
  const kelva::HandlePoint clear = kelva::handlePosition(g, kelva::kPartClear, 1);
  EXPECT_NE(kelva::pickHandle(g, bar, clear, 1), kelva::kPartClear) << "an off clear zone has no handle";
}

TEST(GlassHandles, AClearZoneOnTheCentreMovesAsideAndLeavesTheCrossToTheGlass) {
  kelva::HandleGlass g = frameOf(1920, 1080, 960, 540);
  g.clearOn = true;  // offset (0, 0): the default zone sits on the glass centre
  kelva::placeAnchor(g, 2);
  const kelva::FilterBar bar = kelva::filterBar(g, 40, 2);
  const kelva::HandlePoint zone = kelva::clearZoneCentre(g);
  EXPECT_DOUBLE_EQ(zone.x, 960);
  EXPECT_DOUBLE_EQ(zone.y, 540);
  const kelva::HandlePoint grip = kelva::handlePosition(g, kelva::kPartClear, 2);
  EXPECT_DOUBLE_EQ(grip.x, 960 + 100.8);
  EXPECT_DOUBLE_EQ(grip.y, 540 + 100.8);
  EXPECT_EQ(kelva::pickHandle(g, bar, {960, 540}, 2), kelva::kPartCentre);
  EXPECT_EQ(kelva::pickHandle(g, bar, grip, 2), kelva::kPartClear);
  // Just past the reach the zone keeps its handle on itself.
  g.clearX = 0.62;  // 62 of the radius of 100: 31 px at a pixel scale of 2
  EXPECT_DOUBLE_EQ(kelva::handlePosition(g, kelva::kPartClear, 2).x, 1022);
}

TEST(GlassHandles, DragsWriteFromTheValuesAtThePress) {
  const kelva::HandlePoint anchor{0, 0};
  // Rotation: a turn of 190 degrees wraps to -170 before it is added.
  const double a = 190 * kPi / 180;
  EXPECT_NEAR(kelva::dragRotation(0, anchor, {100, 0}, {100 * std::cos(a), 100 * std::sin(a)}, 1), -170, 1e-9);
  EXPECT_NEAR(kelva::dragRotation(170, anchor, {100, 0}, {0, 100}, 1), 260, 1e-9) << "the sum is not wrapped";
  const struct {
    double scale, pressDistance, distance, expected;
  } scales[] = {{100, 84, 168, 200}, {300, 84, 168, 400}, {100, 84, 4, 10}, {150, 0, 50, 150}};
  for (const auto& c : scales)
    EXPECT_DOUBLE_EQ(kelva::dragScale(c.scale, anchor, {c.pressDistance, 0}, {0, c.distance}), c.expected) << c.scale;
  double tx = 0, ty = 0;
  kelva::dragTilt(10, -5, 12, -24, 1, tx, ty);
  EXPECT_DOUBLE_EQ(ty, 30);
  EXPECT_DOUBLE_EQ(tx, 70) << "clamped";
  EXPECT_DOUBLE_EQ(kelva::dragProximity(50, 100, 2), 25);
  EXPECT_DOUBLE_EQ(kelva::dragProximity(50, -1000, 1), 100);
  double x = 0, y = 0;
  EXPECT_FALSE(kelva::dragPivot(0, 0, 10, 10, 0, 1, x, y));
  ASSERT_TRUE(kelva::dragClear(0, 0, 0, 50, 100, 1, kPi / 2, x, y));
  EXPECT_NEAR(x, 0.5, 1e-12);
  EXPECT_NEAR(y, 0, 1e-12);
}

// Pixels shown twice as wide as tall: the glass, a circle in the image's
// pixels, shows twice as wide, and the handles on it and along its axes follow.
TEST(GlassHandles, OnWidePixelsTheHandlesFollowTheStretchedGlass) {
  const double r5 = std::sqrt(5.0);
  const struct {
    double rotation, pivotX, pivotY, clearX, clearY;
    int part;
    double x, y;  // from the anchor at the glass centre
  } cases[] = {
      {0, 0.5, 0.5, 0, 0, kelva::kPartPivot, 100, 50},
      {0, 0, 0, 0.5, 0.5, kelva::kPartClear, 100, 50},
      {kPi / 2, 0, 0, 0.5, -0.5, kelva::kPartClear, 100, 50},  // the zone's own axes turn in the pixels
      {kPi / 4, 0, 0, 0, 0, kelva::kPartScale, 84 * 2 / r5, 84 / r5},
      {kPi / 4, 0, 0, 0, 0, kelva::kPartRotation, -70 * 2 / r5, 70 / r5},
      {0, 0, 0, 0, 0, kelva::kPartRotation, 0, 70},
  };
  for (const auto& c : cases) {
    kelva::HandleGlass g = frameOf(1920, 1080, 960, 540);
    g.aspect = 2;
    g.rotation = c.rotation;
    g.pivotX = c.pivotX;
    g.pivotY = c.pivotY;
    g.clearX = c.clearX;
    g.clearY = c.clearY;
    g.clearOn = true;
    kelva::placeAnchor(g, 1);
    const kelva::HandlePoint p = kelva::handlePosition(g, c.part, 1);
    EXPECT_NEAR(p.x, 960 + c.x, 1e-9) << c.part << " at " << c.rotation;
    EXPECT_NEAR(p.y, 540 + c.y, 1e-9) << c.part << " at " << c.rotation;
    EXPECT_EQ(kelva::pickHandle(g, kelva::filterBar(g, 40, 1), {p.x + 13, p.y}, 1), c.part) << c.part;

    // Dragging a glass handle from the centre to where it shows gives back its values.
    double x = 0, y = 0;
    if (c.part == kelva::kPartPivot) {
      ASSERT_TRUE(kelva::dragPivot(0, 0, c.x, c.y, g.radius, g.aspect, x, y));
      EXPECT_NEAR(x, c.pivotX, 1e-12);
      EXPECT_NEAR(y, c.pivotY, 1e-12);
    }
    if (c.part == kelva::kPartClear) {
      ASSERT_TRUE(kelva::dragClear(0, 0, c.x, c.y, g.radius, g.aspect, c.rotation, x, y));
      EXPECT_NEAR(x, c.clearX, 1e-12);
      EXPECT_NEAR(y, c.clearY, 1e-12);
    }
  }
  // A turn follows the pointer round the stretched ring: (200, 100) from the
  // anchor is 45 degrees in the image's pixels.
  EXPECT_NEAR(kelva::dragRotation(10, {0, 0}, {100, 0}, {200, 100}, 2), 55, 1e-9);
  EXPECT_NEAR(kelva::dragRotation(10, {0, 0}, {100, 0}, {200, 100}, 1), 10 + std::atan2(1, 2) * 180 / kPi, 1e-9);
}

TEST(GlassHandles, FilterBarStepsAroundTheCatalogueAndNamesCategories) {
  EXPECT_EQ(kelva::filterStep(49, false), 0);
  EXPECT_EQ(kelva::filterStep(0, true), 49);
  EXPECT_EQ(kelva::filterStep(7, false), 8);
  EXPECT_EQ(kelva::filterStep(400, false), 0) << "an unknown filter steps from the last";
  const struct {
    int filter;
    const char* caption;
  } cases[] = {{0, "PRISMS"},          {42, "PRISMS"},          {45, "GHOSTING"},       {39, "RIPPLE & REFRACTION"},
               {38, "DIOPTER & FOCUS"}, {18, "CREATIVE GLASS"}, {28, "CREATIVE GLASS"}, {41, "LIGHT & SPECTRUM"},
               {49, "DIFFUSION"}};
  for (const auto& c : cases) EXPECT_STREQ(kelva::filterCategory(c.filter), c.caption) << c.filter;
}

TEST(GlassHandles, TheMotionPathHas49PointsOverOnePassOrTwo) {
  vgx::Settings s;
  EXPECT_TRUE(kelva::motionPath(s, 1920, 1080).empty()) << "static";
  s.path = vgx::kMotionCustom;
  EXPECT_TRUE(kelva::motionPath(s, 1920, 1080).empty()) << "keyframed";
  s.path = vgx::kMotionHorizontalSweep;
  s.pathSpeed = 50;
  s.pathDuration = 3;
  const std::vector<kelva::HandlePoint> once = kelva::motionPath(s, 1920, 1080);
  ASSERT_EQ(once.size(), 49u);
  s.pathLoop = true;
  const std::vector<kelva::HandlePoint> twice = kelva::motionPath(s, 1920, 1080);
  ASSERT_EQ(twice.size(), 49u);
  // The doubled span reaches half a pass by its twelfth step, the single one by its 24th.
  EXPECT_NEAR(twice[12].x, once[24].x, 1e-9);
  EXPECT_NE(twice[24].x, once[24].x);
}

}  // namespace
