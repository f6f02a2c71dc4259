/*
 * Draws the glass controls over the viewer and turns pen events into parameter writes. Drawing,
 * hovering and pressing start from `glass`, which reads the clip's region and the parameters
 * afresh, and hits are tested with the shared geometry that also places the drawn handles. A press
 * on a handle stores the glass, pen and settings; later motions compute their values from that
 * snapshot until pen-up, focus loss or destruction ends the drag and its undo step. The stored
 * pixel scale links the calls: `draw` and `pick` update it and `glass` places the anchor with it.
 */
#include "glass_interact.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "edit_block.h"
#include "glass_handles.h"
#include "handle_palette.h"
#include "kelva_plugin.h"
#include "param_set.h"
#include "params.h"
#include "perf_stats.h"
#include "user_files.h"

namespace {

constexpr double kCharWidth = 12.5;      // px per byte of text, the host's font unknown

using Colour = kelva::HandleColour;
using namespace kelva::palette;

// `pick` returns a shared part number as a kind with no translation, so the two enums must agree.
// Comparing the values 7 and 9 stops the build when an entry added before them shifts one enum
// alone.
static_assert(int(GlassInteract::kClear) == int(kelva::kPartClear) && int(GlassInteract::kNext) == int(kelva::kPartNext),
              "the overlay's kinds are the shared handle parts");

// The glass as the shared handle geometry sees it (canonical coordinates, y up).
kelva::HandleGlass handleGlass(const GlassInteract::G& g) {
  kelva::HandleGlass h;
  h.x1 = g.x1;
  h.y1 = g.y1;
  h.x2 = g.x2;
  h.y2 = g.y2;
  h.centreX = g.centreX;
  h.centreY = g.centreY;
  h.radius = g.radius;
  h.aspect = g.aspect;
  h.rotation = g.rotation;
  h.anchorX = g.anchorX;
  h.anchorY = g.anchorY;
  h.pivotX = g.pivotX;
  h.pivotY = g.pivotY;
  h.clearX = g.clearX;
  h.clearY = g.clearY;
  h.tiltX = g.tiltX;
  h.tiltY = g.tiltY;
  h.clearOn = g.clearOn;
  return h;
}

// Hosts may send a zero or non-finite pixel scale (a viewer not shown yet) or
// non-finite pen positions; nothing derived from those may reach a parameter.
bool usableScale(double px) { return px > 0 && std::isfinite(px); }
bool usablePen(const OFX::PenArgs& args) {
  return usableScale(args.pixelScale.x) && std::isfinite(args.penPosition.x) && std::isfinite(args.penPosition.y);
}

void placeAnchor(GlassInteract::G& g, double px) {
  kelva::HandleGlass h = handleGlass(g);
  kelva::placeAnchor(h, px);
  g.anchorX = h.anchorX;
  g.anchorY = h.anchorY;
}

OfxPointD point(kelva::HandlePoint p) { return {p.x, p.y}; }
kelva::HandlePoint handlePoint(OfxPointD p) { return {p.x, p.y}; }

// An index outside the label table is pulled to its nearest end: -1 gives the first label instead
// of a read outside the array.
const char* filterLabel(int filter) { return kFilterLabels[std::clamp(filter, 0, vgx::kFilterCount - 1)]; }

// Half the width of the wider of the browser's two texts.
double browserHalfWidth(int filter, double px) {
  // Lengths are bytes, so the result is an estimate. With a longest text of 10 bytes at a pixel
  // scale of 1, the half width is 12.5 * 10 / 2 = 62.5.
  const std::size_t longest = std::max(std::strlen(filterLabel(filter)), std::strlen(kelva::filterCategory(filter)));
  return kCharWidth * px * static_cast<double>(longest) / 2;
}

// Draws a shape; while no drag runs, a wide dark pass first so the handles
// stay visible on bright pictures.
class Strokes {
 public:
  Strokes(const OFX::DrawContext& dc, bool shadowed) : dc_(dc), shadowed_(shadowed) {}

  // The draw suite takes float colours.
  void colour(Colour c) const {
    dc_.setColour(static_cast<float>(c.r), static_cast<float>(c.g), static_cast<float>(c.b), static_cast<float>(c.a));
  }

