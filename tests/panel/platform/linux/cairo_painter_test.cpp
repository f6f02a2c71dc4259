/*
 * Draws through the painter into offscreen Cairo image surfaces and judges the result by reading
 * pixels back, or by asking the painter for text widths and its counts of kept objects. A Canvas
 * brackets one frame: its constructor begins the frame and its destructor ends it, so draw calls
 * belong inside its lifetime and the painter must outlive it. Canvases that share a painter follow
 * one another and never overlap, while what the painter keeps can carry over between them. Many
 * tests repeat at scales 1 and 2, giving shapes in logical units and multiplying by the scale to
 * find the device pixel to probe.
 */
#include "platform/linux/cairo_painter.h"

#include <gtest/gtest.h>

#include <glib.h>
#include <pango/pangocairo.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

using kelva::Align;
using kelva::Color;
using kelva::Font;
using kelva::Pt;
using kelva::Rect;

const Color kWhite{1, 1, 1, 1};
const double kScales[] = {1, 2};
// Every comparison with NaN is false, so a guard written as "size <= 0" lets it through. That
// makes it the hardest bad argument to reject.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// An offscreen frame of w x h logical units at a scale, read back as premultiplied ARGB.
struct Canvas {
  double scale;
  int width, height;  // device pixels
  cairo_surface_t* surface;
  kelva::CairoPainter& painter;

  // The sizes are truncated to whole device pixels. Both scales in use are whole numbers, so
  // nothing is lost: 120 x 100 at scale 2 gives a 240 x 200 surface.
  Canvas(kelva::CairoPainter& p, double s, int w = 120, int h = 100)
      : scale(s), width(int(w * s)), height(int(h * s)),
        surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(w * s), int(h * s))), painter(p) {
    painter.begin(surface, s);
  }
  // The frame ends before the surface is released, because the painter draws into that surface
  // until end().
  ~Canvas() {
    painter.end();
    cairo_surface_destroy(surface);
  }
  std::uint32_t pixel(int x, int y) {
    // Cairo may hold back drawing, so the surface is flushed before its memory is read directly.
    // Rows are found by the stride, which can exceed width x 4, and x and y must lie inside the
    // surface as nothing checks them.
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    return reinterpret_cast<const std::uint32_t*>(data + y * cairo_image_surface_get_stride(surface))[x];
  }
  int alpha(int x, int y) { return int(pixel(x, y) >> 24); }
  // Colour channels come back already multiplied by alpha: white at half alpha reads about 128
  // here, not 255. The shifts work on the whole 32-bit value, so the machine's byte order does not
  // matter.
  int red(int x, int y) { return int(pixel(x, y) >> 16 & 255); }
  int green(int x, int y) { return int(pixel(x, y) >> 8 & 255); }
  int blue(int x, int y) { return int(pixel(x, y) & 255); }
  // Alpha at a point given in logical units.
  int alphaAt(float x, float y) { return alpha(int(x * scale), int(y * scale)); }
  long long totalAlpha() {
    long long sum = 0;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) sum += alpha(x, y);
    return sum;
  }
  // Inked width of a logical row band [top, top + 1), in logical units.
  double rowCoverage(float top) {
    // One division by the scale turns device columns into units and the other averages the device
    // rows of the band. A solid bar 10 wide at scale 2 sums 2 rows x 20 pixels = 40, and 40 / 4 =
    // 10.
    double sum = 0;
    for (int y = int(top * scale); y < int((top + 1) * scale); ++y)
      for (int x = 0; x < width; ++x) sum += alpha(x, y) / 255.0;
    return sum / (scale * scale);
  }
  // Leftmost and rightmost inked device columns; -1 when nothing is inked.
  std::pair<int, int> inkColumns() {
    int left = -1, right = -1;
    for (int x = 0; x < width; ++x)
      for (int y = 0; y < height; ++y)
        if (alpha(x, y) > 0) {
          // The left edge is set once, while the right edge moves with each inked column. The
          // break ends only the scan down this column.
          if (left < 0) left = x;
          right = x;
          break;
        }
    return {left, right};
  }
};

