#include "glass_handles.h"

#include <algorithm>
#include <cmath>

#include "motion.h"
#include "params.h"

namespace kelva {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kMargin = 116;     // px the cluster keeps inside the frame
constexpr double kTolerance = 14;   // px around a handle that still hits it
constexpr double kBarDrop = 56;     // px from the frame's edge to the filter bar
constexpr double kBarReach = 12;    // px above and below the bar's baseline
constexpr double kArrowGap = 24;    // px between the bar's text and an arrow
constexpr int kPathPoints = 49;
constexpr double kAsideReach = 30.8;  // px: a handle this close would cover the centre cross
constexpr double kAside = 50.4;       // px up and to one side of the anchor, where it goes instead

double distance(HandlePoint a, HandlePoint b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Where the unit direction (c, s) in the image's pixels points on the overlay.
HandlePoint shownDirection(double c, double s, double aspect) {
  if (aspect == 1) return {c, s};
  const double length = std::hypot(c * aspect, s);
  return {c * aspect / length, s / length};
}

}  // namespace

void placeAnchor(HandleGlass& g, double px) {
  const double mx = std::min(kMargin * px, (g.x2 - g.x1) / 2);
  const double my = std::min(kMargin * px, (g.y2 - g.y1) / 2);
  g.anchorX = std::clamp(g.centreX, g.x1 + mx, g.x2 - mx);
  g.anchorY = std::clamp(g.centreY, g.y1 + my, g.y2 - my);
}

HandlePoint handlePosition(const HandleGlass& g, int part, double px) {
  const HandlePoint a{g.anchorX, g.anchorY};
  const double c = std::cos(g.rotation);
  const double s = std::sin(g.rotation);
  switch (part) {
    case kPartScale: {  // along the glass's x axis
      const HandlePoint d = shownDirection(c, s, g.aspect);
      return {a.x + 84 * px * d.x, a.y + 84 * px * d.y};
    }
    case kPartRotation: {  // along its y axis, a quarter turn ahead
      const HandlePoint d = shownDirection(-s, c, g.aspect);
      return {a.x + 70 * px * d.x, a.y + 70 * px * d.y};
    }
    case kPartTilt: return {a.x + g.tiltY / 70 * 24 * px, a.y - 36.4 * px - g.tiltX / 70 * 24 * px};
    case kPartProximity: return {a.x, a.y - 104 * px};
    // A pivot or clear zone on the centre handle would take its presses: each
    // moves aside of the anchor then (the pivot up-left, the clear zone up-right).
    case kPartPivot: {
      const HandlePoint pivot{g.centreX + g.pivotX * g.radius * g.aspect, g.centreY + g.pivotY * g.radius};
      if (distance(pivot, a) > kAsideReach * px) return pivot;
      return {a.x - kAside * px, a.y + kAside * px};
    }
    case kPartClear: {
      const HandlePoint zone = clearZoneCentre(g);
      if (distance(zone, a) > kAsideReach * px) return zone;
      return {a.x + kAside * px, a.y + kAside * px};
    }
    default: return a;
  }
}

HandlePoint clearZoneCentre(const HandleGlass& g) {
  const double c = std::cos(g.rotation);
  const double s = std::sin(g.rotation);
  return {g.centreX + g.radius * g.aspect * (g.clearX * c - g.clearY * s),
          g.centreY + g.radius * (g.clearX * s + g.clearY * c)};
}

FilterBar filterBar(const HandleGlass& g, double halfTextWidth, double px) {
  return FilterBar{(g.x1 + g.x2) / 2, g.y2 - kBarDrop * px, halfTextWidth};
}

int pickHandle(const HandleGlass& g, const FilterBar& bar, HandlePoint at, double px) {
  const double tolerance = kTolerance * px;
  if (std::abs(at.y - bar.baseline) <= kBarReach * px) {
    if (std::abs(at.x - (bar.centreX - bar.halfWidth - kArrowGap * px)) <= tolerance) return kPartPrevious;
    if (std::abs(at.x - (bar.centreX + bar.halfWidth + kArrowGap * px)) <= tolerance) return kPartNext;
  }
  for (int part : {kPartTilt, kPartRotation, kPartScale, kPartProximity, kPartPivot, kPartClear}) {
    if (part == kPartClear && !g.clearOn) continue;
    if (distance(at, handlePosition(g, part, px)) <= tolerance) return part;
  }
  if (distance(at, {g.anchorX, g.anchorY}) <= 1.4 * tolerance) return kPartCentre;
  return kPartNone;
}

double dragScale(double scaleAtPress, HandlePoint anchor, HandlePoint press, HandlePoint at) {
  const double start = distance(press, anchor);
  if (!(start > 1e-6)) return scaleAtPress;
  return std::clamp(scaleAtPress * distance(at, anchor) / start, 10.0, 400.0);
}

double dragRotation(double rotationAtPress, HandlePoint anchor, HandlePoint press, HandlePoint at, double aspect) {
  const double from = std::atan2(press.y - anchor.y, (press.x - anchor.x) / aspect);
  const double to = std::atan2(at.y - anchor.y, (at.x - anchor.x) / aspect);
  double turn = (to - from) * 180 / kPi;
  while (turn > 180) turn -= 360;
  while (turn < -180) turn += 360;
  return rotationAtPress + turn;
}

void dragTilt(double tiltXAtPress, double tiltYAtPress, double dx, double dy, double px, double& tiltX,
              double& tiltY) {
  tiltY = std::clamp(tiltYAtPress + dx / (24 * px) * 70, -70.0, 70.0);
  tiltX = std::clamp(tiltXAtPress - dy / (24 * px) * 70, -70.0, 70.0);
}

double dragProximity(double proximityAtPress, double dy, double px) {
  return std::clamp(proximityAtPress - dy / (200 * px) * 100, 0.0, 100.0);
}

bool dragPivot(double pivotX, double pivotY, double dx, double dy, double radius, double aspect, double& x, double& y) {
  if (!(radius > 0)) return false;
  x = pivotX + dx / (radius * aspect);
  y = pivotY + dy / radius;
  return true;
}

bool dragClear(double clearX, double clearY, double dx, double dy, double radius, double aspect, double rotation,
               double& x, double& y) {
  if (!(radius > 0)) return false;
  const double c = std::cos(rotation);
  const double s = std::sin(rotation);
  const double u = dx / aspect;  // the drag across x in the image's pixels, in overlay y units
  x = clearX + (u * c + dy * s) / radius;
  y = clearY + (-u * s + dy * c) / radius;
  return true;
}

int filterStep(int filter, bool previous) {
  const int f = std::clamp(filter, 0, vgx::kFilterCount - 1);
  return (f + (previous ? vgx::kFilterCount - 1 : 1)) % vgx::kFilterCount;
}

const char* filterCategory(int filter) {
  switch (std::clamp(filter, 0, vgx::kFilterCount - 1)) {
    case 0: case 1: case 2: case 3: case 40: case 42:
      return "PRISMS";
    case 4: case 5: case 6: case 7: case 8: case 9: case 45:
      return "GHOSTING";
    case 10: case 11: case 12: case 13: case 14: case 15: case 39: case 43: case 44: case 46:
      return "RIPPLE & REFRACTION";
    case 16: case 17: case 38:
      return "DIOPTER & FOCUS";
    case 29: case 30: case 31: case 32: case 33: case 34: case 35: case 36: case 37: case 41:
      return "LIGHT & SPECTRUM";
    case 47: case 48: case 49:
      return "DIFFUSION";
    default:
      return "CREATIVE GLASS";  // 18-28, the "Creative - " filters
  }
}

std::vector<HandlePoint> motionPath(const vgx::Settings& s, double frameWidth, double frameHeight) {
  std::vector<HandlePoint> path;
  if (s.path == vgx::kMotionStatic || s.path == vgx::kMotionCustom) return path;
  const double pass = std::max(s.pathDuration, 0.05) * 100 / std::max(s.pathSpeed, 1.0);
  const double span = (s.pathLoop || s.pathPingPong) ? pass * 2 : pass;
  vgx::Settings still = s;
  still.shake = 0;
  vgx::FrameGeom frame;
  frame.frameW = frameWidth;
  frame.frameH = frameHeight;
  path.reserve(kPathPoints);
  for (int k = 0; k < kPathPoints; ++k) {
    const VgxParams q = vgx::buildParams(still, frame, s.pathStart + span * k / (kPathPoints - 1));
    path.push_back({q.cx, q.cy});
  }
  return path;
}

}  // namespace kelva