  // The dark pass must come first: the coloured line then covers its middle and leaves a dark edge
  // of (3.2 - 1.5) / 2 = 0.85 on both sides.
  void shape(Colour c, OfxDrawPrimitive primitive, const std::vector<OfxPointD>& points) const {
    if (shadowed_) {
      dc_.setLineWidth(3.2f);
      colour(kHandleShadow);
      dc_.draw(primitive, points.data(), static_cast<int>(points.size()));
    }
    dc_.setLineWidth(1.5f);
    colour(c);
    dc_.draw(primitive, points.data(), static_cast<int>(points.size()));
  }

  void circle(Colour c, OfxPointD centre, double r) const {
    ellipse(c, centre, r, r);
  }

  void ellipse(Colour c, OfxPointD centre, double rx, double ry) const {
    // The primitive takes two opposite corners of the bounding box: centre (10, 20) with radii 4
    // and 2 gives (6, 18) and (14, 22).
    shape(c, kOfxDrawPrimitiveEllipse, {{centre.x - rx, centre.y - ry}, {centre.x + rx, centre.y + ry}});
  }

  // Draws the shadow copies first so that the text ends up on top. Unlike shapes, texts keep their
  // shadow during a drag.
  void text(Colour c, const std::string& s, OfxPointD at, int alignment,
            const std::vector<OfxPointD>& shadowOffsets) const {
    colour(kHandleShadow);
    for (const OfxPointD& o : shadowOffsets) dc_.drawText(s, {at.x + o.x, at.y + o.y}, alignment);
    colour(c);
    dc_.drawText(s, at, alignment);
  }

 private:
  const OFX::DrawContext& dc_;
  bool shadowed_;
};

std::string number(int precision, double value, const char* suffix) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f%s", precision, value, suffix);
  return text;
}

}  // namespace

GlassInteract::GlassInteract(OfxInteractHandle handle, OFX::ImageEffect* effect)
    : OFX::OverlayInteract(handle, effect) {}

GlassInteract::~GlassInteract() {
  // A viewer closed during a drag must not leave the host's undo step open.
  if (dragKind_ != kNone && dragBlockOpen_ && _effect) closeEditBlock(*_effect);
}

// The cast holds because the factory creates no other effect class than `KelvaPlugin`.
KelvaPlugin* GlassInteract::effect() const { return static_cast<KelvaPlugin*>(_effect); }

bool GlassInteract::visible() {
  if (!_effect) return false;
  try {
    return _effect->fetchBooleanParam("showControls")->getValue();
  } catch (...) {
    return true;
  }
}

// A parameter with keyframes gets a key at `time`, one without gets its constant value. Writing at
// a time in both cases would start an animation on a control that had none.
void GlassInteract::set1(const char* key, double time, double value) {
  OFX::DoubleParam* p = _effect->fetchDoubleParam(key);
  if (p->getNumKeys() > 0)
    p->setValueAtTime(time, value);
  else
    p->setValue(value);
}

void GlassInteract::set2(const char* key, double time, double x, double y) {
  OFX::Double2DParam* p = _effect->fetchDouble2DParam(key);
  if (p->getNumKeys() > 0)
    p->setValueAtTime(time, x, y);
  else
    p->setValue(x, y);
}

