// The on-screen glass handles shared by the hosts' overlays: where the handle
// cluster sits, where each handle is, which one a point picks, what a drag on
// one writes, the filter bar's step and captions, and the glass-motion path.
// Sizes are in overlay pixels times the pixel scale; coordinates, text
// measure, the pose settings and drawing stay with each host. The glass sits
// in the image's pixels, where the render draws it: on pixels shown wider
// than tall (`aspect` above 1) its circle shows as an ellipse and its axes
// lean with it, and the handles on it follow.
#pragma once

#include <vector>

#include "settings.h"

namespace kelva {

struct HandlePoint {
  double x = 0, y = 0;
};

// Handle parts, the hit-test codes.
enum HandlePart {
  kPartNone = 0,
  kPartCentre = 1,
  kPartScale = 2,
  kPartRotation = 3,
  kPartTilt = 4,
  kPartProximity = 5,
  kPartPivot = 6,
  kPartClear = 7,
  kPartPrevious = 8,
  kPartNext = 9,
};

// The glass as the handles see it, in the host's overlay coordinates.
struct HandleGlass {
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // the frame's rectangle, minimum and maximum corners
  double centreX = 0, centreY = 0;        // glass centre
  double radius = 0;                      // glass radius along y
  double aspect = 1;                      // how much wider than tall an image pixel shows (1: square)
  double rotation = 0;                    // radians
  double anchorX = 0, anchorY = 0;        // centre of the handle cluster (placeAnchor)
  double pivotX = 0, pivotY = 0;          // glass radii
  double clearX = 0, clearY = 0;          // glass radii
  double tiltX = 0, tiltY = 0;            // degrees
  bool clearOn = false;
};

// The filter bar: its baseline and the half width of its wider text.
struct FilterBar {
  double centreX = 0, baseline = 0, halfWidth = 0;
};

// The cluster centre: the glass centre kept 116 px inside the frame (or at the
// middle of a smaller frame), so the handles stay on screen.
void placeAnchor(HandleGlass& g, double pixelScale);

// A pivot or clear zone within 30.8 px of the anchor has its handle beside
// the anchor instead (pivot up-left, clear zone up-right, 50.4 px each way),
// so a press on the centre cross always moves the glass.
HandlePoint handlePosition(const HandleGlass& g, int part, double pixelScale);

// The clear zone's centre (the zone is drawn there; its handle may sit aside).
HandlePoint clearZoneCentre(const HandleGlass& g);

// The bar 56 px below the frame's maximum y edge, centred on the frame.
FilterBar filterBar(const HandleGlass& g, double halfTextWidth, double pixelScale);

// The part under a point: the bar's arrows, then tilt, rotation, scale,
// proximity, pivot and (when on) clear handles, then the centre; first wins.
int pickHandle(const HandleGlass& g, const FilterBar& bar, HandlePoint at, double pixelScale);

// What dragging from `press` to `at` writes, from the values at the press.
// Scale: the distance ratio around the anchor, 10..400; the press itself when
// it started on the anchor.
double dragScale(double scaleAtPress, HandlePoint anchor, HandlePoint press, HandlePoint at);
// Rotation: the turn around the anchor in the image's pixels, wrapped into
// -180..180 before it is added.
double dragRotation(double rotationAtPress, HandlePoint anchor, HandlePoint press, HandlePoint at, double aspect);
// Tilt: 24 px of travel is 70 degrees, each within -70..70; y grows with tiltX going down.
void dragTilt(double tiltXAtPress, double tiltYAtPress, double dx, double dy, double pixelScale, double& tiltX,
              double& tiltY);
// Proximity: 200 px of travel is 100, within 0..100.
double dragProximity(double proximityAtPress, double dy, double pixelScale);
// Pivot and clear centre: glass radii moved (the clear centre in the glass's
// own rotated axes), with the radius along y and the pixel aspect of the
// glass; false when the glass has no radius.
bool dragPivot(double pivotX, double pivotY, double dx, double dy, double radius, double aspect, double& x, double& y);
bool dragClear(double clearX, double clearY, double dx, double dy, double radius, double aspect, double rotation,
               double& x, double& y);

// The filter the bar's previous or next arrow selects, wrapping around the catalogue.
int filterStep(int filter, bool previous);

// The caption the filter bar shows above a filter's name.
const char* filterCategory(int filter);

// The glass centre of the motion path in the engine's frame units (origin at
// the frame centre, y up), 49 points over the path's pass (two with loop or
// ping-pong); empty for a static or keyframed glass.
std::vector<HandlePoint> motionPath(const vgx::Settings& s, double frameWidth, double frameHeight);

}  // namespace kelva
