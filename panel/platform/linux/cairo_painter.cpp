/*
 * Draws the panel's shapes, text and images with Cairo and Pango between begin(), which opens a
 * context on a surface, and end(), which drops it; outside that span the drawing calls return at
 * once. Rounded rectangles and glows go through drawCached, which renders a shape once and then
 * stamps it, and are drawn directly when it declines. Text goes from textFormat through
 * cachedLayout to makeLayout, so measuring and drawing share one layout. Images are converted to
 * Cairo's pixel format and converted again when their revision or size changes. These caches
 * outlive a frame and hold raw pointers, so whatever clears a map must release its entries first.
 */
#include "platform/linux/cairo_painter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <hb-ot.h>
#include <hb.h>
#include <pango/pangocairo.h>

namespace kelva {
namespace {

constexpr double kPi = 3.14159265358979323846;
// Sizes outside (0, kMaxFontSize] draw nothing; beyond it the format key would overflow and
// no panel text is ever that large.
constexpr float kMaxFontSize = 1000;
// Kept texts and shapes are dropped all at once past these counts; a frame needs far fewer.
constexpr std::size_t kMaxLayouts = 2048;
constexpr std::size_t kMaxShapes = 512;

// Exact bytes of the values, so keys never merge two different shapes.
template <class... Values>
std::string keyOf(const char* kind, Values... values) {
  // The kind keeps shapes with equal numbers apart. For example, keyOf("rr", 100, 20, 6) is 2
  // letters plus 3 floats of 4 bytes, 14 bytes in all.
  std::string key(kind);
  const float floats[] = {static_cast<float>(values)...};
  // The length is given explicitly because the bytes of a float may be zero, which would end a C
  // string early.
  key.append(reinterpret_cast<const char*>(floats), sizeof floats);
  return key;
}

// A NaN or infinity can spoil a path or put a Cairo context into a lasting error state, so the
// drawing methods test their input with these first. Negative widths and heights pass.
bool finite(float v) { return std::isfinite(v); }
bool finite(Pt p) { return std::isfinite(p.x) && std::isfinite(p.y); }
bool finite(Rect r) { return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.w) && std::isfinite(r.h); }
bool finite(const std::vector<Pt>& points) {
  return std::all_of(points.begin(), points.end(), [](Pt p) { return finite(p); });
}

void setColor(cairo_t* cr, Color c) { cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a); }

// Out-of-range weights go to the nearest end: -2 becomes 0 and 9 becomes 3. pangoWeight and
// textFormatKey both rely on it, so a format and its key agree.
int clampedWeight(int weight) { return std::min(std::max(weight, 0), 3); }

PangoWeight pangoWeight(int weight) {
  switch (clampedWeight(weight)) {
    case 0: return PANGO_WEIGHT_NORMAL;
    case 1: return PANGO_WEIGHT_MEDIUM;
    case 2: return PANGO_WEIGHT_SEMIBOLD;
    default: return PANGO_WEIGHT_BOLD;
  }
}

// Compares names without regard to ASCII case.
bool hasFamily(PangoFontMap* map, const char* name) {
  PangoFontFamily** families = nullptr;
  int count = 0;
  pango_font_map_list_families(map, &families, &count);
  bool found = false;
  for (int i = 0; i < count && !found; ++i) found = g_ascii_strcasecmp(pango_font_family_get_name(families[i]), name) == 0;
  // The array is the caller's to free; the family objects in it belong to the font map.
  g_free(families);
  return found;
}

// Needs at least one point, since it reads points[0] unchecked; strokePolyline asks for two and
// fillPolygon for three before calling. The path is left on the context for the caller to stroke
// or fill.
void linePath(cairo_t* cr, const std::vector<Pt>& points, bool closed) {
  cairo_new_path(cr);
  cairo_move_to(cr, points[0].x, points[0].y);
  for (std::size_t i = 1; i < points.size(); ++i) cairo_line_to(cr, points[i].x, points[i].y);
  if (closed) cairo_close_path(cr);
}

// Adds a unit circle under a scaled matrix. The path survives cairo_restore but the scale does
// not, so a later stroke has the same width all round instead of being stretched with the ellipse.
void ellipsePath(cairo_t* cr, Pt centre, float rx, float ry) {
  cairo_new_path(cr);
  cairo_save(cr);
  cairo_translate(cr, centre.x, centre.y);
  cairo_scale(cr, rx, ry);
  cairo_arc(cr, 0, 0, 1, 0, 2 * kPi);
  cairo_restore(cr);
}

}  // namespace

