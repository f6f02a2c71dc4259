#pragma once
// The panel's painter on Cairo and Pango. One object for the whole run: it keeps the font
// descriptions (with their cap heights) and the uploaded image surfaces between frames. Each
// frame draws into a Cairo image surface whose pixels are `scale` times the logical units.
#include <cairo.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <unordered_map>

#include "platform/painter.h"

typedef struct _PangoContext PangoContext;
typedef struct _PangoFontDescription PangoFontDescription;
typedef struct _PangoLayout PangoLayout;

namespace kelva {

class CairoPainter final : public Painter {
public:
  CairoPainter();
  ~CairoPainter() override;
  CairoPainter(const CairoPainter&) = delete;
  CairoPainter& operator=(const CairoPainter&) = delete;

  // Starts a frame on the surface; logical units are multiplied by scale. Clips left open by
  // the previous frame are closed by end().
  void begin(cairo_surface_t* target, double scale);
  void end();

  // Releases the uploaded images (their owners may be going away).
  void forgetImages();
  // Releases the shaped texts and drawn shapes kept between frames.
  void forgetCaches();

  // The family text is drawn in: "Inter" when installed, else "DejaVu Sans".
  const std::string& family() const { return family_; }
  // Cap height in logical units of a font, as drawText centres on it.
  float capHeight(const Font& font);
  // How often image pixels were converted for the surface cache (uploads and in-place copies).
  long long imageUploads() const { return imageUploads_; }
  long long imageSurfacesCreated() const { return imageSurfacesCreated_; }
  // Fonts are kept per size (to a hundredth) and weight; this many are kept now.
  std::size_t textFormatCount() const { return textFormats_.size(); }

  void fillRect(Rect r, Color color) override;
  void fillRoundRect(Rect r, float radius, Color color) override;
  void strokeRoundRect(Rect r, float radius, Color color, float width) override;
  void fillEllipse(Pt centre, float rx, float ry, Color color) override;
  void strokeEllipse(Pt centre, float rx, float ry, Color color, float width) override;
  void strokeArc(Pt centre, float radius, float from, float to, Color color, float width) override;
  void radialGlow(Pt centre, float radius, Pt gradientCentre, float gradientRadius, Color inner,
                  Color outer) override;
  void strokePolyline(const std::vector<Pt>& points, Color color, float width, bool closed) override;
  void fillPolygon(const std::vector<Pt>& points, Color color) override;
  void drawText(const std::string& utf8, float x, float y, const Font& font, Color color, Align align,
                float maxWidth) override;
  float measureText(const std::string& utf8, const Font& font) override;
  void drawImage(const Image* image, Rect r, float opacity, bool cover) override;
  void pushClip(Rect r) override;
  void popClip() override;

private:
  struct TextFormat {
    PangoFontDescription* description = nullptr;
    float capHeight = 0;
  };
  struct ImageSurface {
    cairo_surface_t* surface = nullptr;
    std::int64_t revision = 0;
    int width = 0;
    int height = 0;
  };

  const TextFormat* textFormat(const Font& font);
  long long textFormatKey(const Font& font) const;
  // A shaped layout of the text, kept between frames (shaping is most of a text's cost);
  // owned by the cache. Null when the font or text cannot be used.
  PangoLayout* cachedLayout(const std::string& utf8, const Font& font, const TextFormat** format);
  // A layout of the text in the font, unbounded; null when the font or text cannot be used.
  PangoLayout* makeLayout(const std::string& utf8, const Font& font, const TextFormat** format);
  cairo_surface_t* imageSurface(const Image& image);
  static void roundRectPath(cairo_t* cr, Rect r, float radius);
  // Draws a shape whose look depends only on its size (not its place) through a device-pixel
  // surface kept between frames: the panel repaints the same rounded cards and glows every
  // frame, and rasterising them is most of a frame's cost. `box` is the shape's bounds in
  // logical units, `key` says everything else it depends on, `draw` paints it with the
  // context's origin at the box's corner. With `colour` the kept surface is a coverage mask
  // painted in that colour; without, it is painted as it is. False when it was not drawn.
  bool drawCached(const std::string& key, Rect box, const Color* colour, const std::function<void(cairo_t*)>& draw);

  cairo_t* cr_ = nullptr;
  int clipDepth_ = 0;
  PangoContext* context_ = nullptr;
  std::string family_;
  std::map<long long, TextFormat> textFormats_;
  std::map<const Image*, ImageSurface> images_;
  std::unordered_map<std::string, PangoLayout*> layouts_;
  std::unordered_map<std::string, cairo_surface_t*> shapes_;
  long long imageUploads_ = 0;
  long long imageSurfacesCreated_ = 0;
};

}  // namespace kelva
