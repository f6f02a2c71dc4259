// Draws Kelva's mark, the panel window's icon: the wordmark's first letter in the wordmark's
// weight and colour on the panel's ground, crossed by a ray of the accent's light, 256 x 256.
// The picture is kept as panel/Resources/kelva_icon.png; after a change here, run
//   build/panel/platform/linux/tools/kelva_window_icon panel/Resources/kelva_icon.png
#include <cairo.h>

#include <cstdio>

#include "palette.h"
#include "platform/linux/cairo_painter.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kelva_window_icon <picture.png>\n");
    return 2;
  }
  using namespace kelva;
  constexpr int kSize = 256;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSize, kSize);
  CairoPainter painter;
  painter.begin(surface, 1);
  const Rect tile{8, 8, 240, 240};
  painter.fillRoundRect(tile, 54, kBackground);
  painter.pushClip(tile);
  painter.strokePolyline({{-8, 212}, {264, 60}}, withAlpha(kAccent, 0.9f), 14, false);
  painter.strokePolyline({{-8, 236}, {264, 84}}, withAlpha(kAccent, 0.3f), 6, false);
  painter.popClip();
  painter.drawText("K", 128, 128, Font{168, 3, false, 0}, kText, Align::Center, 0);
  painter.strokeRoundRect({9, 9, 238, 238}, 53, withAlpha(kText, 0.16f), 2);
  painter.end();
  cairo_surface_flush(surface);
  const bool written = cairo_surface_write_to_png(surface, argv[1]) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  if (!written) std::fprintf(stderr, "kelva_window_icon: cannot write %s\n", argv[1]);
  return written ? 0 : 1;
}