CairoPainter::CairoPainter() {
  // The default font map is borrowed from Pango and not released; context_ is owned and released
  // in the destructor.
  PangoFontMap* map = pango_cairo_font_map_get_default();
  context_ = pango_font_map_create_context(map);
  // Layout happens once in logical units, whatever the frame's scale: with metric hinting off
  // and unhinted outlines a text is equally wide at every scale.
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  pango_cairo_context_set_font_options(context_, options);
  cairo_font_options_destroy(options);
  pango_cairo_context_set_resolution(context_, 96);
  // Glyph advances keep their fractions; rounding them would make widths jump in whole units.
  pango_context_set_round_glyph_positions(context_, FALSE);
  family_ = hasFamily(map, "Inter") ? "Inter" : "DejaVu Sans";
}

// forgetCaches leaves textFormats_ alone, so the font descriptions are freed here.
CairoPainter::~CairoPainter() {
  end();
  forgetImages();
  forgetCaches();
  for (auto& entry : textFormats_)
    if (entry.second.description) pango_font_description_free(entry.second.description);
  g_object_unref(context_);
}

// Closes a frame that is still open before starting the new one. A scale of 2 makes a 10-unit
// rectangle cover 20 device pixels; a zero, negative or non-finite scale is ignored and leaves one
// unit per pixel.
void CairoPainter::begin(cairo_surface_t* target, double scale) {
  end();
  cr_ = cairo_create(target);
  if (std::isfinite(scale) && scale > 0) cairo_scale(cr_, scale, scale);
}

// May be called again without a frame. The clip depth returns to zero so that a popClip in the
// next frame cannot restore a state its new context has not saved.
void CairoPainter::end() {
  if (!cr_) return;
  cairo_destroy(cr_);  // drops any clip left open
  cr_ = nullptr;
  clipDepth_ = 0;
}

// Releases the kept layouts and shapes; they are rebuilt on their next use. Any layout pointer
// from cachedLayout without a reference of its own is dead afterwards.
void CairoPainter::forgetCaches() {
  for (auto& entry : layouts_) g_object_unref(entry.second);
  layouts_.clear();
  for (auto& entry : shapes_) cairo_surface_destroy(entry.second);
  shapes_.clear();
}

// With a colour, the shape is kept as a coverage mask and tinted when stamped, so one entry serves
// all colours. Without one, the full picture is kept, and the caller must put its colours into the
// key. `draw` works with the box's top left corner as its origin. False means that nothing was
// painted and the caller must draw directly.
bool CairoPainter::drawCached(const std::string& key, Rect box, const Color* colour,
                              const std::function<void(cairo_t*)>& draw) {
  cairo_matrix_t m;
  cairo_get_matrix(cr_, &m);
  if (m.xy != 0 || m.yx != 0 || !(m.xx > 0) || !(m.yy > 0)) return false;  // only scale and shift
  double left = box.x, top = box.y;
  cairo_user_to_device(cr_, &left, &top);
  const double originX = std::floor(left), originY = std::floor(top);
  // Covers the fraction before the box, the scaled box and one spare pixel for soft edges. At
  // scale 1.5 a box at x 10.5 and 20 wide starts at 15.75, so originX is 15 and the width is
  // ceil(0.75 + 30) + 1 = 32.
  const double width = std::ceil(left - originX + box.w * m.xx) + 1, height = std::ceil(top - originY + box.h * m.yy) + 1;
  // Keeps the int conversions below in range and bounds the memory of one entry; NaN fails the
  // test too. A box 5000 wide at scale 2 needs 10001 pixels and is drawn directly.
  if (!(width > 0 && height > 0 && width < 8192 && height < 8192)) return false;
  // The shape's place within its first device pixel changes its antialiasing, so it is part of
  // the key; its place beyond that is not.
  const std::string fullKey = key + keyOf("@", left - originX, top - originY, m.xx, m.yy);
  // At scale 1, boxes at x 3.25 and x 40.25 share an entry, while one at x 3.5 gets its own.
  auto found = shapes_.find(fullKey);
  if (found == shapes_.end()) {
    if (shapes_.size() >= kMaxShapes) {
      for (auto& entry : shapes_) cairo_surface_destroy(entry.second);
      shapes_.clear();
    }
    cairo_surface_t* surface =
        cairo_image_surface_create(colour ? CAIRO_FORMAT_A8 : CAIRO_FORMAT_ARGB32, int(width), int(height));
    // Cairo reports failure through the status of a surface object, not a null pointer, so that
    // object is still destroyed. Nothing has entered shapes_ yet.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
      cairo_surface_destroy(surface);
      return false;
    }
    cairo_t* shape = cairo_create(surface);
    // The shift comes before the scale because it is measured in device pixels; in the other order
    // the fraction would be scaled as well.
    cairo_translate(shape, left - originX, top - originY);
    cairo_scale(shape, m.xx, m.yy);
    // A mask keeps alpha alone, so opaque black records plain coverage.
    if (colour) cairo_set_source_rgba(shape, 0, 0, 0, 1);
    draw(shape);
    cairo_destroy(shape);
    cairo_surface_flush(surface);
    // From here shapes_ owns the surface.
    found = shapes_.emplace(fullKey, surface).first;
  }
  cairo_save(cr_);
  // The kept picture is already in device pixels. Under the identity matrix and at a whole-pixel
  // origin it is copied pixel for pixel, without resampling; the current clip still applies.
  cairo_identity_matrix(cr_);
  if (colour) {
    setColor(cr_, *colour);
    cairo_mask_surface(cr_, found->second, originX, originY);
  } else {
    cairo_set_source_surface(cr_, found->second, originX, originY);
    cairo_paint(cr_);
  }
  cairo_restore(cr_);
  return true;
}