TEST(CairoPainter, ColoursAreStraightAlphaAndRectanglesScale) {
  kelva::CairoPainter painter;
  for (double s : kScales) {
    Canvas c(painter, s);
    painter.fillRect({10, 10, 10, 5}, {1, 1, 1, 0.5f});
    // Half of 255 is 127.5, so either rounding is accepted. Red must match alpha, since the
    // straight colour given is premultiplied exactly once.
    EXPECT_NEAR(c.alpha(int(10 * s), int(10 * s)), 128, 1) << s;
    EXPECT_NEAR(c.red(int(19 * s), int(14 * s)), 128, 1) << s;
    // The right edge is exclusive: the rectangle spans 10 to 20, so the pixel starting at 20 stays
    // blank, as does the one just left of 10.
    EXPECT_EQ(c.alpha(int(20 * s), int(10 * s)), 0) << s;
    EXPECT_EQ(c.alpha(int(10 * s) - 1, int(10 * s)), 0) << s;
    EXPECT_NEAR(c.rowCoverage(12), 10 * 128 / 255.0, 0.01) << s;
  }
}

TEST(CairoPainter, RoundRectangleRadiusIsLimitedPerAxis) {
  kelva::CairoPainter painter;
  for (double s : kScales) {
    Canvas c(painter, s);
    // 10 x 40 with radius 8: corners of 5 across and 8 down. Two units below the top, the row
    // is 10 - 2 x 5 x (1 - sqrt(1 - (5.5 / 8)^2)) = 7.26 wide; round 5 x 5 corners would give
    // 8.66 there.
    painter.fillRoundRect({10, 10, 10, 40}, 8, kWhite);
    // The band from 12 to 13 has its middle 2.5 below the top, which is 5.5 above the corner's
    // centre at 8 down. That is where the 5.5 in the sum comes from.
    EXPECT_NEAR(c.rowCoverage(12), 7.26, 0.25) << s;
    EXPECT_NEAR(c.rowCoverage(30), 10, 0.01) << s;
    // At scale 1 even the inner corner (11, 11) of this pixel lies outside the ellipse centred on
    // (15, 18): (4 / 5)^2 + (7 / 8)^2 = 1.41, above 1. The alpha is therefore exactly 0.
    EXPECT_EQ(c.alphaAt(10.2f, 10.2f), 0) << s;
  }
}

TEST(CairoPainter, ArcsRunClockwiseWithRoundEnds) {
  kelva::CairoPainter painter;
  const Pt centre{50, 50};
  // With y growing downwards, adding the sine makes rising angles run clockwise on screen: 1.57 is
  // the bottom of the circle and 4.71 the top.
  auto onCircle = [&](float angle) { return Pt{centre.x + 20 * std::cos(angle), centre.y + 20 * std::sin(angle)}; };
  for (double s : kScales) {
    {
      // The inner braces close this canvas, and with it the frame, before the same painter begins
      // the next one. The three arcs have an end equal to the start, an end before the start, and
      // a start that is not a number.
      Canvas c(painter, s);
      painter.strokeArc(centre, 20, 1, 1, kWhite, 4);
      painter.strokeArc(centre, 20, 2, 1, kWhite, 4);
      painter.strokeArc(centre, 20, kNaN, 1, kWhite, 4);
      EXPECT_EQ(c.totalAlpha(), 0) << "no sweep draws nothing";
    }
    {
      Canvas c(painter, s);
      // The sweep stops a hair short of a full turn, leaving a gap of about 0.002 units that the
      // round ends cover. Probe 0.5 sits on that seam.
      painter.strokeArc(centre, 20, 0.5f, 0.5f + 6.2831f, kWhite, 4);
      for (float a : {0.0f, 0.5f, 1.6f, 3.1f, 4.7f, 6.2f}) EXPECT_GT(c.alphaAt(onCircle(a).x, onCircle(a).y), 200) << a;
    }
    // The ends 3.1 and 3.2 lie on either side of half a turn, where choosing the wrong one of two
    // possible arcs would show. A round end of 2 units on radius 20 adds 0.1 radians, so the arc
    // to 3.1 is inked up to about 3.2 and probe 3.45 stays blank. Probe 4.71 is inked only if the
    // arc goes the wrong way round.
    const struct {
      float to;
      float probe;
      bool inked;
    } cases[] = {
        {3.2f, 1.57f, true}, {3.2f, 3.17f, true}, {3.2f, 4.71f, false},
        {3.1f, 1.57f, true}, {3.1f, 3.45f, false}, {3.1f, 4.71f, false},
    };
    for (const auto& k : cases) {
      Canvas c(painter, s);
      painter.strokeArc(centre, 20, 0, k.to, kWhite, 4);
      const Pt p = onCircle(k.probe);
      EXPECT_EQ(c.alphaAt(p.x, p.y) > 128, k.inked) << "to " << k.to << " probe " << k.probe << " scale " << s;
      // The round end reaches back past the start, 1.6 units along the tangent.
      EXPECT_GT(c.alphaAt(70.5f, 48.6f), 100) << s;
    }
  }
}