bool GlassInteract::glass(double time, G& g) {
  if (!_effect) return false;
  const OfxRectD rod = effect()->sourceClip()->getRegionOfDefinition(time);
  // Starts from defaults so that path points from an earlier call cannot stay in a reused `g`, as
  // the loop below appends.
  g = G();
  g.x1 = rod.x1;
  g.y1 = rod.y1;
  g.x2 = rod.x2;
  g.y2 = rod.y2;
  g.width = rod.x2 - rod.x1;
  g.height = rod.y2 - rod.y1;
  // An empty, infinite (generators) or non-finite region has no frame to put the glass in.
  if (!(std::min(g.width, g.height) > 0) || !std::isfinite(g.width) || !std::isfinite(g.height) ||
      rod.x1 <= kOfxFlagInfiniteMin || rod.y1 <= kOfxFlagInfiniteMin || rod.x2 >= kOfxFlagInfiniteMax ||
      rod.y2 >= kOfxFlagInfiniteMax)
    return false;

  // The render works in the source's pixels, which the host shows `aspect`
  // times wider than tall: the glass is placed there and stretched onto the
  // canonical frame. A host that gives no usable ratio has square pixels.
  const double aspect = effect()->sourceClip()->getPixelAspectRatio();
  g.aspect = aspect > 0 && std::isfinite(aspect) ? aspect : 1.0;

  // The pose at time zero of the glass motion, with the parameters at `time`.
  const vgx::Settings s = effect()->readSettings(time);
  vgx::FrameGeom frame;
  // The frame is measured in source pixels, so the canonical width is divided by the pixel aspect:
  // 1920 wide at an aspect of 2 is 960 pixels.
  frame.frameW = g.width / g.aspect;
  frame.frameH = g.height;
  const VgxParams p = vgx::buildParams(s, frame, 0.0);
  const double midX = (g.x1 + g.x2) / 2;
  const double midY = (g.y1 + g.y2) / 2;
  // Centre offsets and radius are in frame heights. In a frame 2000 wide and 1000 high with aspect
  // 2 and its middle at x 1000, a `cx` of 0.25 lands at 1000 + 0.25 * 1000 * 2 = 1500.
  g.centreX = midX + p.cx * g.height * g.aspect;
  g.centreY = midY + p.cy * g.height;
  g.radius = p.radius * g.height;
  g.rotation = p.rot;
  // Needs the frame and centre set above. The scale is the one kept from the last `draw` or
  // `pick`, or 1 before either has run.
  placeAnchor(g, pixelScale_);

  g.pivotX = s.pivotX;
  g.pivotY = s.pivotY;
  g.clearX = s.clearX;
  g.clearY = s.clearY;
  // `clearSize` is a percentage of the glass radius: 30 on a radius of 200 gives 60.
  g.clearRadius = g.radius * s.clearSize / 100;
  g.clearAspect = s.clearAspect;
  g.posX = s.posX;
  g.posY = s.posY;
  g.rotationDeg = s.rotation;
  g.tiltX = s.tiltX;
  g.tiltY = s.tiltY;
  g.scale = s.scale;
  g.proximity = s.proximity;
  g.filter = s.filter;
  g.clearOn = s.clearOn;

  // Path points are offsets from the frame's middle in frame heights, mapped like the centre. With
  // no points `path` stays empty and `draw` skips the line.
  for (const kelva::HandlePoint& q : kelva::motionPath(s, frame.frameW, g.height))
    g.path.push_back({midX + q.x * g.height * g.aspect, midY + q.y * g.height});
  return true;
}

OfxPointD GlassInteract::clearZoneCentre(const G& g) { return point(kelva::clearZoneCentre(handleGlass(g))); }

OfxPointD GlassInteract::handle(const G& g, int kind, double px) {
  return point(kelva::handlePosition(handleGlass(g), kind, px));
}

// Changes `g`: the anchor is placed again for this pen event's scale before the test, and a drag
// then starts from that glass. The filter bar is built with the same text width as in `draw`, so
// its arrows respond where they appear.
int GlassInteract::pick(G& g, OfxPointD pen, double px) {
  pixelScale_ = px;
  placeAnchor(g, px);
  const kelva::HandleGlass h = handleGlass(g);
  return kelva::pickHandle(h, kelva::filterBar(h, browserHalfWidth(g.filter, px), px), handlePoint(pen), px);
}