void CairoPainter::forgetImages() {
  for (auto& entry : images_)
    if (entry.second.surface) cairo_surface_destroy(entry.second.surface);
  images_.clear();
}

// ---- shapes ----

void CairoPainter::fillRect(Rect r, Color color) {
  if (!cr_ || !finite(r)) return;
  cairo_new_path(cr_);
  cairo_rectangle(cr_, r.x, r.y, r.w, r.h);
  setColor(cr_, color);
  cairo_fill(cr_);
}

void CairoPainter::roundRectPath(cairo_t* cr, Rect r, float radius) {
  // Each axis is limited on its own, so a thin bar gets elliptical ends, not overlapping arcs.
  const float rx = std::min(radius, r.w / 2);
  // A bar 100 wide and 6 high with radius 10 gets rx 10 and ry 3.
  const float ry = std::min(radius, r.h / 2);
  cairo_new_path(cr);
  // A zero radius would make the scale in `corner` singular, so zero or negative radii and empty
  // rectangles become a plain rectangle.
  if (!(rx > 0 && ry > 0)) {
    cairo_rectangle(cr, r.x, r.y, r.w, r.h);
    return;
  }
  const float left = r.x, top = r.y, right = r.x + r.w, bottom = r.y + r.h;
  // Adds a quarter turn of a unit circle, stretched to rx and ry. cairo_arc first draws a line
  // from the current point to the arc's start, which is how the straight sides arise.
  auto corner = [&](float cx, float cy, double from) {
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, rx, ry);
    cairo_arc(cr, 0, 0, 1, from, from + kPi / 2);
    cairo_restore(cr);
  };
  // The corners must follow one another around the outline, clockwise from the top right, or the
  // joining lines would cross the shape. Closing the path adds the top side.
  corner(right - rx, top + ry, -kPi / 2);
  corner(right - rx, bottom - ry, 0);
  corner(left + rx, bottom - ry, kPi / 2);
  corner(left + rx, top + ry, kPi);
  cairo_close_path(cr);
}

void CairoPainter::fillRoundRect(Rect r, float radius, Color color) {
  if (!cr_ || !finite(r) || !finite(radius)) return;
  // Position and colour stay out of the key: drawCached adds the place within the pixel and tints
  // the mask. Empty or negative sizes go straight to the direct path.
  if (r.w > 0 && r.h > 0 &&
      drawCached(keyOf("rr", r.w, r.h, radius), r, &color, [&](cairo_t* shape) {
        roundRectPath(shape, Rect{0, 0, r.w, r.h}, radius);
        cairo_fill(shape);
      }))
    return;
  roundRectPath(cr_, r, radius);
  setColor(cr_, color);
  cairo_fill(cr_);
}