TEST(CairoPainter, TooFewPointsDrawNothing) {
  kelva::CairoPainter painter;
  Canvas c(painter, 1);
  painter.strokePolyline({{10, 10}}, kWhite, 3, false);
  painter.strokePolyline({}, kWhite, 3, true);
  painter.fillPolygon({{10, 10}, {50, 50}}, kWhite);
  EXPECT_EQ(c.totalAlpha(), 0);
  // Valid shapes follow on the same canvas, so the blank result above cannot come from a painter
  // that draws nothing at all.
  painter.strokePolyline({{10, 10}, {50, 10}}, kWhite, 2, false);
  EXPECT_GT(c.alphaAt(30, 10), 200);
  // A stroke 2 wide has caps of radius 1, so ink reaches back from x = 10 to 9 and partly covers
  // that pixel.
  EXPECT_GT(c.alphaAt(9.2f, 10), 50) << "round cap";
  painter.fillPolygon({{10, 50}, {50, 50}, {10, 90}}, kWhite);
  // The slanted side runs along x + y = 100. The probe sums to 75, well inside, so it must be
  // fully opaque.
  EXPECT_EQ(c.alphaAt(15, 60), 255);
}

TEST(CairoPainter, RadialGlowRunsFromInnerToOuterInsideItsCircle) {
  kelva::CairoPainter painter;
  for (double s : kScales) {
    Canvas c(painter, s);
    painter.radialGlow({50, 50}, 20, {50, 50}, 20, {1, 0, 0, 1}, {1, 0, 0, 0});
    EXPECT_GT(c.alphaAt(50, 50), 240) << s;
    EXPECT_EQ(c.blue(int(50 * s), int(50 * s)), 0);
    // Halfway out the alpha should be half. The slack allows for sampling at pixel centres: at
    // scale 1 the centre (60.5, 50.5) is 10.51 units out, giving about 121 rather than 128.
    EXPECT_NEAR(c.alphaAt(60, 50), 128, 12) << s;
    EXPECT_LT(c.alphaAt(69.5f, 50), 10) << s;
    EXPECT_EQ(c.alphaAt(75, 50), 0) << s;
  }
}

TEST(CairoPainter, BadArgumentsDrawNothingAndLaterCallsStillDraw) {
  kelva::CairoPainter painter;
  kelva::Image image;
  image.width = image.height = 2;
  // 2 x 2 pixels of 4 bytes need exactly 16 bytes, so the image itself is valid and the draws
  // below fail on their other arguments alone.
  image.rgba.assign(16, 255);
  image.revision = 1;
  for (double s : kScales) {
    Canvas c(painter, s);
    // Each of these would leave Cairo's context in an error state for the rest of the frame.
    painter.fillEllipse({50, 50}, 0, 10, kWhite);
    painter.strokeEllipse({50, 50}, 10, 0, kWhite, 2);
    painter.fillRect({kNaN, 0, 10, 10}, kWhite);
    painter.fillRoundRect({0, 0, 10, 10}, kNaN, kWhite);
    painter.strokePolyline({{0, 0}, {kNaN, 5}}, kWhite, 2, false);
    painter.fillPolygon({{0, 0}, {5, kNaN}, {9, 9}}, kWhite);
    painter.drawImage(&image, {10, 10, 0, 30}, 1, true);
    painter.drawImage(&image, {10, 10, 30, -1}, 1, false);
    painter.drawImage(&image, {10, 10, 30, 30}, kNaN, false);
    painter.drawText("Kelva", kNaN, 20, Font{}, kWhite, Align::Left, 0);
    painter.radialGlow({50, 50}, 10, {kNaN, 0}, 5, kWhite, kWhite);
    // A clip that cannot be used still takes its place on the stack and lets nothing through. If
    // it were skipped, the fill below would show and the first pop would have no matching push.
    painter.pushClip({kNaN, 0, 5, 5});
    painter.fillRect({0, 0, 50, 50}, kWhite);  // clipped away entirely
    painter.popClip();
    painter.popClip();  // one pop too many is ignored
    EXPECT_EQ(c.totalAlpha(), 0) << s;

    // These draws use the same frame as the rejected calls, which proves that the Cairo context is
    // still usable. Cairo errors are sticky, so one bad call reaching it would blank both.
    painter.fillEllipse({50, 50}, 10, 5, kWhite);
    painter.drawImage(&image, {80, 10, 10, 10}, 1, true);
    EXPECT_EQ(c.alphaAt(50, 50), 255) << s;
    EXPECT_EQ(c.alphaAt(85, 15), 255) << s;
  }
}

