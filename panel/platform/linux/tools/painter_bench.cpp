// How long a typical panel frame takes to paint at scale 2 on one core: 120 texts, 60 rounded
// rectangles, 12 arcs, 4 glows and two 744 x 544 previews whose pixels change every frame.
#include <benchmark/benchmark.h>

#include <cairo.h>

#include <cstdio>
#include <string>

#include "platform/linux/cairo_painter.h"

namespace {

using namespace kelva;

// The seed shifts the colour bytes, so the two previews differ: seed 1 makes the first pixel 1, 8,
// 15, 255.
kelva::Image preview(int seed) {
  kelva::Image image;
  image.width = 744;
  image.height = 544;
  image.rgba.resize(std::size_t(744) * 544 * 4);
  // Rendered previews are opaque.
  for (std::size_t i = 0; i < image.rgba.size(); ++i) image.rgba[i] = i % 4 == 3 ? 255 : std::uint8_t((i * 7 + seed) & 255);
  image.revision = 1;
  return image;
}

// Paints one synthetic frame and alters both images as it goes, so the caller must keep them from
// frame to frame. The frame number picks the pixel to change and feeds the printed numbers.
void paintFrame(Painter& p, kelva::Image& a, kelva::Image& b, int frame) {
  const Color ink{0.93f, 0.91f, 0.89f, 1}, dim{0.93f, 0.91f, 0.89f, 0.5f}, panel{1, 1, 1, 0.05f}, line{1, 1, 1, 0.12f};
  p.fillRect({0, 0, 372, 710}, {0.043f, 0.043f, 0.051f, 1});
  // The previews change every frame, as while the user drags the glass.
  a.rgba[std::size_t(frame % 1000) * 4] ^= 1;
  ++a.revision;
  // Index 0 to 999 stays within the first two rows of 744 pixels, and flipping the low bit of a
  // colour byte leaves alpha at 255.
  b.rgba[std::size_t(frame % 1000) * 4 + 1] ^= 1;
  ++b.revision;
  p.pushClip({12, 60, 348, 254});
  p.drawImage(&a, {12, 60, 348, 254}, 1, true);
  p.popClip();
  p.drawImage(&b, {12, 320, 172, 126}, 0.9f, true);
  for (int i = 0; i < 60; ++i) {
    // Six columns by ten rows: i = 7 lands in column 1, row 1, at x 70, y 366.
    const Rect r{12 + float(i % 6) * 58, 330 + float(i / 6) * 36, 52, 28};
    p.fillRoundRect(r, 6, panel);
    if (i % 3 == 0) p.strokeRoundRect(r, 6, line, 1);
  }
  // The end angle runs 0.4 further with each arc, up to 4.0 past the start at i = 9, then begins
  // again at 0.4.
  for (int i = 0; i < 12; ++i)
    p.strokeArc({30 + float(i) * 28, 690}, 10, 2.4f, 2.4f + 0.4f * float(i % 10 + 1), ink, 2.5f);
  for (int i = 0; i < 4; ++i)
    p.radialGlow({60 + float(i) * 80, 40}, 30, {60 + float(i) * 80, 36}, 30, {1, 0.8f, 0.5f, 0.8f}, {1, 0.5f, 0.2f, 0});
  char number[32];
  for (int i = 0; i < 120; ++i) {
    const Font font{i % 4 == 0 ? 13.0f : 11.0f, i % 4, i % 5 == 0, i % 7 == 0 ? 1.0f : 0.0f};
    if (i % 5 == 0) {
      // The frame number is part of the value, so these strings change between frames: i = 10 in
      // frame 3 prints 22.8.
      std::snprintf(number, sizeof number, "%.1f", 12.5 + i + frame * 0.1);
      p.drawText(number, 350, 330 + float(i % 40) * 9, font, ink, Align::Right, 0);
    } else {
      p.drawText(i % 2 ? "Black Pro Mist" : "Diffusion strength", 20 + float(i % 3) * 110, 330 + float(i % 40) * 9, font,
                 i % 3 ? ink : dim, Align(i % 3), 100);
    }
  }
}

// The painter, surface and previews are made before the loop, which keeps their setup out of the
// timing.
void TypicalFrameAtScale2(benchmark::State& state) {
  kelva::CairoPainter painter;
  // The 372 x 710 layout at scale 2 needs 744 x 1420 pixels.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 744, 1420);
  kelva::Image a = preview(1), b = preview(2);
  int frame = 0;
  for (auto _ : state) {
    painter.begin(surface, 2);
    paintFrame(painter, a, b, frame++);
    painter.end();
    // Flushing inside the loop makes any drawing cairo has put off count towards the frame.
    cairo_surface_flush(surface);
  }
  state.counters["uploads/frame"] = double(painter.imageUploads()) / double(frame);
  cairo_surface_destroy(surface);
}
BENCHMARK(TypicalFrameAtScale2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