void CairoPainter::strokeRoundRect(Rect r, float radius, Color color, float width) {
  if (!cr_ || !finite(r) || !finite(radius) || !(width > 0) || !finite(width)) return;
  // Half of the line lies outside the rectangle, and one more unit leaves room for soft edges.
  // With width 2 the pad is 2, so a 100 x 20 rectangle is kept in a 104 x 24 box with its path
  // starting at (2, 2).
  const float pad = width / 2 + 1;
  if (r.w > 0 && r.h > 0 &&
      drawCached(keyOf("sr", r.w, r.h, radius, width), Rect{r.x - pad, r.y - pad, r.w + 2 * pad, r.h + 2 * pad}, &color,
                 [&](cairo_t* shape) {
                   roundRectPath(shape, Rect{pad, pad, r.w, r.h}, radius);
                   // A new context starts with butt caps and miter joins, which matches the direct
                   // stroke below. That one sets them itself because cr_ may still carry round
                   // ones from strokePolyline or strokeArc.
                   cairo_set_line_width(shape, width);
                   cairo_stroke(shape);
                 }))
    return;
  roundRectPath(cr_, r, radius);
  setColor(cr_, color);
  cairo_set_line_width(cr_, width);
  cairo_set_line_cap(cr_, CAIRO_LINE_CAP_BUTT);
  cairo_set_line_join(cr_, CAIRO_LINE_JOIN_MITER);
  cairo_stroke(cr_);
}

void CairoPainter::fillEllipse(Pt centre, float rx, float ry, Color color) {
  // A zero radius would make the path's scale singular, which Cairo keeps as an error for the
  // rest of the frame.
  if (!cr_ || !finite(centre) || !(rx > 0) || !(ry > 0) || !finite(rx) || !finite(ry)) return;
  ellipsePath(cr_, centre, rx, ry);
  setColor(cr_, color);
  cairo_fill(cr_);
}

void CairoPainter::strokeEllipse(Pt centre, float rx, float ry, Color color, float width) {
  if (!cr_ || !finite(centre) || !(rx > 0) || !(ry > 0) || !finite(rx) || !finite(ry)) return;
  if (!(width > 0) || !finite(width)) return;
  ellipsePath(cr_, centre, rx, ry);
  setColor(cr_, color);
  cairo_set_line_width(cr_, width);
  cairo_set_line_cap(cr_, CAIRO_LINE_CAP_BUTT);
  cairo_set_line_join(cr_, CAIRO_LINE_JOIN_MITER);
  cairo_stroke(cr_);
}

// Angles are in radians and grow clockwise on screen, as y points down. An end at or before the
// start draws nothing.
void CairoPainter::strokeArc(Pt centre, float radius, float from, float to, Color color, float width) {
  if (!cr_ || !finite(centre) || !finite(from) || !finite(to) || !(radius > 0) || !finite(radius)) return;
  if (!(width > 0) || !finite(width)) return;
  const float sweep = to - from;
  if (!(sweep > 0)) return;
  // The limit lies just under 2 * pi (6.28318...), so a full turn that lost a little in float
  // arithmetic still gives a whole ring.
  if (sweep >= 6.2831f) {
    strokeEllipse(centre, radius, radius, color, width);
    return;
  }
  cairo_new_path(cr_);
  cairo_arc(cr_, centre.x, centre.y, radius, from, to);
  setColor(cr_, color);
  cairo_set_line_width(cr_, width);
  // Round caps reach half the width past each end: a width of 4 adds 2 units there.
  cairo_set_line_cap(cr_, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr_, CAIRO_LINE_JOIN_ROUND);
  cairo_stroke(cr_);
}