TEST(CairoPainter, ClipsHaveHardEdgesAndNest) {
  kelva::CairoPainter painter;
  for (double s : kScales) {
    Canvas c(painter, s);
    // The edges fall at 10.3 and 50.7, between device pixels at both scales. An antialiased clip
    // would leave partly covered pixels there, which the scan below rejects.
    painter.pushClip({10.3f, 10.3f, 40.4f, 40.4f});
    painter.pushClip({30, 0, 100, 100});
    painter.fillRect({0, 0, 120, 100}, kWhite);
    painter.popClip();
    painter.popClip();
    painter.fillRect({100, 0, 10, 10}, kWhite);
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < int(100 * s); ++x) {
        const int a = c.alpha(x, y);
        ASSERT_TRUE(a == 0 || a == 255) << x << "," << y << " scale " << s;
      }
    // The two clips overlap from x = 30 to 50.7. Blank at 29.5 shows that the inner clip holds,
    // and blank at 55 shows that it narrowed the outer clip instead of replacing it.
    EXPECT_EQ(c.alphaAt(29.5f, 20), 0);
    EXPECT_EQ(c.alphaAt(31, 20), 255);
    EXPECT_EQ(c.alphaAt(55, 20), 0);
    EXPECT_EQ(c.alphaAt(105, 5), 255) << "drawing after the pops is not clipped";
  }
}

TEST(CairoPainter, KeptShapesLookTheSameAnywhereAndObeyClips) {
  kelva::CairoPainter painter;
  for (double s : kScales) {
    Canvas c(painter, s);
    // The same card at two places, one of them a fraction of a pixel off the grid.
    painter.fillRoundRect({10, 10, 30, 20}, 6, kWhite);
    painter.fillRoundRect({60, 10, 30, 20}, 6, kWhite);
    painter.fillRoundRect({10.25f, 50.25f, 30, 20}, 6, kWhite);
    // Each window is 32 x 22 units, the 30 x 20 card with a margin of one unit, so its antialiased
    // corners and any stray ink around it are compared too. The second window starts 50 units to
    // the right.
    for (int y = 0; y < int(22 * s); ++y)
      for (int x = 0; x < int(32 * s); ++x)
        ASSERT_EQ(c.alpha(int(9 * s) + x, int(9 * s) + y), c.alpha(int(59 * s) + x, int(9 * s) + y)) << x << "," << y;
    // This band crosses only the shifted card, whose two partly covered edge columns must still
    // add up to 30. The band at 20 crosses both upper cards, hence 60.
    EXPECT_NEAR(c.rowCoverage(60), 30, 0.05);
    EXPECT_NEAR(c.rowCoverage(20), 60, 0.05);
    // Kept pictures still honour the clip and their colour.
    painter.pushClip({0, 80, 20, 20});
    painter.fillRoundRect({10, 85, 30, 10}, 3, {1, 0, 0, 1});
    painter.radialGlow({30, 90}, 8, {30, 90}, 8, {0, 0, 1, 1}, {0, 0, 1, 1});
    painter.popClip();
    EXPECT_EQ(c.red(int(15 * s), int(90 * s)), 255);
    EXPECT_EQ(c.alphaAt(25, 90), 0) << "outside the clip";
    EXPECT_EQ(c.alphaAt(35, 90), 0) << "outside the clip";
  }
}

