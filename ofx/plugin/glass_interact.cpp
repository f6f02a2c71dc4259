#include "glass_interact.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "kelva_plugin.h"
#include "motion.h"
#include "param_set.h"
#include "params.h"
#include "perf_stats.h"
#include "user_files.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTolerance = 14;        // px around a handle that still hits it
constexpr double kMargin = 116;          // px the handles keep inside the frame
constexpr double kCharWidth = 12.5;      // px per byte of text, the host's font unknown
constexpr double kBrowserDrop = 56;      // px from the frame top to the filter browser row

struct Colour {
  float r, g, b, a;
};
constexpr Colour kShadow{0, 0, 0, 0.55f};
constexpr Colour kPathColour{1, 0.78f, 0.35f, 0.4f};
constexpr Colour kFaint{1, 1, 1, 0.28f};
constexpr Colour kNormal{1, 1, 1, 0.85f};
constexpr Colour kHot{1, 0.78f, 0.35f, 0.95f};
constexpr Colour kTiltXAxis{0.55f, 0.72f, 1, 0.55f};
constexpr Colour kTiltYAxis{0.55f, 0.85f, 0.7f, 0.55f};

double distance(OfxPointD a, OfxPointD b) { return std::hypot(a.x - b.x, a.y - b.y); }

void placeAnchor(GlassInteract::G& g, double px) {
  const double mx = std::min(kMargin * px, g.width / 2);
  const double my = std::min(kMargin * px, g.height / 2);
  g.anchorX = std::clamp(g.centreX, g.x1 + mx, g.x2 - mx);
  g.anchorY = std::clamp(g.centreY, g.y1 + my, g.y2 - my);
}

const char* filterLabel(int filter) { return kFilterLabels[std::clamp(filter, 0, vgx::kFilterCount - 1)]; }

// Half the width of the wider of the browser's two texts.
double browserHalfWidth(int filter, double px) {
  const std::size_t longest = std::max(std::strlen(filterLabel(filter)), std::strlen(filterCategory(filter)));
  return kCharWidth * px * static_cast<double>(longest) / 2;
}

// Draws a shape; while no drag runs, a wide dark pass first so the handles
// stay visible on bright pictures.
class Strokes {
 public:
  Strokes(const OFX::DrawContext& dc, bool shadowed) : dc_(dc), shadowed_(shadowed) {}

  void shape(Colour c, OfxDrawPrimitive primitive, const std::vector<OfxPointD>& points) const {
    if (shadowed_) {
      dc_.setLineWidth(3.2f);
      dc_.setColour(kShadow.r, kShadow.g, kShadow.b, kShadow.a);
      dc_.draw(primitive, points.data(), static_cast<int>(points.size()));
    }
    dc_.setLineWidth(1.5f);
    dc_.setColour(c.r, c.g, c.b, c.a);
    dc_.draw(primitive, points.data(), static_cast<int>(points.size()));
  }

  void circle(Colour c, OfxPointD centre, double r) const {
    ellipse(c, centre, r, r);
  }

  void ellipse(Colour c, OfxPointD centre, double rx, double ry) const {
    shape(c, kOfxDrawPrimitiveEllipse, {{centre.x - rx, centre.y - ry}, {centre.x + rx, centre.y + ry}});
  }

  void text(Colour c, const std::string& s, OfxPointD at, int alignment,
            const std::vector<OfxPointD>& shadowOffsets) const {
    dc_.setColour(kShadow.r, kShadow.g, kShadow.b, kShadow.a);
    for (const OfxPointD& o : shadowOffsets) dc_.drawText(s, {at.x + o.x, at.y + o.y}, alignment);
    dc_.setColour(c.r, c.g, c.b, c.a);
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
      return "CREATIVE GLASS";  // 18-28, the "Creative - " labels
  }
}

GlassInteract::GlassInteract(OfxInteractHandle handle, OFX::ImageEffect* effect)
    : OFX::OverlayInteract(handle, effect) {}

GlassInteract::~GlassInteract() {
  // A viewer closed during a drag must not leave the host's undo step open.
  if (dragKind_ != kNone && _effect) {
    try {
      _effect->endEditBlock();
    } catch (...) {
    }
  }
}

KelvaPlugin* GlassInteract::effect() const { return static_cast<KelvaPlugin*>(_effect); }