// The colour runs from `inner` at the gradient centre to `outer` at gradientRadius and stays
// `outer` beyond it; the circle around `centre` bounds what is painted.
void CairoPainter::radialGlow(Pt centre, float radius, Pt gradientCentre, float gradientRadius, Color inner,
                              Color outer) {
  if (!cr_ || !finite(centre) || !finite(gradientCentre) || !(radius > 0) || !finite(radius)) return;
  // A radius of 4096 needs a box 8192 wide, which drawCached already turns down at scale 1.
  if (gradientRadius > 0 && finite(gradientRadius) && radius < 4096) {
    // Drawn with the gradient centre relative to the circle, so the kept picture fits anywhere.
    const float dx = gradientCentre.x - centre.x, dy = gradientCentre.y - centre.y;
    const Rect box{centre.x - radius, centre.y - radius, 2 * radius, 2 * radius};
    if (drawCached(keyOf("glow", radius, dx, dy, gradientRadius, inner.r, inner.g, inner.b, inner.a, outer.r, outer.g,
                         outer.b, outer.a),
                   box, nullptr, [&](cairo_t* shape) {
                     // Inside the box the circle's centre is (radius, radius). With radius 50, dx
                     // 10 and dy -20 the gradient is centred at (60, 30).
                     cairo_pattern_t* gradient = cairo_pattern_create_radial(radius + dx, radius + dy, 0, radius + dx,
                                                                             radius + dy, gradientRadius);
                     cairo_pattern_add_color_stop_rgba(gradient, 0, inner.r, inner.g, inner.b, inner.a);
                     cairo_pattern_add_color_stop_rgba(gradient, 1, outer.r, outer.g, outer.b, outer.a);
                     cairo_pattern_set_extend(gradient, CAIRO_EXTEND_PAD);
                     cairo_set_source(shape, gradient);
                     cairo_arc(shape, radius, radius, radius, 0, 2 * kPi);
                     cairo_fill(shape);
                     // The context holds its own reference to the pattern, so this gives up just
                     // the one from its creation.
                     cairo_pattern_destroy(gradient);
                   }))
      return;
  }
  cairo_new_path(cr_);
  cairo_arc(cr_, centre.x, centre.y, radius, 0, 2 * kPi);
  if (!(gradientRadius > 0) || !finite(gradientRadius)) {
    setColor(cr_, outer);  // a gradient without extent is its rim colour everywhere
    cairo_fill(cr_);
    return;
  }
  cairo_pattern_t* gradient =
      cairo_pattern_create_radial(gradientCentre.x, gradientCentre.y, 0, gradientCentre.x, gradientCentre.y, gradientRadius);
  cairo_pattern_add_color_stop_rgba(gradient, 0, inner.r, inner.g, inner.b, inner.a);
  cairo_pattern_add_color_stop_rgba(gradient, 1, outer.r, outer.g, outer.b, outer.a);
  cairo_pattern_set_extend(gradient, CAIRO_EXTEND_PAD);
  cairo_set_source(cr_, gradient);
  cairo_fill(cr_);
  cairo_pattern_destroy(gradient);
}

void CairoPainter::strokePolyline(const std::vector<Pt>& points, Color color, float width, bool closed) {
  if (!cr_ || points.size() < 2 || !finite(points) || !(width > 0) || !finite(width)) return;
  linePath(cr_, points, closed);
  setColor(cr_, color);
  cairo_set_line_width(cr_, width);
  cairo_set_line_cap(cr_, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr_, CAIRO_LINE_JOIN_ROUND);
  cairo_stroke(cr_);
}

void CairoPainter::fillPolygon(const std::vector<Pt>& points, Color color) {
  if (!cr_ || points.size() < 3 || !finite(points)) return;
  linePath(cr_, points, true);
  setColor(cr_, color);
  cairo_fill(cr_);
}

// ---- text ----