// ---- images ----

// 200 x 100: red in columns 0 to 49, green in 50 to 149, blue in 150 to 199.
kelva::Image threeBands() {
  kelva::Image image;
  image.width = 200;
  image.height = 100;
  image.revision = 1;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 200; ++x) {
      const bool r = x < 50, b = x >= 150;
      image.rgba.insert(image.rgba.end(), {std::uint8_t(r ? 255 : 0), std::uint8_t(!r && !b ? 255 : 0), std::uint8_t(b ? 255 : 0), 255});
    }
  return image;
}

TEST(CairoPainter, ImagesCoverOrStretch) {
  kelva::CairoPainter painter;
  const kelva::Image image = threeBands();
  for (double s : kScales) {
    {
      Canvas c(painter, s);
      // Covering takes the larger of 100 / 200 and 100 / 100, so the image keeps its size and
      // loses 50 columns on each side. The outer probes sit close to the cuts, where red or blue
      // would appear if the crop were off.
      painter.drawImage(&image, {10, 0, 100, 100}, 1, true);  // the middle 100 x 100: green only
      for (float x : {11.0f, 60.0f, 109.0f}) {
        EXPECT_EQ(c.green(int(x * s), int(50 * s)), 255) << x;
        EXPECT_EQ(c.red(int(x * s), int(50 * s)), 0) << x;
      }
      EXPECT_EQ(c.alphaAt(9.5f, 50), 0);
      EXPECT_EQ(c.alphaAt(110.5f, 50), 0);
    }
    {
      Canvas c(painter, s);
      // Stretching puts two image columns in each unit. Probe 60 is 50 units in and lands on
      // column 100, which is green; probes 11 and 109 land on columns 2 and 198, red and blue.
      // Half opacity then brings each to about 128.
      painter.drawImage(&image, {10, 0, 100, 100}, 0.5f, false);  // squeezed whole, half opaque
      EXPECT_NEAR(c.red(int(11 * s), int(50 * s)), 128, 1);
      EXPECT_NEAR(c.green(int(60 * s), int(50 * s)), 128, 1);
      EXPECT_NEAR(c.blue(int(109 * s), int(50 * s)), 128, 1);
      EXPECT_NEAR(c.alphaAt(109, 50), 128, 1);
    }
  }
}

TEST(CairoPainter, ImagesUploadOncePerRevision) {
  kelva::CairoPainter painter;
  kelva::Image image = threeBands();
  Canvas c(painter, 1);
  // Two draws of one revision at different places must share a single upload.
  painter.drawImage(&image, {0, 0, 20, 10}, 1, false);
  painter.drawImage(&image, {0, 20, 20, 10}, 1, false);
  EXPECT_EQ(painter.imageUploads(), 1);
  EXPECT_EQ(painter.imageSurfacesCreated(), 1);

  // Every pixel turns red, but the painter learns of it only through the revision number, which
  // has to be raised after the bytes change.
  for (std::size_t i = 0; i < image.rgba.size(); i += 4) image.rgba[i] = 255, image.rgba[i + 1] = image.rgba[i + 2] = 0;
  ++image.revision;
  painter.drawImage(&image, {0, 40, 20, 10}, 1, false);
  EXPECT_EQ(painter.imageUploads(), 2);
  EXPECT_EQ(painter.imageSurfacesCreated(), 1) << "same size: copied into the surface it had";
  // The image is drawn 20 units wide, so x = 18 shows about column 180, which was blue before the
  // change. Red here proves that the new bytes arrived.
  EXPECT_EQ(c.red(18, 45), 255);

  // Swapping width and height leaves the byte count at 80,000, so the old surface must be refused
  // for its dimensions and not for the size of the data.
  image.width = 100;
  image.height = 200;
  ++image.revision;
  painter.drawImage(&image, {0, 60, 20, 10}, 1, false);
  EXPECT_EQ(painter.imageSurfacesCreated(), 2);

  // Forgetting drops the kept surface but does not reset the counters. The revision is unchanged,
  // yet the next draw must upload again, making the fourth.
  painter.forgetImages();
  painter.drawImage(&image, {0, 80, 20, 10}, 1, false);
  EXPECT_EQ(painter.imageUploads(), 4);
}