bool GlassInteract::visible() {
  if (!_effect) return false;
  try {
    return _effect->fetchBooleanParam("showControls")->getValue();
  } catch (...) {
    return true;
  }
}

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
  g = G();
  g.x1 = rod.x1;
  g.y1 = rod.y1;
  g.x2 = rod.x2;
  g.y2 = rod.y2;
  g.width = rod.x2 - rod.x1;
  g.height = rod.y2 - rod.y1;
  if (std::min(g.width, g.height) <= 0) return false;

  // The pose at time zero of the glass motion, with the parameters at `time`.
  const vgx::Settings s = effect()->readSettings(time);
  vgx::FrameGeom frame;
  frame.frameW = g.width;
  frame.frameH = g.height;
  const VgxParams p = vgx::buildParams(s, frame, 0.0);
  const double midX = (g.x1 + g.x2) / 2;
  const double midY = (g.y1 + g.y2) / 2;
  g.centreX = midX + p.cx * g.height;
  g.centreY = midY + p.cy * g.height;
  g.radius = p.radius * g.height;
  g.rotation = p.rot;
  placeAnchor(g, pixelScale_);

  g.pivotX = s.pivotX;
  g.pivotY = s.pivotY;
  g.clearX = s.clearX;
  g.clearY = s.clearY;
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

  if (s.path != vgx::kMotionStatic && s.path != vgx::kMotionCustom) {
    const double pass = std::max(s.pathDuration, 0.05) * 100 / std::max(s.pathSpeed, 1.0);
    const double span = (s.pathLoop || s.pathPingPong) ? pass * 2 : pass;
    vgx::Settings still = s;
    still.shake = 0;
    g.path.reserve(49);
    for (int k = 0; k <= 48; ++k) {
      const VgxParams q = vgx::buildParams(still, frame, s.pathStart + span * k / 48);
      g.path.push_back({midX + q.cx * g.height, midY + q.cy * g.height});
    }
  }
  return true;
}

OfxPointD GlassInteract::handle(const G& g, int kind, double px) {
  const OfxPointD a{g.anchorX, g.anchorY};
  const double c = std::cos(g.rotation);
  const double s = std::sin(g.rotation);
  switch (kind) {
    case kScale:
      return {a.x + 84 * px * c, a.y + 84 * px * s};
    case kRotation:
      return {a.x - 70 * px * s, a.y + 70 * px * c};
    case kTilt:
      return {a.x + g.tiltY / 70 * 24 * px, a.y - 36.4 * px - g.tiltX / 70 * 24 * px};
    case kProximity:
      return {a.x, a.y - 104 * px};
    case kPivot: {
      const OfxPointD pivot{g.centreX + g.pivotX * g.radius, g.centreY + g.pivotY * g.radius};
      // A pivot on the centre handle would hide it: it moves up-left of the anchor then.
      if (distance(pivot, a) > 30.8 * px) return pivot;
      return {a.x - 50.4 * px, a.y + 50.4 * px};
    }
    case kClear:
      return {g.centreX + g.radius * (g.clearX * c - g.clearY * s), g.centreY + g.radius * (g.clearX * s + g.clearY * c)};
    default:
      return a;
  }
}

int GlassInteract::pick(G& g, OfxPointD pen, double px) {
  pixelScale_ = px;
  placeAnchor(g, px);
  const double tolerance = kTolerance * px;

  if (std::abs(pen.y - (g.y2 - kBrowserDrop * px)) <= 12 * px) {
    const double h = browserHalfWidth(g.filter, px);
    const double cx = (g.x1 + g.x2) / 2;
    if (std::abs(pen.x - (cx - h - 24 * px)) <= tolerance) return kPrevious;
    if (std::abs(pen.x - (cx + h + 24 * px)) <= tolerance) return kNext;
  }
  for (int kind : {kTilt, kRotation, kScale, kProximity, kPivot, kClear}) {
    if (kind == kClear && !g.clearOn) continue;
    if (distance(pen, handle(g, kind, px)) <= tolerance) return kind;
  }
  if (distance(pen, {g.anchorX, g.anchorY}) <= 1.4 * tolerance) return kCentre;
  return kNone;
}