const CairoPainter::TextFormat* CairoPainter::textFormat(const Font& font) {
  // Written as negated comparisons so that a NaN size is refused as well.
  if (!(font.size > 0) || !(font.size <= kMaxFontSize)) return nullptr;
  // The weight is clamped before it joins the key: an unclamped weight would run into the next
  // hundredth of a size and take that entry.
  const int weight = clampedWeight(font.weight);
  const long long key = textFormatKey(font);
  auto found = textFormats_.find(key);
  if (found != textFormats_.end()) return found->second.description ? &found->second : nullptr;

  TextFormat& format = textFormats_[key];
  format.description = pango_font_description_new();
  pango_font_description_set_family(format.description, family_.c_str());
  pango_font_description_set_weight(format.description, pangoWeight(weight));
  // The size is in Pango units, 1024 to one unit here: size 14 becomes 14336. Being absolute, it
  // does not depend on the context's resolution.
  pango_font_description_set_absolute_size(format.description, font.size * PANGO_SCALE);
  // An estimate that stands when the font cannot be loaded or names no cap height; size 20 gives
  // 14.
  format.capHeight = 0.7f * font.size;
  if (PangoFont* loaded = pango_context_load_font(context_, format.description)) {
    // Read the cap height in design units from the face, independent of any size or hinting.
    if (hb_font_t* sized = pango_font_get_hb_font(loaded)) {
      hb_face_t* face = hb_font_get_face(sized);
      // A new HarfBuzz font is scaled to the face's units per em, so its metrics come in design
      // units. `design` must be destroyed here, while `sized` and `face` belong to the Pango font.
      hb_font_t* design = hb_font_create(face);
      const unsigned unitsPerEm = hb_face_get_upem(face);
      hb_position_t cap = 0;
      // A cap height of 1400 in a face of 2000 units per em gives 14 at size 20.
      if (unitsPerEm > 0 && hb_ot_metrics_get_position(design, HB_OT_METRICS_TAG_CAP_HEIGHT, &cap) && cap > 0)
        format.capHeight = static_cast<float>(cap) * font.size / static_cast<float>(unitsPerEm);
      hb_font_destroy(design);
    }
    g_object_unref(loaded);
  }
  return &format;
}

// Hundredths of the size times 8, plus the weight: size 13.5 at weight 2 gives 1350 * 8 + 2 =
// 10802. Sizes that round to the same hundredth share the format made first.
long long CairoPainter::textFormatKey(const Font& font) const {
  return static_cast<long long>(std::lroundf(font.size * 100)) * 8 + clampedWeight(font.weight);
}

PangoLayout* CairoPainter::cachedLayout(const std::string& utf8, const Font& font, const TextFormat** format) {
  *format = textFormat(font);
  if (!*format || utf8.empty()) return nullptr;
  const long long formatKey = textFormatKey(font);
  // makeLayout ignores non-finite tracking, so it shares the entry of zero tracking.
  const float tracking = finite(font.tracking) ? font.tracking : 0;
  std::string key(reinterpret_cast<const char*>(&formatKey), sizeof formatKey);
  key.append(reinterpret_cast<const char*>(&tracking), sizeof tracking);
  // The fields before the text have fixed lengths, so the text can follow without a separator and
  // still give an unambiguous key.
  key += font.tabular ? 't' : 'p';
  key += utf8;
  auto found = layouts_.find(key);
  // The map keeps ownership; a caller that holds the layout past the next lookup must take a
  // reference, as a full cache is emptied.
  if (found != layouts_.end()) return found->second;
  if (layouts_.size() >= kMaxLayouts) {
    for (auto& entry : layouts_) g_object_unref(entry.second);
    layouts_.clear();
  }
  PangoLayout* layout = makeLayout(utf8, font, format);
  if (layout) layouts_.emplace(std::move(key), layout);
  return layout;
}

float CairoPainter::capHeight(const Font& font) {
  const TextFormat* format = textFormat(font);
  return format ? format->capHeight : 0;
}

// Returns a new layout whose one reference passes to the caller, or null for empty text or an
// unusable size.
PangoLayout* CairoPainter::makeLayout(const std::string& utf8, const Font& font, const TextFormat** format) {
  *format = textFormat(font);
  if (!*format || utf8.empty()) return nullptr;
  PangoLayout* layout = pango_layout_new(context_);
  pango_layout_set_font_description(layout, (*format)->description);
  // Line breaks in the text do not start new lines, so the single baseline used by drawText holds.
  pango_layout_set_single_paragraph_mode(layout, TRUE);
  // Text from the bridge or a file may be broken UTF-8; Pango wants it whole.
  if (g_utf8_validate(utf8.data(), static_cast<gssize>(utf8.size()), nullptr)) {
    pango_layout_set_text(layout, utf8.data(), static_cast<int>(utf8.size()));
  } else {
    // Broken bytes become replacement characters in a new zero-terminated string, hence the length
    // of -1 and the g_free.
    gchar* valid = g_utf8_make_valid(utf8.data(), static_cast<gssize>(utf8.size()));
    pango_layout_set_text(layout, valid, -1);
    g_free(valid);
  }
  PangoAttrList* attributes = pango_attr_list_new();
  // Gives digits equal widths where the font supports it, so a changing number does not shift its
  // neighbours.
  if (font.tabular) pango_attr_list_insert(attributes, pango_attr_font_features_new("tnum=1"));
  if (font.tracking != 0 && finite(font.tracking) && std::fabs(font.tracking) < kMaxFontSize)
    pango_attr_list_insert(attributes, pango_attr_letter_spacing_new(static_cast<int>(std::lround(font.tracking * PANGO_SCALE))));
  pango_layout_set_attributes(layout, attributes);
  pango_attr_list_unref(attributes);
  return layout;
}