TEST(CairoPainter, ImagesWithoutTheirPixelsAreNotDrawn) {
  kelva::CairoPainter painter;
  Canvas c(painter, 1);
  kelva::Image shortOfBytes;
  shortOfBytes.width = shortOfBytes.height = 10;
  // One byte short of the 400 that 10 x 10 pixels need.
  shortOfBytes.rgba.assign(10 * 10 * 4 - 1, 255);
  // 65,536 x 65,536 x 4 is 0 in 32 bits, which would let 16 bytes pass for a huge picture.
  kelva::Image overflowing;
  overflowing.width = overflowing.height = 65536;
  overflowing.rgba.assign(16, 255);
  kelva::Image empty;
  kelva::Image negative;
  // The product -2 x -2 x 4 is 16 and matches the bytes supplied, so checking only the product
  // would accept it. Each side has to be checked for its sign.
  negative.width = -2;
  negative.height = -2;
  negative.rgba.assign(16, 255);
  // The cast gives the null entry the same pointer type as the others, without which the type of
  // the braced list could not be deduced.
  for (const kelva::Image* image : {&shortOfBytes, &overflowing, &empty, &negative, static_cast<kelva::Image*>(nullptr)})
    painter.drawImage(image, {0, 0, 50, 50}, 1, false);
  EXPECT_EQ(c.totalAlpha(), 0);
  EXPECT_EQ(painter.imageUploads(), 0);
}

// ---- text ----

// The vertical centre of the left stem of an "H" drawn at y, in logical units. Along a column
// inside the stem the alpha is constant; its edge rows are partly covered.
double stemCentre(Canvas& c) {
  int best = -1;
  long long bestSum = -1;
  for (int x = 0; x < c.width; ++x) {
    long long sum = 0;
    for (int y = 0; y < c.height; ++y) sum += c.alpha(x, y);
    // The strict comparison keeps the leftmost of equally tall columns, so a right stem with the
    // same ink does not take over. The crossbar's columns hold less ink than a stem.
    if (sum > bestSum) bestSum = sum, best = x;
    if (bestSum > 0 && sum == 0) break;  // past the left stem
  }
  int full = 0, first = -1;
  for (int y = 0; y < c.height; ++y) {
    full = std::max(full, c.alpha(best, y));
    if (first < 0 && c.alpha(best, y) > 0) first = y;
  }
  // Dividing by the full alpha counts partly covered rows as fractions. Rows of 100, 200, 200 and
  // 50 give 550 / 200 = 2.75 high, the top is half a row below the first, and the centre is 0.5 +
  // 1.375 = 1.875 rows down. The canvas must hold ink, since the divisor comes from it.
  const double height = double(bestSum) / full;
  const double top = first + (1.0 - double(c.alpha(best, first)) / full);
  return (top + height / 2) / c.scale;
}

TEST(CairoPainter, TextIsCentredOnItsCapitals) {
  kelva::CairoPainter painter;
  for (double s : kScales)
    for (float size : {10.0f, 13.0f, 24.0f}) {
      Canvas c(painter, s, 60, 80);
      painter.drawText("H", 10, 40, Font{size, 2, false, 0}, kWhite, Align::Left, 0);
      // The tolerance is half a device pixel, so it tightens from 0.5 units to 0.25 at scale 2.
      EXPECT_NEAR(stemCentre(c), 40.0, 0.5 / s) << "size " << size << " scale " << s;
      EXPECT_GT(painter.capHeight(Font{size}), 0.6f * size);
      EXPECT_LT(painter.capHeight(Font{size}), 0.8f * size);
    }
}