bool GlassInteract::draw(const OFX::DrawArgs& args) {
  const OFX::DrawContext& dc = args.context;
  if (!dc.valid() || !visible()) return false;
  const double px = args.pixelScale.x;
  pixelScale_ = px;
  const auto t0 = std::chrono::steady_clock::now();
  G g;
  if (!glass(args.time, g)) return false;
  const int active = dragKind_ != kNone ? dragKind_ : hoverKind_;
  const auto tone = [active](int kind, Colour on, Colour off) { return active == kind ? on : off; };
  const Strokes strokes(dc, dragKind_ == kNone);
  const OfxPointD a{g.anchorX, g.anchorY};

  if (!g.path.empty()) {
    dc.setLineStipple(kOfxDrawLineStipplePatternDot);
    strokes.shape(kPathColour, kOfxDrawPrimitiveLineStrip, g.path);
    dc.setLineStipple(kOfxDrawLineStipplePatternSolid);
  }
  strokes.circle(kFaint, {g.centreX, g.centreY}, g.radius);
  const double in = 5 * px;
  const double out = 18 * px;
  strokes.shape(kHot, kOfxDrawPrimitiveLines,
                {{a.x - in, a.y}, {a.x - out, a.y}, {a.x + in, a.y}, {a.x + out, a.y},
                 {a.x, a.y - in}, {a.x, a.y - out}, {a.x, a.y + in}, {a.x, a.y + out}});
  strokes.circle(tone(kRotation, kHot, kFaint), a, 70 * px);
  strokes.circle(tone(kRotation, kHot, kNormal), handle(g, kRotation, px), 7 * px);

  const OfxPointD pad{a.x, a.y - 36.4 * px};
  const double r = 24 * px;
  strokes.circle(tone(kTilt, kHot, kFaint), pad, r);
  strokes.shape(kTiltXAxis, kOfxDrawPrimitiveLines, {{pad.x - r, pad.y}, {pad.x + r, pad.y}});
  strokes.shape(kTiltYAxis, kOfxDrawPrimitiveLines, {{pad.x, pad.y - r}, {pad.x, pad.y + r}});
  const OfxPointD knob = handle(g, kTilt, px);
  const double k = 9.8 * px;
  strokes.shape(tone(kTilt, kHot, kNormal), kOfxDrawPrimitiveLineLoop,
                {{knob.x, knob.y + k}, {knob.x + k, knob.y}, {knob.x, knob.y - k}, {knob.x - k, knob.y}});

  const OfxPointD sh = handle(g, kScale, px);
  const double q = 7 * px;
  strokes.shape(tone(kScale, kHot, kNormal), kOfxDrawPrimitiveLineLoop,
                {{sh.x - q, sh.y - q}, {sh.x + q, sh.y - q}, {sh.x + q, sh.y + q}, {sh.x - q, sh.y + q}});
  const OfxPointD ph = handle(g, kProximity, px);
  strokes.shape(tone(kProximity, kHot, kNormal), kOfxDrawPrimitiveLineLoop,
                {{ph.x - 7 * px, ph.y - 5.6 * px}, {ph.x + 7 * px, ph.y - 5.6 * px}, {ph.x, ph.y + 7 * px}});
  const OfxPointD vh = handle(g, kPivot, px);
  strokes.shape(tone(kPivot, kHot, kNormal), kOfxDrawPrimitiveLines,
                {{vh.x - q, vh.y - q}, {vh.x + q, vh.y + q}, {vh.x - q, vh.y + q}, {vh.x + q, vh.y - q}});
  if (g.clearOn) {
    dc.setLineStipple(kOfxDrawLineStipplePatternDash);
    strokes.ellipse(tone(kClear, kHot, kNormal), handle(g, kClear, px), g.clearRadius * g.clearAspect, g.clearRadius);
    dc.setLineStipple(kOfxDrawLineStipplePatternSolid);
  }

  const int bottomLeft = kOfxDrawTextAlignmentLeft | kOfxDrawTextAlignmentBottom;
  const std::vector<OfxPointD> labelShadow{{-1.2 * px, -1.2 * px}};
  const auto label = [&](const std::string& text, OfxPointD at, double dx) {
    strokes.text(kNormal, text, {at.x + dx * px, at.y + dx * px}, bottomLeft, labelShadow);
  };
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
    const double row = g.y2 - kBrowserDrop * px;
    const double cx = (g.x1 + g.x2) / 2;
    const double h = browserHalfWidth(g.filter, px);
    const std::string caption = filterCategory(g.filter);
    const std::string name = filterLabel(g.filter);
    const double o = 1.2 * px;
    const std::vector<OfxPointD> shadow{{-o, -o}, {o, -o}, {-o, o}, {o, o}};
    strokes.text(kNormal, caption, {cx - kCharWidth * px * caption.size() / 2, row + 16 * px},
                 kOfxDrawTextAlignmentLeft, shadow);
    strokes.text(kNormal, name, {cx - kCharWidth * px * name.size() / 2, row - 8 * px}, kOfxDrawTextAlignmentLeft,
                 shadow);
    const double prev = cx - h - 24 * px;
    const double next = cx + h + 24 * px;
    strokes.shape(tone(kPrevious, kHot, kNormal), kOfxDrawPrimitiveLineStrip,
                  {{prev + 4.2 * px, row + 7 * px}, {prev - 4.2 * px, row}, {prev + 4.2 * px, row - 7 * px}});
    strokes.shape(tone(kNext, kHot, kNormal), kOfxDrawPrimitiveLineStrip,
                  {{next - 4.2 * px, row + 7 * px}, {next + 4.2 * px, row}, {next - 4.2 * px, row - 7 * px}});
  }

  if (userFlag("perf")) {
    OverlayPerf::record(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count(),
                        false);
  }
  return true;
}