// Works outside a frame too, since the Pango context exists from construction on. Empty text and
// unusable sizes measure 0.
float CairoPainter::measureText(const std::string& utf8, const Font& font) {
  const TextFormat* format = nullptr;
  PangoLayout* layout = cachedLayout(utf8, font, &format);
  if (!layout) return 0;
  // Pango leaves the letter spacing off the run's two ends, so the logical width is already the
  // advance without the spacing after the last character.
  PangoRectangle logical;
  pango_layout_get_extents(layout, nullptr, &logical);
  return static_cast<float>(logical.width) / PANGO_SCALE;
}

void CairoPainter::drawText(const std::string& utf8, float x, float y, const Font& font, Color color, Align align,
                            float maxWidth) {
  if (!cr_ || !finite(x) || !finite(y)) return;
  const TextFormat* format = nullptr;
  PangoLayout* layout = cachedLayout(utf8, font, &format);
  if (!layout) return;
  PangoRectangle logical;
  pango_layout_get_extents(layout, nullptr, &logical);
  float width = static_cast<float>(logical.width) / PANGO_SCALE;
  // The extra reference balances the g_object_unref at the end, which serves the kept layout and
  // the shortened copy alike.
  g_object_ref(layout);
  // A limit of zero or less means no limit. The half unit of slack stops a text from being cut
  // because of rounding when its own measured width is the limit.
  if (maxWidth > 0 && finite(maxWidth) && width > maxWidth + 0.5f) {
    // The cut applies to this draw only; the kept layout stays whole.
    g_object_unref(layout);
    layout = pango_layout_copy(layout);
    pango_layout_set_width(layout, static_cast<int>(std::lround(maxWidth * PANGO_SCALE)));
    pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
    // A shortened text is aligned by the limit, not by the width left after the cut.
    width = maxWidth;
  }
  const float baseline = static_cast<float>(pango_layout_get_baseline(layout)) / PANGO_SCALE;
  float left = x;
  if (align == Align::Center)
    left = x - width / 2;
  else if (align != Align::Left)
    left = x - width;
  // y marks the middle of the capital letters, not the baseline. With y 50, cap height 10 and a
  // layout baseline of 15, top is 40, so the baseline lands at 55 and capitals span 45 to 55.
  const float top = y + format->capHeight / 2 - baseline;
  setColor(cr_, color);
  cairo_new_path(cr_);
  cairo_move_to(cr_, left, top);
  pango_cairo_show_layout(cr_, layout);
  cairo_new_path(cr_);
  g_object_unref(layout);
}

// ---- images ----

cairo_surface_t* CairoPainter::imageSurface(const Image& image) {
  // The key is the image's address, and a first lookup creates an empty entry. If only the
  // revision differs, the surface is reused and just its pixels are rewritten.
  ImageSurface& entry = images_[&image];
  if (entry.surface && entry.revision == image.revision && entry.width == image.width && entry.height == image.height)
    return entry.surface;
  if (!entry.surface || entry.width != image.width || entry.height != image.height) {
    if (entry.surface) cairo_surface_destroy(entry.surface);
    entry.surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, image.width, image.height);
    ++imageSurfacesCreated_;
    if (cairo_surface_status(entry.surface) != CAIRO_STATUS_SUCCESS) {
      cairo_surface_destroy(entry.surface);
      // `entry` refers into the map and is gone after this, so the method must return without
      // touching it.
      images_.erase(&image);
      return nullptr;
    }
  }
  // Cairo keeps premultiplied native-endian ARGB words.
  cairo_surface_flush(entry.surface);
  unsigned char* data = cairo_image_surface_get_data(entry.surface);
  // A row in Cairo's memory may be longer than width * 4 bytes, so each row is found by the
  // stride, while the source bytes run on without gaps.
  const int stride = cairo_image_surface_get_stride(entry.surface);
  const std::uint8_t* source = image.rgba.data();
  for (int y = 0; y < image.height; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::size_t>(y) * stride);
    for (int x = 0; x < image.width; ++x, source += 4) {
      // Read into locals first: the row's words could alias the bytes, which would make the
      // compiler reload them after every store.
      std::uint32_t r = source[0], g = source[1], b = source[2];
      const std::uint32_t a = source[3];
      if (a != 255) {
        // Premultiplies and rounds down: red 200 at alpha 128 becomes 25600 / 255 = 100.
        r = r * a / 255;
        g = g * a / 255;
        b = b * a / 255;
      }
      row[x] = a << 24 | r << 16 | g << 8 | b;
    }
  }
  // Tells Cairo that the pixels were changed behind its back, so it drops anything it derived from
  // the old ones.
  cairo_surface_mark_dirty(entry.surface);
  entry.revision = image.revision;
  entry.width = image.width;
  entry.height = image.height;
  ++imageUploads_;
  return entry.surface;
}