bool GlassInteract::draw(const OFX::DrawArgs& args) {
  const OFX::DrawContext& dc = args.context;
  if (!dc.valid() || !usableScale(args.pixelScale.x) || !visible()) return false;
  const double px = args.pixelScale.x;
  // Set before `glass`, which places the anchor with this member; set later, the anchor would
  // follow the previous zoom.
  pixelScale_ = px;
  const auto t0 = std::chrono::steady_clock::now();
  G g;
  if (!glass(args.time, g)) return false;
  // A running drag outranks the hover, so the dragged handle stays lit even when the pen has moved
  // off it.
  const int active = dragKind_ != kNone ? dragKind_ : hoverKind_;
  const auto tone = [active](int kind, Colour on, Colour off) { return active == kind ? on : off; };
  const Strokes strokes(dc, dragKind_ == kNone);
  const OfxPointD a{g.anchorX, g.anchorY};

  if (!g.path.empty()) {
    // The stipple is state of the context, so it is set back to solid afterwards; otherwise the
    // shapes after the path would be dotted too.
    dc.setLineStipple(kOfxDrawLineStipplePatternDot);
    strokes.shape(kHandlePath, kOfxDrawPrimitiveLineStrip, g.path);
    dc.setLineStipple(kOfxDrawLineStipplePatternSolid);
  }
  strokes.ellipse(kHandleFaint, {g.centreX, g.centreY}, g.radius * g.aspect, g.radius);
  // Handle sizes are screen pixels times `px`, the canonical size of one pixel, which keeps them
  // constant on screen across zooms: at 0.5 the 18 px arm ends 9 units from the anchor.
  const double in = 5 * px;
  const double out = 18 * px;
  strokes.shape(kHandleHot, kOfxDrawPrimitiveLines,
                {{a.x - in, a.y}, {a.x - out, a.y}, {a.x + in, a.y}, {a.x + out, a.y},
                 {a.x, a.y - in}, {a.x, a.y - out}, {a.x, a.y + in}, {a.x, a.y + out}});
  strokes.circle(tone(kRotation, kHandleHot, kHandleFaint), a, 70 * px);
  strokes.circle(tone(kRotation, kHandleHot, kHandleNormal), handle(g, kRotation, px), 7 * px);

  // y points up, so the pad hangs below the anchor. With its radius of 24 px it reaches from 12.4
  // to 60.4 px down and stays inside the 70 px rotation ring.
  const OfxPointD pad{a.x, a.y - 36.4 * px};
  const double r = 24 * px;
  strokes.circle(tone(kTilt, kHandleHot, kHandleFaint), pad, r);
  strokes.shape(kHandleTiltX, kOfxDrawPrimitiveLines, {{pad.x - r, pad.y}, {pad.x + r, pad.y}});
  strokes.shape(kHandleTiltY, kOfxDrawPrimitiveLines, {{pad.x, pad.y - r}, {pad.x, pad.y + r}});
  const OfxPointD knob = handle(g, kTilt, px);
  const double k = 9.8 * px;
  strokes.shape(tone(kTilt, kHandleHot, kHandleNormal), kOfxDrawPrimitiveLineLoop,
                {{knob.x, knob.y + k}, {knob.x + k, knob.y}, {knob.x, knob.y - k}, {knob.x - k, knob.y}});

  const OfxPointD sh = handle(g, kScale, px);
  const double q = 7 * px;
  strokes.shape(tone(kScale, kHandleHot, kHandleNormal), kOfxDrawPrimitiveLineLoop,
                {{sh.x - q, sh.y - q}, {sh.x + q, sh.y - q}, {sh.x + q, sh.y + q}, {sh.x - q, sh.y + q}});
  const OfxPointD ph = handle(g, kProximity, px);
  strokes.shape(tone(kProximity, kHandleHot, kHandleNormal), kOfxDrawPrimitiveLineLoop,
                {{ph.x - 7 * px, ph.y - 5.6 * px}, {ph.x + 7 * px, ph.y - 5.6 * px}, {ph.x, ph.y + 7 * px}});
  const OfxPointD vh = handle(g, kPivot, px);
  strokes.shape(tone(kPivot, kHandleHot, kHandleNormal), kOfxDrawPrimitiveLines,
                {{vh.x - q, vh.y - q}, {vh.x + q, vh.y + q}, {vh.x - q, vh.y + q}, {vh.x + q, vh.y - q}});
  if (g.clearOn) {
    const Colour zoneTone = tone(kClear, kHandleHot, kHandleNormal);
    const OfxPointD zone = clearZoneCentre(g);
    const OfxPointD grip = handle(g, kClear, px);
    dc.setLineStipple(kOfxDrawLineStipplePatternDash);
    // The horizontal half axis takes the zone's own aspect and the pixel aspect: radius 60,
    // `clearAspect` 1.5 and pixel aspect 2 give 180 across and 60 up.
    strokes.ellipse(zoneTone, zone, g.clearRadius * g.clearAspect * g.aspect, g.clearRadius);
    // A zone on the centre is grabbed beside it: a small dashed ring marks where.
    if (grip.x != zone.x || grip.y != zone.y) strokes.circle(zoneTone, grip, 7 * px);
    dc.setLineStipple(kOfxDrawLineStipplePatternSolid);
  }

  const int bottomLeft = kOfxDrawTextAlignmentLeft | kOfxDrawTextAlignmentBottom;
  const std::vector<OfxPointD> labelShadow{{-1.2 * px, -1.2 * px}};
  const auto label = [&](const std::string& text, OfxPointD at, double dx) {
    strokes.text(kHandleNormal, text, {at.x + dx * px, at.y + dx * px}, bottomLeft, labelShadow);
  };
  // The value comes from the parameters read for this draw, so it shows what the host stored
  // rather than what the drag computed. Kinds without a case, such as `kClear`, get no label.
  switch (dragKind_) {
    case kCentre:
      label(number(3, g.posX, "") + ", " + number(3, g.posY, ""), a, 14);
      break;
    case kScale:
      label(number(0, g.scale, "%"), sh, 9);
      break;
    case kRotation:
      label(number(1, g.rotationDeg, "\xC2\xB0"), handle(g, kRotation, px), 9);
      break;
    case kTilt:
      label("X " + number(1, g.tiltX, "\xC2\xB0") + "  Y " + number(1, g.tiltY, "\xC2\xB0"), knob, 10);
      break;
    case kProximity:
      label(number(1, g.proximity, ""), ph, 9);
      break;
    case kPivot:
      label(number(2, g.pivotX, "") + ", " + number(2, g.pivotY, ""), vh, 9);
      break;
    default:
      break;
  }

  if (dragKind_ == kNone) {
    const kelva::FilterBar bar = kelva::filterBar(handleGlass(g), browserHalfWidth(g.filter, px), px);
    const double row = bar.baseline;
    const double cx = bar.centreX;
    const double h = bar.halfWidth;
    const std::string caption = kelva::filterCategory(g.filter);
    const std::string name = filterLabel(g.filter);
    const double o = 1.2 * px;
    const std::vector<OfxPointD> shadow{{-o, -o}, {o, -o}, {-o, o}, {o, o}};
    // Text is left-aligned and centred by hand with the estimated width: a caption of 8 bytes at a
    // scale of 1 starts 12.5 * 8 / 2 = 50 left of the bar's centre.
    strokes.text(kHandleNormal, caption, {cx - kCharWidth * px * caption.size() / 2, row + 16 * px},
                 kOfxDrawTextAlignmentLeft, shadow);
    strokes.text(kHandleNormal, name, {cx - kCharWidth * px * name.size() / 2, row - 8 * px}, kOfxDrawTextAlignmentLeft,
                 shadow);
    // The arrows stand 24 px outside the bar's half width: 62.5 px there puts them 86.5 px from
    // the centre.
    const double prev = cx - h - 24 * px;
    const double next = cx + h + 24 * px;
    strokes.shape(tone(kPrevious, kHandleHot, kHandleNormal), kOfxDrawPrimitiveLineStrip,
                  {{prev + 4.2 * px, row + 7 * px}, {prev - 4.2 * px, row}, {prev + 4.2 * px, row - 7 * px}});
    strokes.shape(tone(kNext, kHandleHot, kHandleNormal), kOfxDrawPrimitiveLineStrip,
                  {{next - 4.2 * px, row + 7 * px}, {next + 4.2 * px, row}, {next - 4.2 * px, row - 7 * px}});
  }

  if (userFlag("perf")) {
    OverlayPerf::record(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count(),
                        false);
  }
  return true;
}

