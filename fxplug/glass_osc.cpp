/*
 * Draws the glass controls over the host's canvas and turns mouse input on them into parameter
 * writes. Drawing, hit testing and mouse down each call glass() first, which rebuilds a G from the
 * host's current parameters in canvas pixels; handle positions and picking then derive from that
 * G. Mouse down stores the starting state, each drag event computes new values from it, and mouse
 * up ends the drag. Log limits are atomics shared by all instances, while the drag state belongs
 * to one instance.
 */
#include "glass_osc.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>

#include "fx_log.h"
#include "fx_params.h"
#include "param_table.h"
#include "params.h"

namespace osc {

// Finds the entry by counting bars: in "A|B|C", filter 1 skips one bar, starts at offset 2 and
// ends at the bar at 3, giving "B". The table must hold a "filter" row with a menu, since both are
// used unchecked.
std::string filterName(int filter) {
  const kelva::ParamSpec& row = *kelva::findParam("filter");
  const std::string menu = row.menu;
  const int last = kelva::menuEntryCount(row) - 1;
  // Clamping keeps the loop from searching past the last bar, where npos + 1 would wrap to 0 and
  // restart at the first entry.
  int index = std::clamp(filter, 0, last);
  std::size_t start = 0;
  while (index-- > 0) start = menu.find('|', start) + 1;
  const std::size_t end = menu.find('|', start);
  return menu.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::string categoryOf(int filter, const std::string& name) {
  // Searching backwards from position 0 can match only there, so this is a prefix test. It takes
  // precedence over the category by index.
  if (name.rfind("Creative - ", 0) == 0) return "CREATIVE GLASS";
  return kelva::filterCategory(filter);
}

// Copies what the handle geometry needs from G. Drawing and picking both go through this copy,
// which keeps the handles under the pointer where they are seen.
kelva::HandleGlass handleGlass(const G& g) {
  kelva::HandleGlass h;
  h.x1 = g.x1;
  h.y1 = g.y1;
  h.x2 = g.x2;
  h.y2 = g.y2;
  h.centreX = g.cx;
  h.centreY = g.cy;
  h.radius = g.r;
  h.aspect = g.aspect;
  h.rotation = g.rot;
  h.anchorX = g.gx;
  h.anchorY = g.gy;
  h.pivotX = g.pivX;
  h.pivotY = g.pivY;
  h.clearX = g.clearX;
  h.clearY = g.clearY;
  h.tiltX = g.tiltX;
  h.tiltY = g.tiltY;
  h.clearOn = g.clearOn;
  return h;
}

FxPoint2D handle(const G& g, int part) {
  const kelva::HandlePoint p = kelva::handlePosition(handleGlass(g), part, g.px);
  return {p.x, p.y};
}

kelva::FilterBar nav(const G& g, kelva_fxplug::TextMeasure& measure) {
  const std::string name = filterName(g.filter);
  // The bar has to fit the wider of its two text lines; half of that width is passed on because
  // the bar is laid out from its centre.
  const double w = std::max(measure.textWidth(name, g.px), measure.textWidth(categoryOf(g.filter, name), g.px));
  return kelva::filterBar(handleGlass(g), w / 2, g.px);
}

// The bar is laid out again for each pick, as its width changes with the filter's name.
int pick(const G& g, kelva_fxplug::TextMeasure& measure, double x, double y) {
  return kelva::pickHandle(handleGlass(g), nav(g, measure), {x, y}, g.px);
}

}  // namespace osc

namespace kelva_fxplug {

namespace {

// Drawing and hit testing may fail again and again, so a lasting failure would otherwise flood the
// log.
constexpr int kDiagnosticLines = 3;
std::atomic<int> gDiagnostics{0};
std::atomic<bool> gDrawLogged{false};
std::atomic<bool> gFormatLogged{false};

using namespace kelva::palette;

// The object point of a position in the engine's frame units (origin at the
// centre, y up, fractions of the height).
FxPoint2D objectPoint(double W, double H, double fx, double fy) { return {H * fx / W + 0.5, fy + 0.5}; }

void diagnostic(const std::string& line) {
  // fetch_add returns the count before the increment, so 0, 1 and 2 are logged and later calls are
  // dropped, even with several threads calling.
  if (gDiagnostics.fetch_add(1) < kDiagnosticLines) logLine(line);
}

// An unknown key gives 0.
std::uint32_t idOf(const char* key) {
  const kelva::ParamSpec* row = kelva::findParam(key);
  return row ? row->id : 0;
}

// Both values are always passed; a pattern with one conversion ignores the second. Text beyond 63
// characters is cut.
std::string format(const char* pattern, double a, double b = 0) {
  char text[64];
  std::snprintf(text, sizeof text, pattern, a, b);
  return text;
}

// Every shape twice: a wide dark pass, then its own colour.
class Strokes {
 public:
  Strokes(OverlayCanvas& canvas, double px) : c_(canvas), px_(px) {}
  void path(const std::vector<FxPoint2D>& points, bool closed, OverlayColour colour,
            const std::vector<double>& dash = {}) {
    // The shadow has to come first, since the narrower coloured pass is laid over it and leaves a
    // dark edge of 0.85 px on either side: (3.2 - 1.5) / 2.
    c_.strokePath(points, closed, kHandleShadow, 3.2 * px_, dash);
    c_.strokePath(points, closed, colour, 1.5 * px_, dash);
  }
  void ellipse(FxPoint2D centre, double rx, double ry, OverlayColour colour, const std::vector<double>& dash = {}) {
    c_.strokeEllipse(centre, rx, ry, kHandleShadow, 3.2 * px_, dash);
    c_.strokeEllipse(centre, rx, ry, colour, 1.5 * px_, dash);
  }
  void segment(FxPoint2D a, FxPoint2D b, OverlayColour colour) { path({a, b}, false, colour); }
  // Four shadow copies offset diagonally, then the label itself.
  void text(const std::string& s, FxPoint2D at) {
    const double o = 1.2 * px_;
    for (const FxPoint2D d : {FxPoint2D{-o, -o}, FxPoint2D{o, -o}, FxPoint2D{-o, o}, FxPoint2D{o, o}})
      c_.drawText(s, {at.x + d.x, at.y + d.y}, kHandleShadow, px_);
    c_.drawText(s, at, kHandleNormal, px_);
  }