// The panel's marks come from its own font in every weight, never from a fallback font that a
// machine may lack: "◆" (animated), "·" (notes), "›" (the host strip), "…" (cut text), "—" (no value),
// "→" (the placement help), "°" (angles).
TEST(CairoPainter, TheFontHasThePanelsMarks) {
  kelva::CairoPainter painter;
  PangoContext* context = pango_font_map_create_context(pango_cairo_font_map_get_default());
  for (PangoWeight weight : {PANGO_WEIGHT_NORMAL, PANGO_WEIGHT_MEDIUM, PANGO_WEIGHT_SEMIBOLD, PANGO_WEIGHT_BOLD}) {
    PangoFontDescription* description = pango_font_description_new();
    pango_font_description_set_family(description, painter.family().c_str());
    pango_font_description_set_weight(description, weight);
    pango_font_description_set_absolute_size(description, 11 * PANGO_SCALE);
    // Pango returns the closest font it can find, and the check below asks that one font for each
    // mark. Laying out text instead would silently substitute another font and hide a missing
    // mark.
    PangoFont* font = pango_context_load_font(context, description);
    ASSERT_NE(font, nullptr) << painter.family();
    for (gunichar mark : {0x25C6u, 0x00B7u, 0x203Au, 0x2026u, 0x2014u, 0x2192u, 0x00B0u})
      EXPECT_TRUE(pango_font_has_char(font, mark)) << painter.family() << " weight " << weight << " lacks U+" << std::hex << mark;
    g_object_unref(font);
    pango_font_description_free(description);
  }
  g_object_unref(context);
}

TEST(CairoPainter, TabularFiguresHaveOneWidth) {
  kelva::CairoPainter painter;
  for (int weight = 0; weight < 4; ++weight) {
    const Font proportional{13, weight, false, 0};
    const Font tabular{13, weight, true, 0};
    // The proportional figures must differ in width first, otherwise the equality below would hold
    // even if the tabular setting did nothing.
    EXPECT_GT(std::fabs(painter.measureText("111", proportional) - painter.measureText("888", proportional)), 0.5f) << weight;
    EXPECT_NEAR(painter.measureText("111", tabular), painter.measureText("888", tabular), 0.01f) << weight;
  }
}

TEST(CairoPainter, TrackingWidensNCharactersByNMinusOne) {
  kelva::CairoPainter painter;
  for (const char* text : {"a", "ab", "Kelva", "12:30 fps"}) {
    // Characters are counted, not bytes, and -1 means the text runs to its terminating zero.
    // "12:30 fps" has 9 characters, so tracking of 2.5 adds 8 x 2.5 = 20, while a single character
    // gains nothing.
    const long n = g_utf8_strlen(text, -1);
    for (float tracking : {1.0f, 2.5f}) {
      const float plain = painter.measureText(text, Font{13, 0, false, 0});
      const float tracked = painter.measureText(text, Font{13, 0, false, tracking});
      EXPECT_NEAR(tracked - plain, (n - 1) * tracking, 0.02f) << text << " tracking " << tracking;
    }
  }
  EXPECT_EQ(painter.measureText("", Font{13}), 0);
  EXPECT_GT(painter.measureText("a  ", Font{13}), painter.measureText("a", Font{13}) + 3) << "trailing spaces count";
}

TEST(CairoPainter, TextHasTheSameWidthAtEveryScale) {
  kelva::CairoPainter painter;
  const char* text = "Glass 2.1.1 \xe2\x80\x94 Prism";
  double width[2];
  for (int i = 0; i < 2; ++i) {
    Canvas c(painter, kScales[i], 200, 40);
    painter.drawText(text, 10, 20, Font{13, 1, false, 0.5f}, kWhite, Align::Left, 0);
    const auto ink = c.inkColumns();
    // Both ink columns are inclusive, hence the added 1. Dividing by the scale makes the two runs
    // comparable in logical units.
    width[i] = (ink.second + 1 - ink.first) / kScales[i];
  }
  EXPECT_NEAR(width[0], width[1], 1.0);
  // Ink and measured width differ slightly, because the measured width includes the blank space at
  // the sides of the outer letters. The tolerance is wider for that reason.
  EXPECT_NEAR(width[0], painter.measureText(text, Font{13, 1, false, 0.5f}), 2.0);
}