bool GlassInteract::penDown(const OFX::PenArgs& args) {
  if (!usablePen(args) || !visible()) return false;
  G g;
  if (!glass(args.time, g)) return false;
  const int kind = pick(g, args.penPosition, args.pixelScale.x);
  if (kind == kNone) return false;

  // An arrow acts on the press itself and starts no drag, so `penUp` does not take the release
  // that follows.
  if (kind == kPrevious || kind == kNext) {
    const int next = kelva::filterStep(g.filter, kind == kPrevious);
    {
      // The inner braces end the block before the redraw request, so the undo step is complete by
      // then.
      const EditBlock block(*_effect, "Kelva filter");
      OFX::ChoiceParam* p = _effect->fetchChoiceParam("filter");
      if (p->getNumKeys() > 0)
        p->setValueAtTime(args.time, next);
      else
        p->setValue(next);
    }
    _effect->redrawOverlays();
    return true;
  }

  // Every motion of the drag is measured from this state, so values never drift.
  dragGlass_ = g;
  dragPen_ = args.penPosition;
  dragSettings_ = effect()->readSettings(args.time);
  dragBlockOpen_ = openEditBlock(*_effect, "Kelva glass");
  // Set last: if reading the settings throws on a fresh press, `dragKind_` is still `kNone` and no
  // half-started drag remains.
  dragKind_ = kind;
  _effect->redrawOverlays();
  return true;
}