 private:
  OverlayCanvas& c_;
  double px_;
};

}  // namespace

// A null measure turns off hit testing and mouse down, while drawing still works because it
// measures text with the canvas.
KelvaGlassOSC::KelvaGlassOSC(PROAPIAccessing* apiManager, TextMeasure* measure) : api_(apiManager), measure_(measure) {}

FxOnScreenControlAPI_v4* KelvaGlassOSC::oscAPI() const { return FxApi<FxOnScreenControlAPI_v4>(api_); }

FxPoint2D KelvaGlassOSC::toCanvas(FxPoint2D object, FxOnScreenControlAPI_v4& api) const {
  FxPoint2D out;
  api.convertPointFromSpace(kFxDrawingCoordinates_OBJECT, object.x, object.y, kFxDrawingCoordinates_CANVAS, &out.x,
                            &out.y);
  return out;
}

// Without the host's API the result is a default point, so callers get no sign of the failure.
FxPoint2D KelvaGlassOSC::toObject(double x, double y) const {
  FxPoint2D out;
  if (FxOnScreenControlAPI_v4* api = oscAPI())
    api->convertPointFromSpace(kFxDrawingCoordinates_CANVAS, x, y, kFxDrawingCoordinates_OBJECT, &out.x, &out.y);
  return out;
}

// Fills g with the glass as it stands on the canvas at this time. False means there is nothing to
// draw or pick, and g may then be partly filled, so callers must not use it.
bool KelvaGlassOSC::glass(osc::G& g, FxTime time) {
  FxOnScreenControlAPI_v4* api = oscAPI();
  auto* retrieval = FxApi<FxParameterRetrievalAPI_v6>(api_);
  if (!api || !retrieval) {
    diagnostic(std::string("osc: host API missing") + (api ? "" : " (osc)") + (retrieval ? "" : " (params)"));
    return false;
  }
  std::uint32_t W = 0, H = 0;
  double aspect = 1;
  api->objectWidth(&W, &H, &aspect);
  // Both sizes are divisors further down, so zero has to stop here.
  if (W == 0 || H == 0) {
    diagnostic("osc: object size unknown");
    return false;
  }
  // A fresh G also empties the path, to which points are appended at the end.
  g = osc::G();
  // Handle sizes and line widths are multiples of px, so they grow with the backing scale but
  // never fall below one pixel per unit.
  g.px = std::max(1.0, api->backingScaleFactor());
  g.W = W;
  g.H = H;
  // Opposite corners of the object are mapped and then sorted, because the canvas may run an axis
  // the other way.
  const FxPoint2D a = toCanvas({0, 0}, *api), b = toCanvas({1, 1}, *api);
  g.x1 = std::min(a.x, b.x);
  g.y1 = std::min(a.y, b.y);
  g.x2 = std::max(a.x, b.x);
  g.y2 = std::max(a.y, b.y);
  // Canvas pixels per object pixel across. An object of 1440x1080 shown at 1920x1080 has k = 1.333
  // and ky = 1, so the aspect below is 1.333.
  g.k = (g.x2 - g.x1) / g.W;
  // The render works in object pixels; the canvas may show them wider than
  // tall (anamorphic clips), and the glass on it then as an ellipse.
  const double ky = (g.y2 - g.y1) / g.H;
  // A collapsed or non-finite scale falls back to 1, which keeps the divisions by aspect valid.
  g.aspect = g.k > 0 && ky > 0 && std::isfinite(g.k / ky) ? g.k / ky : 1.0;

  bool shown = true;
  // A failed read leaves shown true, so the controls disappear only when the toggle is really off.
  if (retrieval->getBoolValue(&shown, kShowControlsId, time) && !shown) return false;

  // s keeps the motion settings, because motionPath traces the path from them; only the copy used
  // to place the glass loses them.
  const vgx::Settings s = settingsAt(time, *retrieval);
  // The glass as its parameters place it: no shake, drift or path at this instant.
  vgx::Settings pose = s;
  pose.shake = pose.rotationSpeed = pose.driftX = pose.driftY = pose.tiltAnimation = pose.motionBlur = 0;
  pose.path = 0;
  vgx::FrameGeom frame;
  frame.frameW = g.W;
  frame.frameH = g.H;
  const VgxParams p = vgx::buildParams(pose, frame, 0);
  const FxPoint2D centre = toCanvas(objectPoint(g.W, g.H, p.cx, p.cy), *api);
  g.cx = centre.x;
  g.cy = centre.y;
  // k / aspect is the vertical scale, so r is the radius along y. In the example above a p.radius
  // of 0.25 gives 1080 * 0.25 * 1 = 270, and the outline is r * aspect = 360 wide from its centre.
  g.r = g.H * p.radius * (g.k / g.aspect);
  g.rot = p.rot;
  // placeAnchor works on a copy that already has the image edges, centre and radius, so those must
  // be set before this line. Only the anchor is taken back.
  kelva::HandleGlass cluster = osc::handleGlass(g);
  kelva::placeAnchor(cluster, g.px);
  g.gx = cluster.anchorX;
  g.gy = cluster.anchorY;

  g.pivX = s.pivotX;
  g.pivY = s.pivotY;
  g.posX = s.posX;
  g.posY = s.posY;
  g.rotation = s.rotation;
  g.tiltX = s.tiltX;
  g.tiltY = s.tiltY;
  g.scale = s.scale;
  g.proximity = s.proximity;
  g.filter = s.filter;
  g.clearOn = s.clearOn;
  g.clearX = s.clearX;
  g.clearY = s.clearY;
  g.clearAspect = s.clearAspect;
  // The clear size is a percentage of the glass radius: with r = 270 and a size of 50, the zone's
  // radius is 135.
  g.clearR = g.r * s.clearSize / 100;
  for (const kelva::HandlePoint& q : kelva::motionPath(s, g.W, g.H))
    g.path.push_back(toCanvas(objectPoint(g.W, g.H, q.x, q.y), *api));
  return true;
}

void KelvaGlassOSC::drawOSCWithWidth(int width, int height, int activePart, OverlayCanvas* canvas, FxTime time) {
  osc::G g;
  const bool available = glass(g, time);
  // The exchange comes last in the condition, so a draw without a glass or canvas doesn't use up
  // the one log line.
  if (available && canvas && !gDrawLogged.exchange(true)) {
    char line[256];
    std::snprintf(line, sizeof line,
                  "osc draw %ldx%ld surface=%ldx%ld fmt=%08x origin=%d px=%.2f k=%.4f image=[%.0f,%.0f %.0f,%.0f]",
                  long(width), long(height), long(canvas->surfaceWidth()), long(canvas->surfaceHeight()),
                  canvas->pixelFormat(), canvas->origin(), g.px, g.k, g.x1, g.y1, g.x2, g.y2);
    logLine(line);
  }
  if (!canvas) {
    if (!gFormatLogged.exchange(true)) logLine("osc: unsupported overlay pixel format");
    return;
  }
  // Clearing and flushing happen even when no glass is available; otherwise the controls of the
  // last draw would stay on screen after being switched off.
  canvas->clear();
  if (available) {
    // The flip must precede the drawing it applies to.
    if (canvas->origin() == kFxImageOrigin_BottomLeft) canvas->flipVertically();
    // While a drag runs, the dragged part stays highlighted whatever part the host reports as
    // active.
    drawControls(g, drag_ ? drag_ : activePart, *canvas);
  }
  canvas->flush();
}

// Later shapes cover earlier ones, so the path and outlines go first and the labels and filter bar
// last. Sizes are multiplied by px; positions are already in canvas pixels.
void KelvaGlassOSC::drawControls(const osc::G& g, int active, OverlayCanvas& canvas) {
  const double px = g.px;
  Strokes strokes(canvas, px);
  const auto tone = [active](int part, OverlayColour other) { return active == part ? kHandleHot : other; };
  const FxPoint2D a{g.gx, g.gy};

  if (!g.path.empty()) strokes.path(g.path, false, kHandlePath, {0.01, 4 * px});  // round dots
  strokes.ellipse({g.cx, g.cy}, g.r * g.aspect, g.r, kHandleFaint);
  // Each arm of the cross runs from 5 to 18 px away from the anchor, leaving its middle open.
  for (const FxPoint2D d : {FxPoint2D{-1, 0}, FxPoint2D{1, 0}, FxPoint2D{0, -1}, FxPoint2D{0, 1}})
    strokes.segment({a.x + d.x * 5 * px, a.y + d.y * 5 * px}, {a.x + d.x * 18 * px, a.y + d.y * 18 * px}, kHandleHot);
  strokes.ellipse(a, 70 * px, 70 * px, tone(kelva::kPartRotation, kHandleFaint));
  const FxPoint2D rh = osc::handle(g, kelva::kPartRotation);
  strokes.ellipse(rh, 7 * px, 7 * px, tone(kelva::kPartRotation, kHandleNormal));

  // The pad's centre is fixed relative to the anchor; the diamond drawn over it moves with the
  // tilt.
  const FxPoint2D pad{a.x, a.y - 36.4 * px};
  const double tr = 24 * px;
  strokes.ellipse(pad, tr, tr, tone(kelva::kPartTilt, kHandleFaint));
  strokes.segment({pad.x - tr, pad.y}, {pad.x + tr, pad.y}, kHandleTiltX);
  strokes.segment({pad.x, pad.y - tr}, {pad.x, pad.y + tr}, kHandleTiltY);
  const FxPoint2D th = osc::handle(g, kelva::kPartTilt);
  const double d = 9.8 * px;
  strokes.path({{th.x, th.y + d}, {th.x + d, th.y}, {th.x, th.y - d}, {th.x - d, th.y}}, true,
               tone(kelva::kPartTilt, kHandleNormal));

  const FxPoint2D sh = osc::handle(g, kelva::kPartScale);
  const double q = 7 * px;
  strokes.path({{sh.x - q, sh.y - q}, {sh.x + q, sh.y - q}, {sh.x + q, sh.y + q}, {sh.x - q, sh.y + q}}, true,
               tone(kelva::kPartScale, kHandleNormal));
  const FxPoint2D ph = osc::handle(g, kelva::kPartProximity);
  strokes.path({{g.gx - q, ph.y - 5.6 * px}, {g.gx + q, ph.y - 5.6 * px}, {g.gx, ph.y + q}}, true,
               tone(kelva::kPartProximity, kHandleNormal));
  const FxPoint2D vh = osc::handle(g, kelva::kPartPivot);
  strokes.segment({vh.x - q, vh.y - q}, {vh.x + q, vh.y + q}, tone(kelva::kPartPivot, kHandleNormal));
  strokes.segment({vh.x - q, vh.y + q}, {vh.x + q, vh.y - q}, tone(kelva::kPartPivot, kHandleNormal));
  if (g.clearOn) {
    const kelva::HandlePoint zone = kelva::clearZoneCentre(osc::handleGlass(g));
    const FxPoint2D grip = osc::handle(g, kelva::kPartClear);
    // The zone's width takes both its own aspect and the canvas's: a radius of 135 with a clear
    // aspect of 2 and a canvas aspect of 1.333 reaches 360 sideways and 135 up.
    strokes.ellipse({zone.x, zone.y}, g.clearR * g.clearAspect * g.aspect, g.clearR,
                    tone(kelva::kPartClear, kHandleNormal), {6 * px, 4 * px});
    // A zone on the centre is grabbed beside it: a small dashed ring marks where.
    if (grip.x != zone.x || grip.y != zone.y)
      strokes.ellipse(grip, 7 * px, 7 * px, tone(kelva::kPartClear, kHandleNormal), {6 * px, 4 * px});
  }

  // The switch looks at drag_ and not at active, so a value is shown during a drag but not on
  // hover. The numbers come from this draw's G, and so show what the host now holds.
  switch (drag_) {
    case kelva::kPartCentre: strokes.text(format("%.3f, %.3f", g.posX, g.posY), {a.x + 14 * px, a.y + 14 * px}); break;
    case kelva::kPartScale: strokes.text(format("%.0f%%", g.scale), {sh.x + 9 * px, sh.y + 9 * px}); break;
    case kelva::kPartRotation:
      strokes.text(format("%.1f\xC2\xB0", g.rotation), {rh.x + 9 * px, rh.y + 9 * px});
      break;
    case kelva::kPartTilt:
      strokes.text(format("X %.1f\xC2\xB0  Y %.1f\xC2\xB0", g.tiltX, g.tiltY), {th.x + 10 * px, th.y + 10 * px});
      break;
    case kelva::kPartProximity: strokes.text(format("%.1f", g.proximity), {ph.x + 9 * px, ph.y + 9 * px}); break;
    case kelva::kPartPivot: strokes.text(format("%.2f, %.2f", g.pivX, g.pivY), {vh.x + 9 * px, vh.y + 9 * px}); break;
    default: break;
  }

  // Laid out here with the canvas's text widths but with measure_ when picking, so both must
  // measure alike or the arrows would react beside where they are drawn.
  const kelva::FilterBar bar = osc::nav(g, canvas);
  // The arrows sit 24 px beyond the bar's ends: a centre of 500 and half width of 80 put them at
  // 396 and 604 when px is 1.
  const double left = bar.centreX - bar.halfWidth - 24 * px, right = bar.centreX + bar.halfWidth + 24 * px;
  const double y = bar.baseline;
  strokes.path({{left + 4.2 * px, y + q}, {left - 4.2 * px, y}, {left + 4.2 * px, y - q}}, false,
               tone(kelva::kPartPrevious, kHandleNormal));
  strokes.path({{right - 4.2 * px, y + q}, {right + 4.2 * px, y}, {right - 4.2 * px, y - q}}, false,
               tone(kelva::kPartNext, kHandleNormal));
  const std::string name = osc::filterName(g.filter);
  const std::string caption = osc::categoryOf(g.filter, name);
  // Subtracting half of each line's own width centres both lines on the bar.
  strokes.text(caption, {bar.centreX - canvas.textWidth(caption, px) / 2, y + 16 * px});
  strokes.text(name, {bar.centreX - canvas.textWidth(name, px) / 2, y - 8 * px});
}

int KelvaGlassOSC::hitTestOSCAtMousePosition(double x, double y, FxTime time) {
  osc::G g;
  if (!measure_ || !glass(g, time)) return kelva::kPartNone;
  return osc::pick(g, *measure_, x, y);
}

void KelvaGlassOSC::mouseDownAtPosition(double x, double y, int, bool* forceUpdate, FxTime time) {
  osc::G g;
  if (!measure_ || !glass(g, time)) return;
  const int part = osc::pick(g, *measure_, x, y);
  if (part == kelva::kPartNone) return;
  // The arrows act on the press itself and return before any drag state is set, so moving the
  // mouse afterwards changes nothing.
  if (part == kelva::kPartPrevious || part == kelva::kPartNext) {
    if (auto* setting = FxApi<FxParameterSettingAPI_v5>(api_))
      setParam(*setting, "filter", kelva::filterStep(g.filter, part == kelva::kPartPrevious), time);
    if (forceUpdate) *forceUpdate = true;
    return;
  }
  // Every motion of the drag is measured from this state, so values never drift.
  auto* retrieval = FxApi<FxParameterRetrievalAPI_v6>(api_);
  // The G, the press in canvas and object space, and the settings belong together and must all
  // come from this one press.
  g0_ = g;
  drag_ = part;
  p0_ = {x, y};
  o0_ = toObject(x, y);
  s0_ = retrieval ? settingsAt(time, *retrieval) : vgx::Settings{};
  if (forceUpdate) *forceUpdate = true;
}

void KelvaGlassOSC::mouseDraggedAtPosition(double x, double y, int, bool* forceUpdate, FxTime time) {
  auto* api = FxApi<FxParameterSettingAPI_v5>(api_);
  // Motion without a press on a handle is ignored.
  if (drag_ == kelva::kPartNone || !api) return;
  const kelva::HandlePoint anchor{g0_.gx, g0_.gy}, press{p0_.x, p0_.y}, m{x, y};
  const double dx = x - p0_.x, dy = y - p0_.y;
  double a = 0, b = 0;
  switch (drag_) {
    case kelva::kPartCentre: {
      // The centre follows the pointer in object space: a start of 0.5, pressed at 0.40 and now at
      // 0.55, gives 0.65. The other parts are worked out from canvas pixels.
      const FxPoint2D o = toObject(x, y);
      api->setXValue(s0_.posX + (o.x - o0_.x), s0_.posY + (o.y - o0_.y), idOf("position"), time);
      break;
    }
    case kelva::kPartScale:
      // A press on the anchor itself leaves no distance to measure the scale against, so nothing
      // is written.
      if (std::hypot(press.x - anchor.x, press.y - anchor.y) > 1e-6)
        setParam(*api, "scale", kelva::dragScale(s0_.scale, anchor, press, m), time);
      break;
    case kelva::kPartRotation:
      setParam(*api, "rotation", kelva::dragRotation(s0_.rotation, anchor, press, m, g0_.aspect), time);
      break;
    case kelva::kPartTilt:
      // a receives the new X tilt and b the new Y tilt, both computed before either is written.
      kelva::dragTilt(s0_.tiltX, s0_.tiltY, dx, dy, g0_.px, a, b);
      setParam(*api, "tiltY", b, time);
      setParam(*api, "tiltX", a, time);
      break;
    case kelva::kPartProximity: setParam(*api, "proximity", kelva::dragProximity(s0_.proximity, dy, g0_.px), time); break;
    case kelva::kPartPivot:
      // A false answer means a and b hold no usable result, so both writes are skipped; the clear
      // zone does the same.
      if (kelva::dragPivot(s0_.pivotX, s0_.pivotY, dx, dy, g0_.r, g0_.aspect, a, b)) {
        setParam(*api, "pivotX", a, time);
        setParam(*api, "pivotY", b, time);
      }
      break;
    case kelva::kPartClear:
      // The clear zone also needs the glass rotation at the press, which the pivot does not.
      if (kelva::dragClear(s0_.clearX, s0_.clearY, dx, dy, g0_.r, g0_.aspect, g0_.rot, a, b)) {
        setParam(*api, "clearOffsetX", a, time);
        setParam(*api, "clearOffsetY", b, time);
      }
      break;
    default: break;
  }
  if (forceUpdate) *forceUpdate = true;
}

void KelvaGlassOSC::mouseUpAtPosition(double, double, int, bool* forceUpdate, FxTime) {
  // This test must come before drag_ is reset, or the redraw that removes the value label would
  // never be requested.
  if (drag_ != kelva::kPartNone && forceUpdate) *forceUpdate = true;
  drag_ = kelva::kPartNone;
}

// Makes the limited log lines available again; the drag state of existing instances is untouched.
void resetOverlayLogForTests() {
  gDiagnostics.store(0);
  gDrawLogged.store(false);
  gFormatLogged.store(false);
}

}  // namespace kelva_fxplug