TEST(CairoPainter, LongTextIsCutWithAnEllipsisOnlyPastHalfAUnit) {
  kelva::CairoPainter painter;
  const Font font{13, 0, false, 0};
  const std::string text = "Diffusion \xc2\xb7 Black Pro Mist";
  const float w = painter.measureText(text, font);
  // Returns the whole frame along with its ink columns, so two draws can be compared pixel by
  // pixel. All calls use the same painter, which lets a cut draw disturb a later whole one if kept
  // text were altered. A maxWidth of 0 sets no limit.
  auto render = [&](float maxWidth) {
    Canvas c(painter, 2, 200, 30);
    painter.drawText(text, 190, 15, font, kWhite, Align::Right, maxWidth);
    std::vector<std::uint32_t> pixels;
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x) pixels.push_back(c.pixel(x, y));
    return std::make_pair(pixels, c.inkColumns());
  };
  const auto whole = render(0);
  EXPECT_EQ(render(w - 0.4f).first, whole.first) << "within half a unit: drawn whole";
  const auto cut = render(w - 0.6f);
  EXPECT_NE(cut.first, whole.first);
  EXPECT_GE(cut.second.first, whole.second.first) << "placed as if maxWidth wide";
  EXPECT_EQ(render(0).first, whole.first) << "a cut draw leaves the kept text whole";
  const auto short_ = render(60);
  // Right-aligned at 190 and at most 60 wide, the text may start no earlier than 130. One unit of
  // slack is allowed, and halving turns device columns at scale 2 into units.
  EXPECT_GE(short_.second.first / 2.0, 190 - 60 - 1.0);
  EXPECT_LE(short_.second.second / 2.0, 190 + 1.0);
}

TEST(CairoPainter, FontsAreKeptPerHundredthOfASizeAndClampedWeight) {
  kelva::CairoPainter painter;
  // Only growth is checked, so the count the painter starts with does not matter. Sizes 12.001 and
  // 12.004 both round to 12.00 and share one entry, 12.00 finds it again, and 12.01 adds the
  // second.
  const std::size_t before = painter.textFormatCount();
  painter.measureText("x", Font{12.001f, 0});
  painter.measureText("x", Font{12.004f, 0});
  EXPECT_EQ(painter.textFormatCount(), before + 1);
  painter.measureText("x", Font{12.00f, 0});
  painter.measureText("x", Font{12.01f, 0});
  EXPECT_EQ(painter.textFormatCount(), before + 2);

  // Weight 8 at 12.00 once shared the entry of weight 0 at 12.01.
  const float regular = painter.measureText("Kelva Wide", Font{12.01f, 0});
  // The heavier text is wider although its size is slightly smaller, so handing back the lighter
  // font's entry would show at once. Weights above 3 act as 3 and those below 0 as 0.
  const float heavy = painter.measureText("Kelva Wide", Font{12.00f, 8});
  EXPECT_NEAR(heavy, painter.measureText("Kelva Wide", Font{12.00f, 3}), 0.01f);
  EXPECT_GT(heavy, regular + 0.2f);
  EXPECT_NEAR(painter.measureText("Kelva Wide", Font{12.00f, -4}), painter.measureText("Kelva Wide", Font{12.00f, 0}), 0.01f);
}

TEST(CairoPainter, UnusableFontSizesDrawNothing) {
  kelva::CairoPainter painter;
  Canvas c(painter, 1);
  // Covers what a plain test for positive sizes would miss, NaN aside: a finite but absurdly large
  // size and infinity. Measuring must return exactly 0 and drawing must leave no ink, checked once
  // after the loop.
  for (float size : {kNaN, 0.0f, -3.0f, 1e9f, std::numeric_limits<float>::infinity()}) {
    EXPECT_EQ(painter.measureText("Kelva", Font{size}), 0) << size;
    painter.drawText("Kelva", 10, 20, Font{size}, kWhite, Align::Left, 0);
  }
  painter.drawText("", 10, 20, Font{13}, kWhite, Align::Left, 0);
  EXPECT_EQ(c.totalAlpha(), 0);
  // The bytes FF and FE never occur in UTF-8, and the last byte opens a sequence that is never
  // finished. The text must still produce ink, with centring and a width limit applied as well.
  painter.drawText("\xff\xfe broken \xc3", 10, 20, Font{13}, kWhite, Align::Center, 50);
  EXPECT_GT(c.totalAlpha(), 0) << "broken UTF-8 is drawn with replacement marks";
}

}  // namespace