bool GlassInteract::penMotion(const OFX::PenArgs& args) {
  if (!usablePen(args)) return false;
  if (dragKind_ == kNone) {
    G g;
    if (visible() && glass(args.time, g)) {
      const int kind = pick(g, args.penPosition, args.pixelScale.x);
      // A redraw is requested when the hovered handle changes, not on each motion.
      if (kind != hoverKind_) {
        hoverKind_ = kind;
        _effect->redrawOverlays();
      }
    }
    return false;
  }
  if (!_effect) return false;

  const auto t0 = std::chrono::steady_clock::now();
  const OfxPointD pen = args.penPosition;
  // The distance from the press, not from the last motion, so skipped or repeated events do not
  // change the result.
  const double dx = pen.x - dragPen_.x;
  const double dy = pen.y - dragPen_.y;
  const G& g0 = dragGlass_;
  const vgx::Settings& s0 = dragSettings_;
  const double px = args.pixelScale.x;
  const double t = args.time;
  const kelva::HandlePoint anchor{g0.anchorX, g0.anchorY};
  double x = 0, y = 0;

  switch (dragKind_) {
    case kCentre:
      // Position is a fraction of the frame, so the movement is divided by its size: 192 units
      // across a width of 1920 raise `posX` from 0.5 to 0.6.
      set2("position", t, s0.posX + dx / g0.width, s0.posY + dy / g0.height);
      break;
    case kScale:
      set1("scale", t, kelva::dragScale(s0.scale, anchor, handlePoint(dragPen_), handlePoint(pen)));
      break;
    case kRotation:
      set1("rotation", t, kelva::dragRotation(s0.rotation, anchor, handlePoint(dragPen_), handlePoint(pen), g0.aspect));
      break;
    case kTilt:
      kelva::dragTilt(s0.tiltX, s0.tiltY, dx, dy, px, x, y);
      set1("tiltY", t, y);
      set1("tiltX", t, x);
      break;
    case kProximity:
      set1("proximity", t, kelva::dragProximity(s0.proximity, dy, px));
      break;
    case kPivot:
      // When the helper answers false nothing is written and the parameter keeps its last value.
      if (kelva::dragPivot(s0.pivotX, s0.pivotY, dx, dy, g0.radius, g0.aspect, x, y)) set2("pivot", t, x, y);
      break;
    case kClear:
      if (kelva::dragClear(s0.clearX, s0.clearY, dx, dy, g0.radius, g0.aspect, g0.rotation, x, y))
        set2("clearOffset", t, x, y);
      break;
    default:
      break;
  }
  _effect->redrawOverlays();
  if (userFlag("perf")) {
    OverlayPerf::record(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count(),
                        true);
  }
  return true;
}

void GlassInteract::endDrag() {
  // Cleared before the check on `_effect`, so the drag ends even without an effect to notify. The
  // redraw brings back the filter browser and the shadows, which are left out during a drag.
  dragKind_ = kNone;
  if (!_effect) return;
  if (dragBlockOpen_) closeEditBlock(*_effect);
  dragBlockOpen_ = false;
  _effect->redrawOverlays();
}

bool GlassInteract::penUp(const OFX::PenArgs&) {
  if (dragKind_ == kNone) return false;
  endDrag();
  return true;
}

void GlassInteract::loseFocus(const OFX::FocusArgs&) {
  // Otherwise the next draw would still light the handle the pen last rested on.
  hoverKind_ = kNone;
  // A drag whose pen-up never arrives (focus went elsewhere) ends here, with
  // its undo step.
  if (dragKind_ != kNone) endDrag();
}