void CairoPainter::drawImage(const Image* image, Rect r, float opacity, bool cover) {
  if (!cr_ || !image || !finite(r) || !finite(opacity) || !(r.w > 0) || !(r.h > 0)) return;
  if (image->width <= 0 || image->height <= 0) return;
  // In 64 bits: width x height x 4 passes the int range long before memory runs out.
  const std::uint64_t needed = static_cast<std::uint64_t>(image->width) * static_cast<std::uint64_t>(image->height) * 4u;
  if (image->rgba.size() < needed) return;
  cairo_surface_t* surface = imageSurface(*image);
  if (!surface) return;

  const double iw = image->width, ih = image->height;
  double sx = r.w / iw, sy = r.h / ih, srcLeft = 0, srcTop = 0;
  // The larger scale fills the rectangle and the overhang is cut equally on both sides. A 400 x
  // 200 image in a 100 x 100 rectangle has scales 0.25 and 0.5; 0.5 wins, 200 image pixels fit
  // across, and srcLeft is 100.
  if (cover) {
    const double scale = std::max(sx, sy);
    sx = sy = scale;
    srcLeft = (iw - r.w / scale) / 2;
    srcTop = (ih - r.h / scale) / 2;
  }
  cairo_save(cr_);
  cairo_new_path(cr_);
  cairo_rectangle(cr_, r.x, r.y, r.w, r.h);
  // Painting covers the whole clip, and the padded edges have no end, so this clip is what
  // confines the image to r.
  cairo_clip(cr_);
  cairo_translate(cr_, r.x, r.y);
  cairo_scale(cr_, sx, sy);
  // The offsets count in image pixels because the scale is already set. Filter and extend come
  // after this call, as they belong to the pattern it creates.
  cairo_set_source_surface(cr_, surface, -srcLeft, -srcTop);
  cairo_pattern_t* pattern = cairo_get_source(cr_);
  cairo_pattern_set_filter(pattern, CAIRO_FILTER_BILINEAR);
  cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);  // no half-transparent rim at the edges
  cairo_paint_with_alpha(cr_, std::min(std::max(opacity, 0.0f), 1.0f));
  cairo_restore(cr_);
}

// ---- clips ----

void CairoPainter::pushClip(Rect r) {
  if (!cr_) return;
  // Saved even when the rectangle is unusable, so each push has a matching pop. A nested clip can
  // only narrow the one around it.
  cairo_save(cr_);
  ++clipDepth_;
  if (!finite(r)) r = Rect{0, 0, 0, 0};  // an unusable clip hides everything until its pop
  cairo_new_path(cr_);
  cairo_rectangle(cr_, r.x, r.y, r.w, r.h);
  const cairo_antialias_t antialias = cairo_get_antialias(cr_);
  cairo_set_antialias(cr_, CAIRO_ANTIALIAS_NONE);  // hard, pixel-snapped edges
  cairo_clip(cr_);
  // Puts smoothing back for the shapes drawn inside the clip.
  cairo_set_antialias(cr_, antialias);
}

void CairoPainter::popClip() {
  // A surplus pop is ignored, since an unmatched cairo_restore would put the context into an error
  // state.
  if (!cr_ || clipDepth_ == 0) return;
  --clipDepth_;
  cairo_restore(cr_);
}

}  // namespace kelva