bool GlassInteract::penDown(const OFX::PenArgs& args) {
  if (!visible()) return false;
  G g;
  if (!glass(args.time, g)) return false;
  const int kind = pick(g, args.penPosition, args.pixelScale.x);
  if (kind == kNone) return false;

  if (kind == kPrevious || kind == kNext) {
    const int filter = std::clamp(g.filter, 0, vgx::kFilterCount - 1);
    const int next = (filter + (kind == kPrevious ? vgx::kFilterCount - 1 : 1)) % vgx::kFilterCount;
    _effect->beginEditBlock("Kelva filter");
    try {
      OFX::ChoiceParam* p = _effect->fetchChoiceParam("filter");
      if (p->getNumKeys() > 0)
        p->setValueAtTime(args.time, next);
      else
        p->setValue(next);
    } catch (...) {
      _effect->endEditBlock();
      throw;
    }
    _effect->endEditBlock();
    _effect->redrawOverlays();
    return true;
  }

  // Every motion of the drag is measured from this state, so values never drift.
  dragGlass_ = g;
  dragPen_ = args.penPosition;
  dragSettings_ = effect()->readSettings(args.time);
  _effect->beginEditBlock("Kelva glass");
  dragKind_ = kind;
  _effect->redrawOverlays();
  return true;
}

bool GlassInteract::penMotion(const OFX::PenArgs& args) {
  if (dragKind_ == kNone) {
    G g;
    if (visible() && glass(args.time, g)) {
      const int kind = pick(g, args.penPosition, args.pixelScale.x);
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
  const double dx = pen.x - dragPen_.x;
  const double dy = pen.y - dragPen_.y;
  const G& g0 = dragGlass_;
  const vgx::Settings& s0 = dragSettings_;
  const double px = args.pixelScale.x;
  const double t = args.time;
  const OfxPointD anchor{g0.anchorX, g0.anchorY};

  switch (dragKind_) {
    case kCentre:
      set2("position", t, s0.posX + dx / g0.width, s0.posY + dy / g0.height);
      break;
    case kScale: {
      const double start = distance(dragPen_, anchor);
      if (start > 1e-6) set1("scale", t, std::clamp(s0.scale * distance(pen, anchor) / start, 10.0, 400.0));
      break;
    }
    case kRotation: {
      const double from = std::atan2(dragPen_.y - anchor.y, dragPen_.x - anchor.x);
      const double to = std::atan2(pen.y - anchor.y, pen.x - anchor.x);
      double turn = (to - from) * 180 / kPi;
      while (turn > 180) turn -= 360;
      while (turn < -180) turn += 360;
      set1("rotation", t, s0.rotation + turn);
      break;
    }
    case kTilt:
      set1("tiltY", t, std::clamp(s0.tiltY + dx / (24 * px) * 70, -70.0, 70.0));
      set1("tiltX", t, std::clamp(s0.tiltX - dy / (24 * px) * 70, -70.0, 70.0));
      break;
    case kProximity:
      set1("proximity", t, std::clamp(s0.proximity - dy / (200 * px) * 100, 0.0, 100.0));
      break;
    case kPivot:
      if (g0.radius > 0) set2("pivot", t, s0.pivotX + dx / g0.radius, s0.pivotY + dy / g0.radius);
      break;
    case kClear:
      if (g0.radius > 0) {
        const double c = std::cos(g0.rotation);
        const double s = std::sin(g0.rotation);
        set2("clearOffset", t, s0.clearX + (dx * c + dy * s) / g0.radius, s0.clearY + (-dx * s + dy * c) / g0.radius);
      }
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
  dragKind_ = kNone;
  if (!_effect) return;
  _effect->endEditBlock();
  _effect->redrawOverlays();
}

bool GlassInteract::penUp(const OFX::PenArgs&) {
  if (dragKind_ == kNone) return false;
  endDrag();
  return true;
}

void GlassInteract::loseFocus(const OFX::FocusArgs&) {
  hoverKind_ = kNone;
  // A drag whose pen-up never arrives (focus went elsewhere) ends here, with
  // its undo step.
  if (dragKind_ != kNone) endDrag();
}
